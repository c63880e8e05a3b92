import dataclasses
import math
import pathlib
import re
import warnings
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pytest
from hypothesis import given, strategies as st

import reference
import valdor
from forced_threads import threads_forced
from reference import bits, same
from valdor import _api, _input, _kernel_search

MODE_FUNCTIONS = [
    (valdor.kernel_mode, "kernestim"),
    (valdor.window_mode, "histestim"),
    (valdor.weighted_window_mode, "distestim"),
]


def as_bits(result):
    """A comparable form of any result: floats by their bits, recursively."""
    if isinstance(result, valdor.Summary):
        return as_bits(tuple(result.as_dict().values()))
    if isinstance(result, (tuple, list)):
        return tuple(as_bits(r) for r in result)
    if isinstance(result, np.ndarray):
        return result.tobytes()
    if isinstance(result, float):
        return bits(result)
    return result


def stable_sorted(x):
    return np.sort(np.asarray(x, dtype=np.float64), kind="stable")


def undefined_by_the_data(entry, passed, automatic, written):
    """Where the front ends give NaN for the entry's answer: an automatic kernel bandwidth of
    0 or NaN (the first value, every density NaN or none computed), or the automatic width of
    fewer than 39 values (quantiles clamped to the sample's ends)."""
    if not automatic:
        return False
    if entry == "kernestim":
        return written == 0.0 or math.isnan(written)
    return len(passed) < 39


def meant_width(h):
    """A bandwidth or width the bindings pass on: automatic, or positive and finite."""
    return h is None or h == 0.0 or (h > 0.0 and math.isfinite(h))


@pytest.mark.filterwarnings("ignore::RuntimeWarning")  # extreme values overflow by design
@pytest.mark.parametrize("function, entry", MODE_FUNCTIONS)
@given(x=reference.samples, h=st.one_of(st.none(), reference.bandwidths))
def test_mode_functions_give_what_the_entry_writes(function, entry, x, h):
    if not meant_width(h):
        with pytest.raises(ValueError, match="must be a positive finite number"):
            function(x, h)
        return
    automatic = h is None or h == 0.0
    if np.isnan(x).any():  # propagated: no mode, and no bandwidth if it was to be chosen
        written = math.nan if automatic else reference.estimator(entry, [], h)[1]
        assert as_bits(function(x, h)) == as_bits((math.nan, written))
        return
    passed = stable_sorted(x) if automatic else x
    mode, written = reference.estimator(entry, passed, 0.0 if h is None else h)
    if undefined_by_the_data(entry, passed, automatic, written):
        mode = math.nan
    result = function(x, h)
    assert isinstance(result, valdor.ModeResult if entry == "kernestim" else valdor.WindowModeResult)
    assert (bits(result[0]), bits(result[1])) == (bits(mode), bits(written))
    if entry == "kernestim" and not math.isnan(mode):
        assert bits(result.mode) in {bits(v) for v in x}  # always one of the sample values


@pytest.mark.filterwarnings("ignore::RuntimeWarning")
@given(x=reference.samples, prob=st.floats(0.0, 1.0), h=reference.bandwidths)
def test_value_functions_give_what_the_entries_return(x, prob, h):
    if np.isnan(x).any():
        assert math.isnan(valdor.quantile(x, prob)) and math.isnan(valdor.bandwidth(x))
        assert valdor.leans_right(x) is None
        if meant_width(h) and h != 0.0:
            assert np.isnan(valdor.kernel_density(x, h)).all()
        return
    ordered = stable_sorted(x)
    assert same(valdor.quantile(x, prob), reference.quantile(ordered, prob))
    assert same(valdor.bandwidth(x), reference.smooth_par(ordered))
    assert valdor.leans_right(x) == reference.skewcheck(x)
    if not meant_width(h) or h == 0.0:
        with pytest.raises(ValueError, match="bandwidth must be a positive finite number"):
            valdor.kernel_density(x, h)
        return
    expected = [reference.kernel(x, h, i) for i in range(x.size)]
    assert valdor.kernel_density(x, h).tobytes() == np.array(expected).tobytes()


@pytest.mark.parametrize("values, nan_policy", [
    (np.random.default_rng(5).normal(size=10_001), "propagate"),
    (np.random.default_rng(6).integers(-3, 4, size=5_000).astype(np.float64), "propagate"),  # duplicates, zeros
    # zeros of both signs at every place, huge values; NaNs omitted
    (np.array([0.0, -0.0] * 50 + [1.0, -1.0, math.nan, -0.0, 0.0, 1e300, -1e300] * 20), "omit"),
    (np.random.default_rng(7).permutation(np.concatenate([np.full(300, math.nan), np.arange(700.0)])), "omit"),
    (np.random.default_rng(8).permutation(np.concatenate([np.full(500, -0.0), np.full(500, 0.0),
                                                          np.arange(-5.0, 5.0)])), "propagate"),
])
def test_quantile_of_an_unsorted_array_is_that_of_the_stable_sorted_copy(values, nan_policy):
    """The unsorted path partitions at the elements the library reads."""
    probs = np.concatenate([np.linspace(0.0, 1.0, 41), [0.025, 0.975, 0.5, 1e-9, 1.0 - 1e-9]])
    ordered = stable_sorted(values[~np.isnan(values)])
    result = valdor.quantile(values, probs, nan_policy=nan_policy)
    assert result.tobytes() == np.array([reference.quantile(ordered, p) for p in probs]).tobytes()
    for p in (0.0, 0.3, 0.5, 1.0):
        assert same(valdor.quantile(values, p, nan_policy=nan_policy), reference.quantile(ordered, p))


def test_quantile_keeps_the_shape_of_prob():
    x = [4.0, 1.0, 3.0, 2.0]
    assert isinstance(valdor.quantile(x, 0.5), float)
    grid = valdor.quantile(x, [[0.2, 0.4], [0.6, 0.8]])
    assert grid.shape == (2, 2)
    assert [same(g, valdor.quantile(x, p)) for g, p in zip(grid.flat, [0.2, 0.4, 0.6, 0.8])] == [True] * 4


def test_no_estimate_is_nan_with_the_half_width_written():
    for function in (valdor.window_mode, valdor.weighted_window_mode):
        assert as_bits(function([math.nan, math.nan], 1.0)) == as_bits((math.nan, 0.5))


def outcome(call):
    """The result's bits, or the class and message of what it raised."""
    try:
        return as_bits(call())
    except (TypeError, ValueError) as error:
        return type(error), str(error)


@pytest.mark.filterwarnings("ignore::RuntimeWarning")
@pytest.mark.parametrize("x, h", reference.ADVERSARIAL)
def test_workers_select_exactly_as_the_single_call(x, h):
    single = outcome(lambda: valdor.kernel_mode(x, h))
    for workers in (2, 3, 8):
        assert outcome(lambda: valdor.kernel_mode(x, h, workers=workers)) == single
        with threads_forced():
            assert outcome(lambda: valdor.kernel_mode(x, h, workers=workers)) == single
    given = h
    if meant_width(h) and not h:  # the automatic bandwidth, for kernel_density
        given = valdor.kernel_mode(x, nan_policy="omit").bandwidth
    assert (outcome(lambda: valdor.kernel_density(x, given, workers=5))
            == outcome(lambda: valdor.kernel_density(x, given)))


@pytest.mark.parametrize("x, h", reference.ADVERSARIAL)
def test_the_kernel_search_selects_as_kernestim(x, h):
    # Below the public checks: negative, infinite and NaN densities too, in ranges of
    # every size, as the threads and the Dask tasks reduce them.
    arr = np.asarray(x, dtype=np.float64)
    if h is None:
        arr = stable_sorted(arr)
        h = reference.smooth_par(arr)
    expected = reference.estimator("kernestim", arr, h)[0]
    for size in (1, 2, 3, arr.size):
        ranges = [(a, min(a + size, arr.size)) for a in range(0, arr.size, size)]
        first = _kernel_search.densities(arr, h, 0, 1)[0]
        partials = [_kernel_search.best_of(_kernel_search.densities(arr, h, a, b), a)
                    for a, b in ranges]
        assert same(arr[_kernel_search.pick(first, partials)], expected)
    dens = _kernel_search.densities_at(arr, h, np.arange(arr.size), workers=4)
    assert same(arr[_kernel_search.pick(dens[0], [_kernel_search.best_of(dens, 0)])], expected)


@pytest.mark.filterwarnings("ignore::RuntimeWarning")
@given(x=reference.samples, h=st.one_of(st.none(), reference.bandwidths),
       workers=st.integers(2, 9))
def test_workers_equal_one_worker(x, h, workers):
    with threads_forced():
        assert (outcome(lambda: valdor.kernel_mode(x, h, workers=workers))
                == outcome(lambda: valdor.kernel_mode(x, h)))


def _parts_samples():
    rng = np.random.default_rng(11)
    normal = rng.normal(size=4000)
    rounded = np.round(rng.normal(size=4000), 2)  # ties in runs
    zeros = rounded.copy()
    zeros[::7] = -0.0
    zeros[3::7] = 0.0
    spread = np.concatenate([rng.normal(size=2000), rng.normal(1e9, 1e-3, size=1000)])
    return [
        ("normal, sorted", np.sort(normal), None),
        ("normal, as drawn", normal, 0.05),
        ("ties", rounded, 0.02),
        ("signed zeros, sorted", np.sort(zeros, kind="stable"), None),
        ("signed zeros, as drawn", zeros, 0.3),
        ("far apart", rng.permutation(spread), 1e-4),
        ("subnormals", np.round(normal * 50.0) * 5e-324, 1e-321),
        ("evenly spaced", np.arange(3000) * 0.25, None),
        ("infinities", np.concatenate([normal[:1000], [np.inf, -np.inf], normal[1000:2000]]), 0.1),
    ]


@pytest.mark.filterwarnings("ignore::RuntimeWarning")
@pytest.mark.parametrize("name, x, h", _parts_samples(), ids=[s[0] for s in _parts_samples()])
def test_workers_share_the_candidates_and_select_as_the_single_call(name, x, h):
    # Samples large enough for the bounded search: its candidates, their densities in
    # slices of every length the threads might take, and the library's choice.
    single = valdor.kernel_mode(x, h)
    for workers in (2, 7):
        assert as_bits(valdor.kernel_mode(x, h, workers=workers)) == as_bits(single)
    arr = np.sort(x, kind="stable") if h is None else x
    indices = _kernel_search.candidates(arr, single.bandwidth)
    assert 1 <= indices.size <= arr.size and np.all(np.diff(indices) > 0)
    dens = _kernel_search.candidate_densities(arr, single.bandwidth, indices, workers=3)
    assert same(arr[_kernel_search.pick_of(indices, dens)], single.mode)
    if name.startswith("normal"):
        assert indices.size < arr.size // 20  # the search's candidates, not every value
    # The ranked list: decreasing bounds, each at least its density, and the densities
    # of the slices the threads take before the bounds fall below the best found.
    for sharers in (1, 4):
        ranked, bounds = _kernel_search.ranked_candidates(arr, single.bandwidth, sharers)
        assert 1 <= ranked.size <= arr.size and np.all(bounds[1:] <= bounds[:-1])
        assert np.unique(ranked).size == ranked.size
        assert not np.any(_kernel_search.candidate_densities(arr, single.bandwidth, ranked) > bounds)
        taken, dens = _kernel_search.densities_while_bounds_reach(arr, single.bandwidth, ranked, bounds, workers=3)
        assert same(arr[_kernel_search.pick_of(taken, dens)], single.mode)


@pytest.mark.filterwarnings("ignore::RuntimeWarning")
@pytest.mark.parametrize("name, x, h", _parts_samples(), ids=[s[0] for s in _parts_samples()])
def test_the_first_pass_shared_by_threads_selects_as_the_single_call(name, x, h, monkeypatch):
    # The ranked list from its first level built in ranges by threads (every sample
    # here, however small), or from the one call where a range is refused: values out
    # of order or not finite.
    monkeypatch.setattr(_kernel_search, "SHARED_FIRST_PASS_VALUES", 1)
    single = valdor.kernel_mode(x, h)
    arr = np.sort(x, kind="stable") if h is None else x
    for workers in (2, 5, 16):
        ranked, bounds = _kernel_search.ranked_candidates_shared(arr, single.bandwidth, workers)
        assert 1 <= ranked.size <= arr.size and np.all(bounds[1:] <= bounds[:-1])
        assert np.unique(ranked).size == ranked.size
        assert not np.any(_kernel_search.candidate_densities(arr, single.bandwidth, ranked) > bounds)
        taken, dens = _kernel_search.densities_while_bounds_reach(arr, single.bandwidth, ranked, bounds, workers)
        assert same(arr[_kernel_search.pick_of(taken, dens)], single.mode)
        assert as_bits(valdor.kernel_mode(x, h, workers=workers)) == as_bits(single)


def _with_warnings(call):
    """outcome(call) and the warnings it gave, by class and message."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = outcome(call)
    return result, [(w.category, str(w.message)) for w in caught]


def _checked_in_ranges_samples():
    rng = np.random.default_rng(23)
    normal = np.sort(rng.normal(size=600))
    ties = np.sort(np.round(rng.normal(size=600), 1))
    # -0.0 and +0.0 interleaved, in order (a stable sort keeps them so)
    zeros = np.sort(np.concatenate([[-0.0, 0.0] * 50, normal]), kind="stable")
    masked = np.ma.masked_array(normal, mask=np.arange(600) % 9 == 0)
    return [
        ("sorted", normal, True),
        ("ties", ties, True),
        ("signed zeros", zeros, True),
        ("subnormals", normal * 5e-324 * 1e3, True),
        ("masked", masked, True),
        ("out of order at the end", np.concatenate([normal, [normal[0]]]), False),
        ("out of order in the middle", np.concatenate([normal[300:], normal[:300]]), False),
        ("NaN first", np.concatenate([[math.nan], normal]), False),
        ("NaN in the middle", np.insert(normal, 300, math.nan), False),
        ("NaN last", np.concatenate([normal, [math.nan]]), False),
        ("+inf last", np.concatenate([normal, [math.inf]]), False),
        ("-inf first", np.concatenate([[-math.inf], normal]), False),
        ("both infinities", np.concatenate([[-math.inf], normal, [math.inf]]), False),
        ("equal quartiles", np.sort(np.concatenate([np.full(500, 3.0), normal[:100]])), True),
        ("one value", np.full(50, 7.0), True),
    ]


@pytest.mark.parametrize("name, x, ordered", _checked_in_ranges_samples(),
                         ids=[s[0] for s in _checked_in_ranges_samples()])
def test_the_threads_check_of_order_gives_the_single_calls_results_and_warnings(name, x, ordered, monkeypatch):
    # Samples the threads take whole (their first pass proving order and finiteness in
    # place of the front end's passes) or refuse (out of order, NaN, infinities), for
    # every NaN policy, sorted or not by assumption, with the automatic bandwidth and a
    # given one: the single call's bits, errors and warnings.
    monkeypatch.setattr(_kernel_search, "SHARED_FIRST_PASS_VALUES", 1)
    taken = []
    whole = _kernel_search.index_of_ascending

    def spied(arr, bandwidth, workers):
        found = whole(arr, bandwidth, workers)
        taken.append(found is not None)
        return found

    monkeypatch.setattr(_kernel_search, "index_of_ascending", spied)
    for h in (None, 0.05, 2.0 ** -600):
        for nan_policy in ("propagate", "omit", "raise"):
            for assume_sorted in (False, True):
                def mode(workers):
                    return valdor.kernel_mode(x, h, nan_policy=nan_policy, assume_sorted=assume_sorted,
                                              workers=workers)
                single = _with_warnings(lambda: mode(1))
                for workers in (2, 8):
                    assert _with_warnings(lambda: mode(workers)) == single, (h, nan_policy, assume_sorted)
    # Where the threads took the sample whole: only in order and finite, at the given
    # searched bandwidth, and at the automatic one where it is searched (not for equal
    # quartiles, nor subnormal values); for every policy and assumption, at both
    # thread counts.
    low, high = _kernel_search.SEARCHED_BANDWIDTHS
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # equal quartiles warn, as compared above
        automatic = valdor.kernel_mode(x).bandwidth
    searched = (1 + (low <= automatic <= high)) if ordered else 0
    assert sum(taken) == searched * 3 * 2 * 2


def test_the_densities_taken_in_turn_end_where_a_bound_falls_below_the_best():
    # Ends that depend on what the threads have found: each thread count gives a
    # prefix of the list whose densities are the library's, and the same choice.
    rng = np.random.default_rng(9)
    x = rng.normal(size=3000)
    indices = rng.permutation(3000)[:200].astype(np.int32)
    exact = _kernel_search.candidate_densities(x, 0.2, indices)
    order = np.argsort(-exact, kind="stable")
    indices, exact = indices[order], exact[order]
    bounds = exact * (1.0 + 1e-3)  # bounds at least the densities, decreasing
    expected = _kernel_search.pick_of(indices, exact)
    for workers in (1, 3, 8):
        taken, dens = _kernel_search.densities_while_bounds_reach(x, 0.2, indices, bounds, workers)
        assert 1 <= taken.size < indices.size
        assert taken.tobytes() == indices[:taken.size].tobytes()
        assert dens.tobytes() == exact[:taken.size].tobytes()
        assert _kernel_search.pick_of(taken, dens) == expected


def test_slices_below_the_best_density_found_are_skipped():
    # One thread takes slices of 10 in order: after the first, whose bounds rule nothing
    # out, every bound is below the densities found, and no later slice is computed.
    x = np.random.default_rng(5).normal(size=40)
    indices = np.arange(40, dtype=np.int32)
    bounds = np.concatenate([np.full(10, np.inf), np.full(30, -1.0)])
    taken, dens = _kernel_search.densities_while_bounds_reach(x, 0.3, indices, bounds, workers=1)
    assert taken.tolist() == list(range(10))
    assert dens.tobytes() == _kernel_search.densities(x, 0.3, 0, 10).tobytes()
    # Bounds that never fall below: every slice is computed, from any number of threads.
    everything = np.full(40, np.inf)
    taken, dens = _kernel_search.densities_while_bounds_reach(x, 0.3, indices, everything, workers=4)
    assert taken.tolist() == list(range(40))
    assert dens.tobytes() == _kernel_search.densities(x, 0.3).tobytes()


def test_a_sorted_sample_is_not_sorted_again():
    zeros = np.array([-0.0, 0.0, -0.0, 0.0, 1.0, 1.0, 2.0])
    assert _input.ascending(zeros, False) is zeros
    assert _input.ascending(zeros, False).tobytes() == stable_sorted(zeros).tobytes()
    late = np.concatenate([np.arange(5000.0), [1.0]])  # out of order beyond the first values
    assert _input.ascending(late, False).tobytes() == stable_sorted(late).tobytes()
    with_nan = np.array([1.0, math.nan, 2.0])
    assert _input.ascending(with_nan, False) is not with_nan


@pytest.mark.parametrize("h, threads", [
    (1.0, False), (2.0 ** -500, False), (2.0 ** 500, False),
    (math.nextafter(2.0 ** -500, 0.0), True), (math.nextafter(2.0 ** 500, math.inf), True),
    (-1.0, True),  # the library computes every density of a negative bandwidth
    (0.0, False), (math.nan, False), (math.inf, False),  # no density is computed
])
def test_threads_run_only_where_the_library_computes_every_density(h, threads):
    assert _kernel_search.threads_pay(h) is threads


PROJECT_ROOT = pathlib.Path(__file__).resolve().parents[2]


def test_the_searched_bandwidths_are_the_librarys():
    # The library defines the range once, in its source; this package keeps a copy,
    # which must be the same pair of doubles, and the header states it.
    source = (PROJECT_ROOT / "src" / "kernel" / "kernel_constants.hpp").read_text()
    defined = {name: float.fromhex(value) for name, value in re.findall(
        r"constexpr double (\w+_proved_bandwidth) = (0x[0-9a-fA-Fp.+-]+);", source)}
    assert (defined["smallest_proved_bandwidth"], defined["largest_proved_bandwidth"]) \
        == _kernel_search.SEARCHED_BANDWIDTHS
    header = (PROJECT_ROOT / "include" / "valdor.h").read_text()
    low, high = (math.frexp(h)[1] - 1 for h in _kernel_search.SEARCHED_BANDWIDTHS)
    assert f"[2^{low}, 2^{high}]" in header


@pytest.mark.filterwarnings("ignore::RuntimeWarning")
@pytest.mark.parametrize("h", [2.0 ** -600, 2.0 ** 520])
def test_workers_outside_the_searched_bandwidths_select_as_the_single_call(h):
    # Unforced: these bandwidths take the threads. 2**-600 leaves each value its own term
    # alone, so the first of the repeated values wins; 2**520 makes every term 1 and every
    # density equal, so the first value wins.
    x = np.concatenate([np.random.default_rng(5).normal(size=300), [0.5, 0.5, -0.0, 0.0]])
    assert (outcome(lambda: valdor.kernel_mode(x, h, workers=4))
            == outcome(lambda: valdor.kernel_mode(x, h)))


ALL_FUNCTIONS = {
    "kernel_mode": lambda x, **kw: valdor.kernel_mode(x, 1.0, **kw),
    "kernel_mode automatic": lambda x, **kw: valdor.kernel_mode(x, **kw),
    "window_mode": lambda x, **kw: valdor.window_mode(x, 2.0, **kw),
    "window_mode automatic": lambda x, **kw: valdor.window_mode(x, **kw),
    "weighted_window_mode": lambda x, **kw: valdor.weighted_window_mode(x, 2.0, **kw),
    "weighted_window_mode automatic": lambda x, **kw: valdor.weighted_window_mode(x, **kw),
    "quantile": lambda x, **kw: valdor.quantile(x, [0.1, 0.5], **kw),
    "bandwidth": lambda x, **kw: valdor.bandwidth(x, **kw),
    "leans_right": lambda x, **kw: valdor.leans_right(x, **kw),
    "kernel_density": lambda x, **kw: valdor.kernel_density(x, 1.0, **kw),
    "summary": lambda x, **kw: valdor.summary(x, **kw),
}


@pytest.mark.filterwarnings("ignore::RuntimeWarning")
@given(x=reference.samples)
def test_nan_policies(x):
    nan = np.isnan(x)
    for name, function in ALL_FUNCTIONS.items():
        assert as_bits(function(x, nan_policy="propagate")) == as_bits(function(x)), name
        if nan.any():
            with pytest.raises(ValueError, match="NaN"):
                function(x, nan_policy="raise")
        else:
            assert as_bits(function(x, nan_policy="raise")) == as_bits(function(x)), name
        if nan.all():
            with pytest.raises(ValueError, match="no values left"):
                function(x, nan_policy="omit")
            continue
        omitted = function(x, nan_policy="omit")
        if name == "kernel_density":  # aligned with x, NaN where x was NaN
            expected = np.full(x.size, np.nan)
            expected[~nan] = function(x[~nan])
            assert omitted.tobytes() == expected.tobytes()
        elif name == "summary":
            expected = dataclasses.replace(function(x[~nan]), missing=int(nan.sum()))
            assert as_bits(omitted) == as_bits(expected)
        else:
            assert as_bits(omitted) == as_bits(function(x[~nan])), name
    with pytest.raises(ValueError, match="nan_policy"):
        valdor.kernel_mode(x, nan_policy="ignore")


@pytest.mark.filterwarnings("ignore::RuntimeWarning")
@given(x=reference.samples, workers=st.sampled_from([1, 3]))
def test_the_callers_array_is_never_modified(x, workers):
    before = x.tobytes()
    x.setflags(write=False)  # any write from numpy would raise
    for name, function in ALL_FUNCTIONS.items():
        for policy in ("propagate", "omit"):
            try:
                function(x, nan_policy=policy)
            except ValueError:
                pass  # only NaN values to omit
    valdor.kernel_mode(x, workers=workers)
    assert x.tobytes() == before


def test_accepted_inputs_convert_without_changing_results():
    x = np.array([3.0, 1.0, 2.0, 2.0, 8.0, 5.0])
    expected = as_bits([f(x) for f in ALL_FUNCTIONS.values()])
    strided = np.zeros(12)
    strided[::2] = x
    for converted in (x.tolist(), tuple(x), x.astype(np.int64), x.astype(np.float32),
                      x.astype(">f8"), strided[::2],
                      [Fraction(3), 1, Decimal("2"), np.float32(2), 8.0, np.int8(5)]):
        assert as_bits([f(converted) for f in ALL_FUNCTIONS.values()]) == expected
    # Already contiguous float64: used in place, not copied.
    assert np.shares_memory(_input.sample(x), x)


BAD_SAMPLES = [
    ([[1.0, 2.0], [3.0, 4.0]], ValueError, r"1-D, got a 2-D array of shape \(2, 2\)"),
    (3.0, ValueError, "1-D, got a scalar"),
    ([], ValueError, "empty"),
    ([[1.0], [2.0, 3.0]], ValueError, "array-like of real numbers"),
    ([1.0, 2j], TypeError, "complex"),
    (np.array([1.0, 2j], dtype=object), TypeError, "element 1 is complex"),
    (["1.5", "2"], TypeError, "real numbers, not <U3"),
    ([1.0, None], TypeError, "element 1 is NoneType"),
    (np.array([1.0, "x"], dtype=object), TypeError, "element 1 is the string 'x'"),
    (np.array(["2024-01-01"], dtype="datetime64[D]"), TypeError, "datetime64"),
    (np.broadcast_to(1.0, (2**31,)), ValueError, "more than the library's count holds"),
]


@pytest.mark.parametrize("x, error, message", BAD_SAMPLES)
def test_bad_samples_are_rejected_by_every_function(x, error, message):
    for name, function in ALL_FUNCTIONS.items():
        with pytest.raises(error, match=message):
            function(x)


@pytest.mark.parametrize("call, error, message", [
    (lambda: valdor.quantile([1.0, 2.0], 1.5), ValueError, r"\[0, 1\]"),
    (lambda: valdor.quantile([1.0, 2.0], math.nan), ValueError, r"\[0, 1\]"),
    (lambda: valdor.quantile([1.0, 2.0], [0.5, 1j]), TypeError, "prob"),
    (lambda: valdor.kernel_mode([1.0, 2.0], "1"), ValueError, "bandwidth"),  # not a rule's name
    (lambda: valdor.kernel_mode([1.0, 2.0], 1j), TypeError, "bandwidth"),
    (lambda: valdor.kernel_density([1.0, 2.0], [1.0, 2.0]), TypeError, "bandwidth"),
    (lambda: valdor.window_mode([1.0, 2.0], "wide"), TypeError, "width"),
    (lambda: valdor.kernel_mode([1.0, 2.0], workers=0), ValueError, "workers"),
    (lambda: valdor.kernel_mode([1.0, 2.0], workers=1.5), TypeError, "workers"),
    (lambda: valdor.kernel_mode([1.0, 2.0], workers=True), TypeError, "workers"),
])
def test_bad_arguments_are_rejected(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_assume_sorted_passes_the_order_given():
    x = [9.0, 1.0, 2.0, 2.5, 3.0, 4.0, 7.0, 0.5]
    # Told it is sorted, the library takes the quartiles of the order given.
    assert same(valdor.bandwidth(x, assume_sorted=True), reference.smooth_par(x))
    assert as_bits(valdor.kernel_mode(x, assume_sorted=True)) == as_bits(
        reference.estimator("kernestim", x, 0.0))
    assert same(valdor.quantile(x, 0.5, assume_sorted=True), reference.quantile(x, 0.5))


def test_summary_is_the_automatic_estimates_of_a_sorted_copy():
    x = np.loadtxt(reference.DATA / "galaxies.txt")[::-1]
    s = valdor.summary(x)
    ordered = stable_sorted(x)
    assert (s.count, s.missing, s.min, s.max) == (82, 0, ordered[0], ordered[-1])
    assert as_bits((s.q1, s.median, s.q3, s.q025, s.q975)) == as_bits(
        tuple(reference.quantile(ordered, p) for p in (0.25, 0.5, 0.75, 0.025, 0.975)))
    assert as_bits((s.kernel_mode, s.kernel_bandwidth, s.window_mode, s.window_half_width,
                    s.weighted_mode, s.weighted_half_width)) == as_bits(
        reference.estimator("kernestim", ordered, 0.0) + reference.estimator("histestim", ordered, 0.0)
        + reference.estimator("distestim", ordered, 0.0))
    assert same(s.bandwidth_rule, reference.smooth_par(ordered))
    assert s.leans_right == reference.skewcheck(ordered)
    assert str(s).splitlines()[0] == "count           82"


def test_the_front_door_gives_what_each_function_gives():
    x = np.loadtxt(reference.DATA / "faithful-eruptions.txt")
    for method, function, width in (("kernel", valdor.kernel_mode, {"bandwidth": 0.3}),
                                    ("window", valdor.window_mode, {"width": 0.5}),
                                    ("weighted", valdor.weighted_window_mode, {"width": 0.5})):
        assert as_bits(valdor.mode(x, method)) == as_bits(function(x))
        assert as_bits(valdor.mode(x, method, **width)) == as_bits(function(x, *width.values()))


def test_summary_of_a_sample_holding_nan_or_masked_values():
    s = valdor.summary([1.0, math.nan, 2.0])
    assert s.leans_right is None and s.count == 3 and s.missing == 0
    assert all(math.isnan(v) for v in (s.min, s.median, s.kernel_mode, s.window_half_width))
    assert str(s).splitlines()[-1] == "leans right     unknown"
    masked = valdor.summary(np.ma.array([1.0, 2.0, 2.0, 1e9], mask=[0, 0, 0, 1]))
    assert as_bits(dataclasses.replace(masked, missing=0)) == as_bits(valdor.summary([1.0, 2.0, 2.0]))
    assert masked.missing == 1


@pytest.mark.parametrize("kernel, window, weighted, bandwidth, disagree", [
    (4.417, 1.83, 1.83, 0.19, True),          # two modes: the kernel finds one, the windows the other
    (1.0, 1.1, 1.05, 0.19, False),
    (0.0, 1.0, 2.0, 2.0, False),              # exactly the bandwidth apart is not more
    (math.nan, 1.0, 2.0, 0.5, True),          # an estimate the library did not give is left out
    (1.0, math.nan, math.nan, 0.19, False),
    (math.nan, math.nan, math.nan, 0.19, False),
    (1.0, 5.0, 5.0, math.nan, False),
])
def test_the_summary_notes_estimates_that_disagree_by_more_than_the_bandwidth(
        kernel, window, weighted, bandwidth, disagree):
    base = valdor.summary(np.loadtxt(reference.DATA / "faithful-eruptions.txt"))
    assert base.reasons == {}
    s = dataclasses.replace(base, kernel_mode=kernel, window_mode=window, weighted_mode=weighted,
                            kernel_bandwidth=bandwidth)
    assert s.estimates_disagree is disagree
    assert "estimates_disagree" not in s.as_dict()


@pytest.mark.parametrize("name, count", [("faithful-eruptions", 2), ("faithful-waiting", 2),
                                         ("galaxies", 3), ("quakes-depth", 2), ("rivers", 1)])
def test_the_summary_lists_the_modes_of_the_kernel_density(name, count):
    values = np.loadtxt(reference.DATA / f"{name}.txt")
    s = valdor.summary(values)
    report = valdor.modes(values)
    assert as_bits(s.modes) == as_bits(tuple(report.location.tolist())) and len(s.modes) == count
    lines = [line for line in str(s).splitlines() if line.startswith("modes ")]
    listed = ", ".join(format(m, ".10g") for m in s.modes)
    assert lines == ([f"modes           {listed}   ({_api.MODES_NOTE})"] if count > 1 else [])
    h = float(np.std(values)) / 4  # a given bandwidth: the report of the sorted sample with it
    assert as_bits(valdor.summary(values, bandwidth=h).modes) == \
        as_bits(tuple(valdor.modes(np.sort(values), h).location.tolist()))


def test_a_summary_without_a_kernel_mode_lists_no_modes():
    assert valdor.summary([1.0, math.nan, 2.0]).modes == ()
    with pytest.warns(valdor.DegenerateDataWarning):
        assert valdor.summary([1.0, 2.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 4.0, 5.0]).modes == ()


# ---------------------------------------------------------------------------
# Named bandwidth rules


def plain_rule(x, rule):
    """A rule's bandwidth by its documented order, one double operation at a time."""
    v = sorted(float(e) for e in x)
    n = len(v)
    total = 0.0
    for e in v:
        total = total + e
    mean = total / n
    squares = 0.0
    for e in v:
        squares = squares + (e - mean) * (e - mean)
    sd = math.sqrt(squares / (n - 1))

    def q7(p):
        index = 1.0 + (n - 1) * p
        lo, hi = math.floor(index), math.ceil(index)
        q = v[lo - 1]
        if index > lo and v[hi - 1] != q:
            q = (1.0 - (index - lo)) * q + (index - lo) * v[hi - 1]
        return q

    spread = min(sd, (q7(0.75) - q7(0.25)) / 1.34)
    if rule == "scott":
        return math.pow(n, -0.2) * sd
    if rule == "silverman":
        return math.pow(n * 3.0 / 4.0, -0.2) * sd
    if rule == "nrd":
        return 1.06 * spread * math.pow(n, -0.2)
    if spread == 0.0:
        spread = sd if sd != 0.0 else abs(v[0]) if v[0] != 0.0 else 1.0
    return 0.9 * spread * math.pow(n, -0.2)


RULE_SAMPLES = {
    "eruptions": np.loadtxt(reference.DATA / "faithful-eruptions.txt"),
    "normal": np.random.default_rng(11).normal(3.0, 2.0, size=999),
    "likert": np.array([1.0, 2, 3, 3, 3, 3, 3, 3, 3, 4, 5]),
    "constant": np.full(7, -2.5),
    "zeros": np.zeros(4),
    "two": np.array([1.0, 4.0]),
    "shuffled ties": np.random.default_rng(12).integers(0, 5, size=300).astype(np.float64),
}


@pytest.mark.parametrize("rule", ["scott", "silverman", "nrd0", "nrd"])
@pytest.mark.parametrize("name", RULE_SAMPLES)
def test_a_named_rule_is_its_documented_formula_and_a_given_bandwidth(rule, name):
    x = RULE_SAMPLES[name]
    h = valdor.bandwidth(x, rule)
    assert same(h, plain_rule(x, rule))
    shuffled = np.random.default_rng(13).permutation(x)
    assert same(valdor.bandwidth(shuffled, rule), h)  # from the ascending sample: any order
    if h > 0.0:
        assert as_bits(valdor.kernel_mode(shuffled, rule)) == as_bits(valdor.kernel_mode(shuffled, h))
        assert as_bits(valdor.kernel_density(x, rule)) == as_bits(valdor.kernel_density(x, h))
        assert as_bits(valdor.mode(x, bandwidth=rule)) == as_bits(valdor.kernel_mode(x, h))
    else:  # 0 for a sample without spread: no estimate, and a warning naming the rule
        with pytest.warns(valdor.DegenerateDataWarning, match=f"the rule '{rule}'"):
            assert as_bits(valdor.kernel_mode(x, rule)) == as_bits((math.nan, 0.0))
        with pytest.raises(ValueError, match="positive finite bandwidth"):
            valdor.kernel_density(x, rule)
    assert as_bits(valdor.kernel_mode(x, "valdor")) == as_bits(valdor.kernel_mode(x))


@pytest.mark.parametrize("rule, factor", [
    ("scott", lambda n: n ** (-1.0 / 5.0)),
    ("silverman", lambda n: (n * 3.0 / 4.0) ** (-1.0 / 5.0)),
])
def test_scott_and_silverman_are_scipy_s_kernel_width(rule, factor):
    scipy_stats = pytest.importorskip("scipy.stats")
    for name in ("eruptions", "normal", "shuffled ties"):
        x = RULE_SAMPLES[name]
        kde = scipy_stats.gaussian_kde(x, bw_method=rule)
        # gaussian_kde's kernel is its factor times the sample's standard deviation.
        assert math.isclose(valdor.bandwidth(x, rule), math.sqrt(kde.covariance[0, 0]),
                            rel_tol=1e-13), name
        assert math.isclose(kde.factor, factor(x.size), rel_tol=1e-13)


def test_the_library_s_rule_against_the_named_ones_on_normal_samples():
    """0.51 / 0.9 of nrd0 and 0.51 of Scott's wherever the standard deviation is the smaller
    term of both (most normal samples), as the documentation says."""
    for seed in range(5):
        x = np.random.default_rng(seed).normal(size=2000)
        sd = np.std(x, ddof=1)
        ours, nrd0, scott = (valdor.bandwidth(x, r) for r in ("valdor", "nrd0", "scott"))
        iqr6 = valdor.quantile(x, 0.75) - valdor.quantile(x, 0.25)
        iqr7 = np.quantile(x, 0.75) - np.quantile(x, 0.25)
        if sd < iqr6 / 1.349 and sd < iqr7 / 1.34:
            assert math.isclose(ours / nrd0, 0.51 / 0.9, rel_tol=1e-12)
            assert math.isclose(ours / scott, 0.51, rel_tol=1e-12)
        assert 0.45 < ours / scott <= 0.51 * (1 + 1e-12)


@pytest.mark.parametrize("call, error, words", [
    (lambda: valdor.kernel_mode([1.0, 2.0], "Scott"), ValueError, "one of 'valdor', 'scott'"),
    (lambda: valdor.bandwidth([1.0, 2.0], "median"), ValueError, "rule must be one of"),
    (lambda: valdor.kernel_mode([3.0], "silverman"), ValueError, "at least 2 values, and x has 1"),
    (lambda: valdor.bandwidth([1.0, -math.inf, 2.0], "nrd"), ValueError, "holds 1 infinite value"),
    (lambda: valdor.summary([1.0, 2.0], bandwidth="nrd00"), ValueError, "bandwidth must be"),
])
def test_named_rules_refuse_what_they_cannot_use(call, error, words):
    with pytest.raises(error, match=words):
        call()


# ---------------------------------------------------------------------------
# Results the data make meaningless


LIKERT = [1.0, 2, 3, 3, 3, 3, 3, 3, 3, 4, 5]


def test_the_summary_of_equal_quartiles_says_why_and_notes_nothing():
    with pytest.warns(valdor.DegenerateDataWarning) as caught:
        s = valdor.summary(LIKERT)
    messages = [str(w.message) for w in caught]
    # One warning per cause, at the caller's line.
    assert len(messages) == len(set(messages)) == 2
    assert all(w.filename == __file__ for w in caught)
    assert any("the automatic bandwidth is 0 because the quartiles are equal; give a bandwidth "
               "or a named rule" in m for m in messages)
    assert any("the automatic width needs at least 39 values" in m and "the sample has 11" in m
               for m in messages)
    lines = str(s).splitlines()
    assert "quartiles       Q1 3  median 3  Q3 3  (type 6)" in lines
    assert "bandwidth rule  0   (the quartiles are equal)" in lines
    assert "kernel mode     undefined (the automatic bandwidth is 0 because the quartiles are equal)" in lines
    assert "window mode     undefined (the automatic width needs at least 39 values)" in lines
    assert not any(line.startswith("note") for line in lines) and not s.estimates_disagree
    assert math.isnan(s.kernel_mode) and s.kernel_bandwidth == 0.0
    # A named rule gives the kernel mode; the rule's own 0 stays on its line, unwarned.
    with pytest.warns(valdor.DegenerateDataWarning) as caught:
        named = valdor.summary(LIKERT, bandwidth="nrd0")
    assert ["the automatic width" in str(w.message) for w in caught] == [True]
    assert named.kernel_mode == 3.0 and "kernel_mode" not in named.reasons
    assert f"kernel mode     3   (bandwidth {named.kernel_bandwidth:.10g}, nrd0)" in str(named)


def test_the_library_s_own_answers_stay_reachable():
    """The C entries keep their definitions: the first value for equal quartiles, windows of
    clamped quantiles below 39 values."""
    x = np.array(LIKERT)
    assert reference.estimator("kernestim", x, 0.0) == (1.0, 0.0)
    assert not math.isnan(reference.estimator("histestim", x, 0.0)[0])


def warning_lines(call):
    """(file, line) of each warning that call() gives."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        call()
    return [(w.filename, w.lineno) for w in caught]


def test_warnings_point_at_the_caller_s_line():
    import inspect
    calls = [
        lambda: valdor.kernel_mode(LIKERT),
        lambda: valdor.mode(LIKERT),
        lambda: valdor.mode(LIKERT, "weighted", nan_policy="omit"),
        lambda: valdor.window_mode([1.0, 2.0]),
        lambda: valdor.bandwidth(LIKERT),
        lambda: valdor.summary(LIKERT),
        lambda: valdor.leans_right([1.0, math.inf]),
        lambda: valdor.quantile([-1e308, 1e308], 0.5),  # an overflow warning
        lambda: valdor.mode([1.0, 2.0], bandwidth=1e-310),
    ]
    for call in calls:
        line = inspect.getsourcelines(call)[1]
        found = warning_lines(call)
        assert found and all(place == (__file__, line) for place in found), (line, found)


def test_the_half_width_has_its_name_and_the_old_one_still_works():
    result = valdor.window_mode([1.0, 2.0, 2.5, 3.0, 7.0], width=1.0)
    assert result == (2.5, 0.5) and result.half_width == 0.5
    assert result._fields == ("mode", "half_width")
    with pytest.deprecated_call(match="half_width") as caught:
        assert result.bandwidth == 0.5
    assert caught[0].filename == __file__
    assert isinstance(valdor.weighted_window_mode([1.0, 2.0, 2.5], 1.0), valdor.WindowModeResult)
    assert isinstance(valdor.mode([1.0, 2.0, 2.5], "weighted", width=1.0), valdor.WindowModeResult)


def test_each_method_has_one_name_and_the_alias_everywhere():
    x = np.loadtxt(reference.DATA / "faithful-eruptions.txt")
    assert as_bits(valdor.mode(x, "weighted_window")) == as_bits(valdor.mode(x, "weighted")) \
        == as_bits(valdor.weighted_window_mode(x))
    with pytest.raises(ValueError, match="'kernel', 'window', 'weighted_window' \\(or 'weighted'\\)"):
        valdor.mode(x, "weighted window")
    one, other = (valdor.mode_interval(x, method, n_resamples=20, seed=1)
                  for method in ("weighted", "weighted_window"))
    assert as_bits(one.bootstrap_distribution) == as_bits(other.bootstrap_distribution)
