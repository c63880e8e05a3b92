"""Weights and bounds of the kernel functions, and posterior_modes, against a plain
reference written here (every density computed term by term, in the order of
operations the companion library documents) and against the unweighted functions."""

import math
import warnings

import numpy as np
import pytest
from hypothesis import given, strategies as st

import valdor
from valdor import _weighted_summary
from reference import bits

FACTOR = 0.39894228037538715


def plain_density(x, w, low, high, at, h):
    """The weighted reflection density at ``at``: values, then images in low, then in high."""
    def terms(positions, total):
        for p, wj in zip(positions, w):
            if wj > 0.0:
                u = (p - at) / h
                total = total + wj * (math.exp((-(u * u)) * 0.5) * FACTOR)
        return total

    s = terms(x, 0.0)
    if math.isfinite(low):
        s = terms([(low + low) - v for v in x], s)
    if math.isfinite(high):
        s = terms([(high + high) - v for v in x], s)
    weight = 0.0
    for wj in w:
        weight = weight + wj
    with np.errstate(divide="ignore", invalid="ignore", over="ignore"):
        scale = float(np.float64(1.0) / np.float64(h * weight))  # IEEE: 1 / 0 is inf
    return scale * s


def plain_mode(x, w, low, high, h):
    candidates = [v for v, wj in zip(x, w) if wj > 0.0]
    candidates += [b for b in (low, high) if math.isfinite(b)]
    best, mode = None, math.nan
    for c in candidates:
        d = plain_density(x, w, low, high, c, h)
        if best is None or d > best:
            best, mode = d, c
    return mode


values = st.lists(st.floats(-50, 50, allow_subnormal=True).map(lambda v: round(v, 1) if v > 20 else v),
                  min_size=1, max_size=40)
weight_choices = st.sampled_from([0.0, 1.0, 0.5, 3.0, 1e-300, 1e300, 5e-324, 2.0, 1e-10])


@st.composite
def weighted_cases(draw):
    x = draw(values)
    w = draw(st.lists(weight_choices, min_size=len(x), max_size=len(x)))
    if not any(v > 0.0 for v in w):
        w[0] = 1.0
    kind = draw(st.sampled_from(["none", "low", "high", "both", "zero"]))
    low, high = -math.inf, math.inf
    if kind == "zero":
        x = [abs(v) for v in x]
        x[draw(st.integers(0, len(x) - 1))] = -0.0
        low = 0.0
    if kind in ("low", "both"):
        low = min(x) - draw(st.sampled_from([0.0, 0.5, 10.0]))
    if kind in ("high", "both"):
        high = max(x) + draw(st.sampled_from([0.0, 0.5, 10.0]))
    h = draw(st.sampled_from([0.3, 1.0, 4.0, 0.01]))
    return x, w, low, high, h


def as_bounds(low, high):
    return (None if math.isinf(low) else low, None if math.isinf(high) else high)


@given(weighted_cases())
def test_mode_and_density_are_the_plain_references(case):
    x, w, low, high, h = case
    result = valdor.kernel_mode(x, h, weights=w, bounds=as_bounds(low, high))
    assert bits(result.mode) == bits(plain_mode(x, w, low, high, h))
    assert bits(result.bandwidth) == bits(h)
    dens = valdor.kernel_density(x, h, weights=w, bounds=as_bounds(low, high))
    assert dens.tobytes() == np.array([plain_density(x, w, low, high, a, h) for a in x]).tobytes()
    if math.isfinite(result.mode):
        assert low <= result.mode <= high


@given(st.lists(st.floats(-1e6, 1e6), min_size=3, max_size=300))
def test_unit_weights_and_far_bounds_give_the_unweighted_bits(x):
    ones = np.ones(len(x))
    plain = valdor.kernel_mode(x)
    assert bits(valdor.kernel_mode(x, weights=ones)) == bits(plain)
    assert bits(valdor.bandwidth(x, weights=ones)) == bits(valdor.bandwidth(x))
    if plain.bandwidth > 0.0:
        far = (min(x) - 1e7 - 1e5 * plain.bandwidth, max(x) + 1e7 + 1e5 * plain.bandwidth)
        if far[0] < min(x) - 1e4 * plain.bandwidth and far[1] > max(x) + 1e4 * plain.bandwidth:
            assert bits(valdor.kernel_mode(x, weights=ones, bounds=far)) == bits(plain)
        h = plain.bandwidth
        assert valdor.kernel_density(x, h, weights=ones).tobytes() == valdor.kernel_density(x, h).tobytes()


def test_a_positive_parameter_keeps_its_mode_inside():
    rng = np.random.default_rng(3)
    draws = rng.gamma(1.0, size=20000)
    bounded = valdor.kernel_mode(draws, bounds=(0, None))
    assert bounded.mode >= 0.0
    assert bits(bounded.mode) == bits(0.0)  # the reflected density peaks at the bound
    assert valdor.kernel_mode(draws).mode > 0.0


@pytest.mark.parametrize("weights, bounds, message", [
    ([1.0, -1.0, 1.0], None, "element 1 is negative"),
    ([1.0, math.nan, 1.0], None, "element 1 is NaN"),
    ([1.0, 1.0, math.inf], None, "element 2 is infinite"),
    ([0.0, 0.0, 0.0], None, "all zero"),
    ([1.0, 1.0], None, "2 elements for 3 values"),
    (None, (2.5, None), r"x\[0\] = 1.0 lies outside"),
    (None, (None, 2.5), r"x\[2\] = 3.0 lies outside"),
    (None, (3.0, 1.0), "low <= high"),
    (None, (math.nan, None), "must not be NaN"),
    (None, 5.0, "must be a pair"),
])
def test_invalid_weights_and_bounds_raise(weights, bounds, message):
    with pytest.raises((ValueError, TypeError), match=message):
        valdor.kernel_mode([1.0, 2.0, 3.0], 1.0, weights=weights, bounds=bounds)


def test_nan_policies_and_zero_weights():
    x = [1.0, math.nan, 2.0, 2.1, 8.0]
    w = [1.0, 1.0, 1.0, 1.0, 0.0]
    assert math.isnan(valdor.kernel_mode(x, 1.0, weights=w).mode)
    omitted = valdor.kernel_mode(x, 1.0, weights=w, nan_policy="omit")
    assert bits(omitted) == bits(valdor.kernel_mode([1.0, 2.0, 2.1], 1.0))
    with pytest.raises(ValueError, match="NaN"):
        valdor.kernel_mode(x, 1.0, weights=w, nan_policy="raise")
    # A NaN of weight zero takes no part, nor does a value outside the bounds with weight zero.
    w_out = [1.0, 0.0, 1.0, 1.0, 0.0]
    assert bits(valdor.kernel_mode(x, 1.0, weights=w_out, bounds=(0.0, 5.0))) == \
        bits(valdor.kernel_mode([1.0, 2.0, 2.1], 1.0, bounds=(0.0, 5.0)))
    # The method keywords check: bounds belong to the kernel method.
    assert bits(valdor.mode(x[:1] + x[2:], weights=[1, 1, 1, 1], bandwidth=1.0)) == \
        bits(valdor.kernel_mode(x[:1] + x[2:], 1.0))
    with pytest.raises(TypeError, match="kernel method"):
        valdor.mode([1.0, 2.0], "window", bounds=(0, None))


@pytest.mark.parametrize("call", [
    lambda x, w: valdor.kernel_mode(x, weights=w, nan_policy="omit"),
    lambda x, w: valdor.kernel_mode(x, 1.0, weights=w, bounds=(0.0, None), nan_policy="omit"),
    lambda x, w: valdor.window_mode(x, 1.0, weights=w, nan_policy="omit"),
    lambda x, w: valdor.weighted_window_mode(x, weights=w, nan_policy="omit"),
    lambda x, w: valdor.modes(x, weights=w, nan_policy="omit"),
    lambda x, w: valdor.bandwidth(x, weights=w, nan_policy="omit"),
])
def test_weights_all_zero_once_nan_is_omitted_are_refused(call):
    # The only positive weight is a NaN's: nothing is left to take part.
    with pytest.raises(ValueError, match="all zero once NaN is omitted"):
        call([1.0, math.nan, 2.0], [0.0, 1.0, 0.0])


# ---- posterior_modes -------------------------------------------------------------------

pd = pytest.importorskip("pandas")


def draws_table(chains=3, draws=400, seed=5):
    rng = np.random.default_rng(seed)
    table = rng.normal(size=(chains, draws, 3))
    table[..., 2] = rng.gamma(1.5, size=(chains, draws))
    return table


def test_posterior_modes_of_every_input_shape_agree():
    d = draws_table()
    flat = d.reshape(-1, 3)
    expected = [valdor.kernel_mode(flat[:, 0]), valdor.kernel_mode(flat[:, 1]),
                valdor.kernel_mode(flat[:, 2], bounds=(0.0, None))]
    inputs = [
        (d, {2: (0.0, None)}, [0, 1, 2]),
        (flat, {2: (0.0, None)}, [0, 1, 2]),
        (pd.DataFrame(flat, columns=["a", "b", "sigma"]), {"sigma": (0, None)}, ["a", "b", "sigma"]),
        ({"theta": d[..., :2], "sigma": d[..., 2]}, {"sigma": (0, None)}, ["theta[0]", "theta[1]", "sigma"]),
    ]
    for draws, bounds, names in inputs:
        frame = valdor.posterior_modes(draws, bounds=bounds)
        assert list(frame.index) == names
        assert list(frame.columns) == ["mode", "bandwidth", "count"]
        # sigma's row is third everywhere but in the dict, where it comes after theta's two.
        for row, result in zip(frame.itertuples(), expected):
            assert bits((row.mode, row.bandwidth)) == bits(tuple(result))
            assert row.count == flat.shape[0]


def test_posterior_modes_same_bits_on_any_number_of_workers_and_with_weights():
    d = draws_table(chains=2, draws=3000).reshape(-1, 3)
    w = np.random.default_rng(9).uniform(0.1, 2.0, size=d.shape[0])
    one = valdor.posterior_modes(d, weights=w, bounds={2: (0, None)})
    many = valdor.posterior_modes(d, weights=w, bounds={2: (0, None)}, workers=4)
    assert one.to_numpy().tobytes() == many.to_numpy().tobytes()
    assert bits(one.loc[0, "mode"]) == bits(valdor.kernel_mode(d[:, 0], weights=w).mode)


def test_posterior_modes_interval_and_errors():
    d = draws_table(draws=100).reshape(-1, 3)
    frame = valdor.posterior_modes(d, interval={"seed": 1, "n_resamples": 49})
    assert list(frame.columns) == ["mode", "bandwidth", "count", "low", "high"]
    assert (frame["low"] <= frame["mode"]).all() and (frame["mode"] <= frame["high"]).all()
    with pytest.raises(KeyError, match="lack"):
        valdor.posterior_modes(d, bounds={"nope": (0, None)})
    with pytest.raises(ValueError, match="outside"):
        valdor.posterior_modes(d, bounds={0: (0, None)})
    with pytest.raises(ValueError, match="2-D"):
        valdor.posterior_modes(np.zeros(5))
    with pytest.raises(TypeError, match="kernel method"):
        valdor.posterior_modes(d, method="window", bounds={0: (None, None)})
    for interval, words in [({"method": "window"}, "cannot hold 'method': .* own method="),
                            ({"bandwidth": 0.5}, "cannot hold 'bandwidth'"),
                            ({"n_resample": 9}, "no option 'n_resample'; mode_interval's options are")]:
        with pytest.raises(TypeError, match=words):
            valdor.posterior_modes(d, interval=interval)
    w = np.resize([1.0, 0.0, 2.5], d.shape[0])
    windows = valdor.posterior_modes(d, method="weighted_window", bandwidth=0.5, weights=w)
    assert bits(windows["mode"].to_numpy()) == \
        bits([valdor.weighted_window_mode(d[:, j], 0.5, weights=w).mode for j in range(d.shape[1])])


def plain_window(x, w, half, distance):
    """The weighted window estimate by the documented order, every sum a loop in index order."""
    def deviations(b):
        total = 0.0
        for v, wj in zip(x, w):
            if wj > 0.0:
                total = total + wj * ((v - b) * (v - b))
        return total

    best, best_scatter, estimate = 0.0, 0.0, math.nan
    for c, wc in zip(x, w):
        if not wc > 0.0:
            continue
        lower, upper = c - half, c + half
        members = [(v, wj) for v, wj in zip(x, w) if wj > 0.0 and upper >= v >= lower]
        if not members:
            continue
        weight = 0.0
        for _, wj in members:
            weight = weight + wj
        if not distance:
            total = 0.0
            for v, wj in members:
                total = total + wj * v
            mean = total / weight
            if weight > best or (weight == best and deviations(estimate) > deviations(mean)):
                estimate = mean
            best = max(best, weight)
            continue
        scatter = 0.0
        for v, _ in members:
            scatter = scatter + (v - c) * (v - c)
        if weight > best or (weight == best and best_scatter > scatter):
            with np.errstate(divide="ignore", invalid="ignore"):  # S = 0 gives NaN, as IEEE does
                factors = [wj * (1.0 - float(np.float64((v - c) * (v - c)) / np.float64(scatter)))
                           for v, wj in members]
                total, weighted = 0.0, 0.0
                for (v, _), k in zip(members, factors):
                    total = total + k
                    weighted = weighted + v * k
                estimate = float(np.float64(weighted) / np.float64(total))
            best, best_scatter = weight, scatter
    return estimate


WINDOW_FUNCTIONS = [(valdor.window_mode, False), (valdor.weighted_window_mode, True)]


@given(weighted_cases(), st.sampled_from([0.5, 1.0, 3.0, 0.01]))
def test_weighted_window_modes_follow_their_order_of_operations(case, width):
    x, w, *_ = case
    for function, distance in WINDOW_FUNCTIONS:
        with np.errstate(all="ignore"):
            result = function(x, width, weights=w)
        assert bits(result.half_width) == bits(width * 0.5)
        expected = plain_window(x, w, width * 0.5, distance)
        assert bits(result.mode) == bits(expected) or (math.isnan(expected) and math.isnan(result.mode))
        # (The entry writes no mode when no window has a member: NaN, as the reference.)


def test_window_weights_unit_zero_and_invalid():
    rng = np.random.default_rng(41)
    x = np.concatenate([rng.normal(size=150), 5 + rng.normal(size=40)])
    for function, _ in WINDOW_FUNCTIONS:
        for width in (None, 0.5, 2.0):
            assert bits(function(x, width, weights=np.ones(x.size))) == bits(function(x, width))
        w = np.resize([1.5, 0.0, 0.25], x.size)
        assert bits(function(x, 0.5, weights=w)) == bits(function(x[w > 0], 0.5, weights=w[w > 0]))
        assert bits(valdor.mode(x, "window" if function is valdor.window_mode else "weighted_window",
                                width=0.5, weights=w)) == bits(function(x, 0.5, weights=w))
        with pytest.raises(ValueError, match="element 1 is negative"):
            function([1.0, 2.0, 3.0], 1.0, weights=[1.0, -1.0, 1.0])
        with pytest.raises(ValueError, match="2 elements for 3 values"):
            function([1.0, 2.0, 3.0], 1.0, weights=[1.0, 1.0])
        assert math.isnan(function([1.0, math.nan, 2.0], 1.0, weights=[1.0, 1.0, 1.0]).mode)
        assert bits(function([1.0, math.nan, 2.0], 1.0, weights=[1.0, 0.0, 1.0])) == \
            bits(function([1.0, 2.0], 1.0))
        with pytest.warns(valdor.DegenerateDataWarning, match="at least 39 values"):
            assert math.isnan(function([1.0, 2.0, 3.0], weights=[1.0, 2.0, 1.0]).mode)
    with pytest.raises(TypeError, match="bounds belong to the kernel method"):
        valdor.mode(x, "window", width=0.5, bounds=(0, None))


SUMMARY_NAN_CASES = [
    # x, weights, nan_policy, count, missing, zero_weight, every estimate NaN for a NaN
    ([1.0, np.nan, 2.0, 2.0, 5.0], [1.0, 2.0, 1.0, 0.0, 1.0], "propagate", 4, 0, 1, True),  # the NaN counts
    ([1.0, np.nan, 2.0, 2.0, 5.0], [1.0, 0.0, 1.0, 0.0, 1.0], "propagate", 3, 0, 2, False),
    ([1.0, np.nan, 2.0, 2.0, 5.0], [1.0, 2.0, 1.0, 0.0, 1.0], "omit", 3, 1, 1, False),
]


@pytest.mark.parametrize("x, w, policy, count, missing, zero_weight, undefined", SUMMARY_NAN_CASES)
def test_a_weighted_summary_counts_the_values_of_positive_weight(x, w, policy, count, missing, zero_weight,
                                                                 undefined):
    with pytest.warns(valdor.DegenerateDataWarning) if not undefined else _no_warning():
        s = valdor.summary(x, weights=w, bandwidth=1.0, nan_policy=policy)
    assert (s.count, s.missing, s.zero_weight, s.weighted, s.bounds) == (count, missing, zero_weight, True, None)
    if undefined:  # a NaN of positive weight: every estimate is NaN, and says why
        assert math.isnan(s.kernel_mode) and set(s.reasons) == {"kernel_mode", "window_mode", "weighted_mode"}
        return
    kept = ~np.isnan(x)
    order = np.argsort(np.asarray(x)[kept], kind="stable")
    xs, ws = np.asarray(x)[kept][order], np.asarray(w)[kept][order]
    assert bits(s.kernel_mode) == bits(valdor.kernel_mode(xs, 1.0, weights=ws).mode)
    assert (s.min, s.max) == (1.0, 5.0) and s.reasons["window_mode"].endswith("of positive weight")
    assert math.isnan(s.median) and s.leans_right is None and "median" in s.unavailable


def _no_warning():
    import contextlib
    return contextlib.nullcontext()


def test_a_summary_with_unit_weights_or_far_bounds_is_the_unweighted_one():
    x = np.random.default_rng(4).normal(size=500)
    plain = valdor.summary(x)
    for options in ({"weights": np.ones(x.size)}, {"bounds": (-1e9, 1e9)}, {"bounds": (None, None)}):
        s = valdor.summary(x, **options)
        for key in ("count", "min", "max", "bandwidth_rule", "kernel_mode", "kernel_bandwidth", "window_mode",
                    "window_half_width", "weighted_mode", "weighted_half_width", "reasons"):
            assert bits(getattr(s, key)) == bits(getattr(plain, key)) if isinstance(getattr(s, key), float) \
                else getattr(s, key) == getattr(plain, key), (options, key)
        assert s.modes == plain.modes and "modes" not in s.unavailable
    with pytest.raises(ValueError, match="lies outside the bounds"):
        valdor.summary(x, bounds=(0.0, None))
    with pytest.MonkeyPatch.context() as patch:  # a sample too large for the weighted report here
        patch.setattr(_weighted_summary, "REPORT_LIMIT", x.size - 1)
        s = valdor.summary(x, weights=np.ones(x.size))
        assert s.modes == () and "valdor modes" in s.unavailable["modes"]
        assert "modes           not listed (" in str(s)
    with pytest.raises(ValueError, match="takes no weights"):
        valdor.summary(x, weights=np.ones(x.size), bandwidth="scott")


@pytest.mark.parametrize("function, options", [
    (valdor.kernel_mode, {}), (valdor.kernel_mode, {"bandwidth": 0.5}), (valdor.kernel_mode, {"bounds": (0, None)}),
    (valdor.window_mode, {}), (valdor.weighted_window_mode, {"width": 0.5}), (valdor.bandwidth, {}),
])
@pytest.mark.parametrize("weights, overflows", [
    (np.resize([1e307, 1.0], 400), True),    # their total
    (np.resize([1e200, 1.0], 400), None),    # their squares, in the automatic bandwidth and width
    (np.resize([1e100, 1e-100], 400), False),
])
def test_weights_whose_sums_overflow_come_with_a_warning(function, options, weights, overflows):
    x = np.random.default_rng(8).gamma(1.2, size=400)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = function(x, weights=weights, **options)
    warned = any("the weights' sums overflow" in str(w.message) for w in caught)
    numbers = result if isinstance(result, tuple) else (result,)
    if overflows is None:  # only where an automatic choice overflows: whenever a number is not finite
        overflows = not all(math.isfinite(v) for v in numbers)
    assert warned == overflows, (numbers, [str(w.message) for w in caught])
    if not warned:
        assert all(math.isfinite(v) for v in numbers)


@pytest.mark.parametrize("weights", [np.full(400, 1e308), np.resize([1e307, 1.0], 400)],
                         ids=["every weight huge", "a total beyond the double range"])
def test_a_summary_whose_weights_overflow_gives_that_reason_for_each_nan_estimate(weights):
    x = np.random.default_rng(8).gamma(1.2, size=400)
    with pytest.warns(RuntimeWarning, match="sums overflow"):
        s = valdor.summary(x, weights=weights)
    undefined = {key for key in ("kernel_mode", "window_mode", "weighted_mode") if math.isnan(getattr(s, key))}
    assert "kernel_mode" in undefined and set(s.reasons) == undefined
    for key in undefined:
        assert s.reasons[key] == "the weights' sums overflow the double range; rescale the weights", key


@pytest.mark.parametrize("function", [valdor.kernel_mode, valdor.kernel_density])
@pytest.mark.parametrize("bandwidth, options, total", [
    (1e-310, {"bounds": (0.0, None)}, "n"),
    (1e-320, {"weights": np.full(50, 2.0), "bounds": (0.0, None)}, "total weight"),
    (1e-10, {"weights": np.full(50, 1e-320)}, "total weight"),  # fl(h * W) is 0
])
def test_weighted_or_bounded_densities_whose_scale_overflows_warn(function, bandwidth, options, total):
    x = np.abs(np.random.default_rng(0).normal(size=50))
    with pytest.warns(RuntimeWarning, match=rf"overflowed: 1 / \(bandwidth \* {total}\) exceeds the largest double"):
        function(x, bandwidth, **options)
