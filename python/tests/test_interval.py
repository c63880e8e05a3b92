import math
import os
import warnings

import numpy as np
import pytest
from hypothesis import assume, given, strategies as st

import reference
import valdor
from reference import bits
from valdor import _calls, _interval

try:
    import scipy.stats as scipy_stats
except ImportError:  # percentile and basic need numpy only: only scipy's own tests skip
    scipy_stats = None
needs_scipy = pytest.mark.skipif(scipy_stats is None, reason="scipy is not installed")

ENTRIES = {"kernel": "kernestim", "window": "histestim", "weighted": "distestim"}
SAMPLES = sorted(reference.DATA.glob("*.txt"))


def sample(name):
    return np.loadtxt(reference.DATA / name)


def result_bits(r):
    return (bits(r.mode), bits(r.bandwidth), bits(r.confidence_interval.low),
            bits(r.confidence_interval.high), bits(r.standard_error),
            r.bootstrap_distribution.tobytes(), r.seed)


def drawn(x, seed, k):
    """Resample k as the k-th child of SeedSequence(seed).spawn draws it."""
    child = np.random.SeedSequence(seed).spawn(k + 1)[k]
    return x[np.random.default_rng(child).integers(0, x.size, x.size)]


def stable_sorted(x):
    return np.sort(x, kind="stable")


@pytest.mark.parametrize("method", ENTRIES)
@pytest.mark.parametrize("bandwidth", [None, "fixed", 0.4])
def test_each_resample_is_its_own_spawned_generator_and_the_entry_gives_its_estimate(method,
                                                                                     bandwidth):
    x = sample("faithful-eruptions.txt")
    r = valdor.mode_interval(x, method, n_resamples=40, seed=12345, bandwidth=bandwidth)
    entry = ENTRIES[method]
    point, written = reference.estimator(entry, stable_sorted(x) if bandwidth != 0.4 else x,
                                         0.0 if bandwidth != 0.4 else 0.4)
    assert (bits(r.mode), bits(r.bandwidth)) == (bits(point), bits(written))
    if bandwidth == "fixed":  # the point estimate's bandwidth, or its full window width
        given = written if method == "kernel" else 2.0 * written
    for k in (0, 1, 17, 39):
        resample = drawn(x, 12345, k)
        if bandwidth is None:  # a sorted copy and its own automatic bandwidth or width
            expected, _ = reference.estimator(entry, stable_sorted(resample), 0.0)
        elif bandwidth == "fixed":  # a sorted copy and the point estimate's
            expected, half = reference.estimator(entry, stable_sorted(resample), given)
            if method != "kernel":
                assert bits(half) == bits(written)  # the point estimate's windows exactly
        else:  # in the order drawn, with the given one
            expected, _ = reference.estimator(entry, resample, bandwidth)
        assert bits(r.bootstrap_distribution[k]) == bits(expected), k


@pytest.mark.filterwarnings("ignore:The BCa interval")
@pytest.mark.parametrize("path", SAMPLES, ids=lambda p: p.name)
@pytest.mark.parametrize("method", ENTRIES)
def test_threads_give_the_same_bits_on_the_bundled_samples(path, method):
    x = np.loadtxt(path)
    # quakes-depth has 1000 values: fewer resamples, and no jackknife of 1000 kernel modes
    n, intervals = (30, ["percentile"]) if x.size > 500 else (120, _interval.INTERVALS)
    if scipy_stats is None:
        intervals = [i for i in intervals if i != "bca"]
    for interval in intervals:
        one = valdor.mode_interval(x, method, n_resamples=n, seed=99, interval=interval)
        assert interval == "bca" or math.isfinite(one.confidence_interval.low)
        for workers in (-1, 3):
            assert result_bits(valdor.mode_interval(x, method, n_resamples=n, seed=99,
                                                    interval=interval, workers=workers)) \
                == result_bits(one)


def scipy_interval(x, result, statistic, interval, level):
    s = scipy_stats.bootstrap((x,), statistic, vectorized=True, n_resamples=0, batch=50,
                              bootstrap_result=result, method=interval, confidence_level=level)
    return bits(s.confidence_interval.low), bits(s.confidence_interval.high), bits(s.standard_error)


def sorted_fixed(method, width):
    """The statistic of bandwidth='fixed': each slice sorted, with the given width."""
    estimator = _interval.ModeEstimator(method, width, ascending=True)
    return lambda s, axis: np.apply_along_axis(estimator, axis, s)


@needs_scipy
@pytest.mark.parametrize("name, method, level, bandwidth", [
    ("faithful-eruptions.txt", "kernel", 0.95, None),   # bimodal: the distribution has two peaks
    ("galaxies.txt", "window", 0.9, None),
    ("rivers.txt", "weighted", 0.8, 400.0),
    ("faithful-waiting.txt", "window", 0.95, "fixed"),
])
@pytest.mark.parametrize("interval", _interval.INTERVALS)
def test_the_interval_is_the_one_scipy_forms_from_the_same_distribution(name, method, level,
                                                                         bandwidth, interval):
    x = sample(name)
    r = valdor.mode_interval(x, method, n_resamples=150, seed=4, interval=interval,
                             confidence_level=level, workers=4, bandwidth=bandwidth)
    statistic = (sorted_fixed(method, 2 * r.bandwidth) if bandwidth == "fixed"
                 else valdor.mode_statistic(method, bandwidth=bandwidth))
    low, high = r.confidence_interval
    assert scipy_interval(x, r, statistic, interval, level) == (bits(low), bits(high),
                                                               bits(r.standard_error))


@needs_scipy
def test_a_degenerate_distribution_gives_scipy_s_nan_bca_interval():
    x = np.array([1.0] * 30 + [2.0, 9.0])  # every resample's kernel mode is 1
    with pytest.warns(RuntimeWarning, match="BCa"):
        r = valdor.mode_interval(x, "kernel", n_resamples=20, seed=1, bandwidth=0.5,
                                 interval="bca")
    assert set(r.bootstrap_distribution) == {1.0}
    assert math.isnan(r.confidence_interval.low) and math.isnan(r.confidence_interval.high)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        s = scipy_stats.bootstrap((x,), valdor.mode_statistic(bandwidth=0.5), n_resamples=0,
                                  bootstrap_result=r, method="bca")
    assert math.isnan(s.confidence_interval.low)


# A sample whose largest value, 5.1, lies close to its mode: the basic interval reflects the
# resamples' spread about the estimate and reaches beyond every value.
NEAR_ITS_END = np.array([1.0, 2.0, 2.5, 3.0, 4.0, 4.5, 4.8, 4.9, 5.0, 5.0, 5.05, 5.1])


# Twelve values are too few for the automatic window width: the window method is given one.
@pytest.mark.parametrize("method, width", [("kernel", None), ("window", 1.0)])
def test_an_interval_end_outside_the_sample_s_range_comes_with_a_warning(method, width):
    with pytest.warns(RuntimeWarning, match="outside the sample's range .1, 5.1. .*assumption") \
            as caught:
        r = valdor.mode_interval(NEAR_ITS_END, method, n_resamples=199, seed=3, interval="basic",
                                 bandwidth=width)
    assert r.confidence_interval.high > 5.1
    assert all(w.filename == __file__ for w in caught)  # it points at the call
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # the percentile interval lies within the range
        r = valdor.mode_interval(NEAR_ITS_END, method, n_resamples=199, seed=3, bandwidth=width)
    assert 1.0 <= r.confidence_interval.low <= r.confidence_interval.high <= 5.1


def test_percentile_and_basic_need_numpy_only(monkeypatch):
    import sys
    x = sample("galaxies.txt")
    expected = [valdor.mode_interval(x, "window", n_resamples=50, seed=2, interval=i)
                for i in ("percentile", "basic")]
    monkeypatch.setitem(sys.modules, "scipy", None)  # import scipy now fails
    monkeypatch.setitem(sys.modules, "scipy.special", None)
    for e, i in zip(expected, ("percentile", "basic")):
        r = valdor.mode_interval(x, "window", n_resamples=50, seed=2, interval=i)
        assert result_bits(r) == result_bits(e)
    with pytest.raises(ImportError, match="needs scipy"):
        valdor.mode_interval(x, n_resamples=5, interval="bca")


def test_a_fresh_seed_is_returned_and_repeats_the_call():
    x = sample("galaxies.txt")
    r = valdor.mode_interval(x, "window", n_resamples=30)
    assert isinstance(r.seed, int) and r.seed >= 0
    assert result_bits(valdor.mode_interval(x, "window", n_resamples=30, seed=r.seed)) \
        == result_bits(r)
    assert valdor.mode_interval(x, "window", n_resamples=30).seed != r.seed


def test_missing_values_follow_nan_policy():
    x = sample("galaxies.txt")
    with_nan = np.insert(x, [3, 40], np.nan)
    propagated = valdor.mode_interval(with_nan, n_resamples=10, seed=1)
    assert all(math.isnan(v) for v in (propagated.mode, propagated.bandwidth,
                                       *propagated.confidence_interval, propagated.standard_error))
    assert propagated.bootstrap_distribution.shape == (10,)
    assert np.isnan(propagated.bootstrap_distribution).all()
    assert result_bits(valdor.mode_interval(with_nan, n_resamples=10, seed=1, nan_policy="omit")) \
        == result_bits(valdor.mode_interval(x, n_resamples=10, seed=1))
    with pytest.raises(ValueError, match="2 NaN"):
        valdor.mode_interval(with_nan, n_resamples=10, nan_policy="raise")


@pytest.mark.parametrize("options, error, message", [
    ({"method": "median"}, ValueError, "method"),
    ({"method": ["kernel"]}, ValueError, "method"),
    ({"interval": "normal"}, ValueError, "interval"),
    ({"confidence_level": 1.0}, ValueError, "confidence_level"),
    ({"confidence_level": "0.9"}, TypeError, "confidence_level"),
    ({"n_resamples": 0}, ValueError, "n_resamples"),
    ({"n_resamples": 10.0}, ValueError, "n_resamples"),
    ({"n_resamples": 10**12}, ValueError, "n_resamples must be at most"),  # was a MemoryError
    ({"n_resamples": 10**30}, ValueError, "n_resamples must be at most"),  # was an OverflowError
    ({"n_resamples": np.int64(-5)}, ValueError, "n_resamples"),
    ({"x": "1 2 2 3"}, TypeError, "not a str"),
    ({"x": b"1 2 2 3"}, TypeError, "not a bytes"),
    ({"seed": -1}, ValueError, "seed"),
    ({"seed": np.random.default_rng(1)}, TypeError, "Generator"),
    ({"bandwidth": "auto"}, ValueError, "bandwidth"),
    ({"workers": 0}, ValueError, "workers"),
    ({"x": [1.0]}, ValueError, "two values"),
    ({"x": [[1.0, 2.0]]}, ValueError, "1-D"),
    ({"x": [5.0] * 20 + [1.0, 9.0], "bandwidth": "fixed"}, ValueError, "automatic bandwidth is 0"),
    ({"nan_policy": "drop"}, ValueError, "nan_policy"),
])
def test_bad_calls_are_refused_before_any_work(options, error, message):
    options = {"x": sample("galaxies.txt"), **options}
    with pytest.raises(error, match=message):
        valdor.mode_interval(options.pop("x"), **options)


def test_progress_is_reported_to_the_package_s_observer():
    class Recorder:
        def __init__(self):
            self.reports = []

        def tick(self):
            pass

        def advance(self, done, total):
            self.reports.append((done, total))

    with _calls.observing(Recorder()) as recorder:  # some tenths of a second of work
        valdor.mode_interval(sample("faithful-eruptions.txt"), n_resamples=1500, seed=1,
                             workers=2)
    done = [d for d, _ in recorder.reports]
    assert done and done == sorted(done)
    totals = {total for _, total in recorder.reports}
    assert len(totals) == 1 and done[-1] <= totals.pop()


def test_the_statistic_estimates_each_slice_along_the_axis():
    rng = np.random.default_rng(5)
    data = rng.normal(size=(3, 60, 4))
    for method, function in (("kernel", valdor.kernel_mode), ("weighted", valdor.weighted_window_mode)):
        for bandwidth in (None, 0.5):
            expected = np.array([[function(data[i, :, j], bandwidth).mode for j in range(4)]
                                 for i in range(3)])
            for workers in (1, 3):
                statistic = valdor.mode_statistic(method, bandwidth=bandwidth, workers=workers)
                assert statistic(data, axis=1).tobytes() == expected.tobytes()
                assert statistic(np.moveaxis(data, 1, -1)).tobytes() == expected.tobytes()
    one = valdor.mode_statistic()(data[0, :, 0])
    assert isinstance(one, np.float64) and bits(one) == bits(valdor.kernel_mode(data[0, :, 0]).mode)
    with pytest.raises(ValueError, match="method"):
        valdor.mode_statistic("mean")


@needs_scipy
@pytest.mark.skipif(os.cpu_count() == 1, reason="one CPU")
def test_the_statistic_in_scipy_bootstrap_matches_a_plain_statistic():
    x = sample("galaxies.txt")
    runs = [scipy_stats.bootstrap((x,), statistic, vectorized=vectorized, n_resamples=60,
                                  method="bca", random_state=3)
            for statistic, vectorized in ((valdor.mode_statistic("window", workers=2), True),
                                          (lambda s: valdor.window_mode(s).mode, False))]
    assert runs[0].bootstrap_distribution.tobytes() == runs[1].bootstrap_distribution.tobytes()
    assert tuple(runs[0].confidence_interval) == tuple(runs[1].confidence_interval)


@pytest.mark.parametrize("method", ENTRIES)
@given(x=reference.samples, seed=st.integers(0, 2**64))
def test_any_sample_s_resamples_are_the_entry_s_estimates_on_any_thread_count(method, x, seed):
    """Signed zeros, ties, infinities and NaN (omitted) must not make the sort, the
    draws or the threads disagree."""
    present = x[~np.isnan(x)]
    assume(present.size >= 2)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        runs = [valdor.mode_interval(x, method, n_resamples=6, seed=seed, nan_policy="omit",
                                     interval="basic", workers=workers) for workers in (1, 3)]
    assert result_bits(runs[0]) == result_bits(runs[1])
    for k in (0, 5):
        resample = stable_sorted(drawn(present, seed, k))
        expected, written = reference.estimator(ENTRIES[method], resample, 0.0)
        # The estimate as the front ends give it: NaN where the data leave it undefined.
        if (written == 0.0 or math.isnan(written)) if method == "kernel" else resample.size < 39:
            expected = math.nan
        assert bits(runs[0].bootstrap_distribution[k]) == bits(expected)


@pytest.mark.parametrize("bandwidth", [None, "fixed", 0.4])
def test_batches_of_any_size_give_the_same_estimates(monkeypatch, bandwidth):
    x = sample("faithful-eruptions.txt")
    whole = valdor.mode_interval(x, "window", n_resamples=50, seed=3, bandwidth=bandwidth)
    monkeypatch.setattr(_interval, "_BATCH_VALUES", 3 * x.size)  # batches of 3 resamples
    assert result_bits(valdor.mode_interval(x, "window", n_resamples=50, seed=3,
                                            bandwidth=bandwidth)) == result_bits(whole)
