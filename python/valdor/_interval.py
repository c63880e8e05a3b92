"""Bootstrap intervals of a mode estimate, reproducible to the last bit.

Resample k of a call is drawn from its own generator,
``numpy.random.default_rng(SeedSequence(entropy=seed, spawn_key=(k,)))``, which
is the k-th child that ``SeedSequence(seed).spawn`` gives. Every resample is
therefore fixed by the seed and its number alone: the bootstrap distribution,
and the interval taken from it in the calling process, are the same bits
whatever the number of threads, the order in which resamples are computed, or
the machine (or Dask worker) that computes them.

The interval formulas are scipy.stats.bootstrap's (scipy 1.10), written here
with the same numpy operations in the same order, so that
``scipy.stats.bootstrap(..., n_resamples=0, bootstrap_result=result)`` given a
result of this module returns the same interval (the tests check it). They are
computed here rather than by that call for two reasons: the jackknife of BCa is
a second batch of mode estimates, which this module spreads over threads or a
cluster like the resamples (scipy evaluates it in the calling process), and
the percentile and basic intervals then need numpy only. BCa needs scipy's
normal distribution functions (``scipy.special.ndtr`` and ``ndtri``).
"""

import math
import numbers
import os
from dataclasses import dataclass
from typing import NamedTuple

import numpy as np

from . import _api, _calls, _degenerate, _input, _warnings

# The mode function of each method, by the names of valdor.mode; "weighted_window" is
# the name valdor.distributed.modes_by_group uses.
METHODS = {name: function for name, (function, _) in _api.MODE_METHODS.items()}
METHODS["weighted_window"] = _api.weighted_window_mode
INTERVALS = ("percentile", "basic", "bca")
# The bandwidth option that fixes every resample's bandwidth to the point estimate's.
FIXED = "fixed"


class ConfidenceInterval(NamedTuple):
    low: float
    high: float


@dataclass(frozen=True)
class ModeIntervalResult:
    """A mode estimate with its bootstrap interval, in the shape of scipy's BootstrapResult.

    ``mode`` and ``bandwidth`` are the point estimate of the sample (the
    bandwidth, or the half-width of the window methods, that it used);
    ``bootstrap_distribution`` holds the estimate of each resample, resample k
    at index k; ``standard_error`` is its standard deviation (divisor
    ``n_resamples - 1``); ``seed`` is the seed the resamples were drawn from,
    the one to pass again to repeat a call made with ``seed=None``.
    """

    mode: float
    bandwidth: float
    confidence_interval: ConfidenceInterval
    standard_error: float
    bootstrap_distribution: np.ndarray
    seed: int


@dataclass(frozen=True)
class ModeEstimator:
    """The mode estimate of one sample, as a picklable callable (it runs on Dask workers).

    ``width`` 0.0 asks for each sample's own automatic bandwidth or window width
    (of a sorted copy); any other value is the kernel bandwidth or the full window
    width, used on a sorted copy when ``ascending`` (the point estimate's own
    bandwidth, fixed: the sample then gets exactly its point estimate), else on the
    sample in the order given.
    """

    method: str
    width: float
    ascending: bool = False

    @property
    def sorts(self):
        """Whether a sample is sorted first (always for the automatic bandwidth)."""
        return self.ascending or self.width == 0.0

    def __call__(self, values, assume_sorted=False):
        width = None if self.width == 0.0 else self.width
        if self.ascending and not assume_sorted:
            values = _input.ascending(_input.real_array(values), False)
        return METHODS[self.method](values, width,
                                    assume_sorted=self.ascending or assume_sorted).mode


# ---------------------------------------------------------------------------
# Resamples and their estimates


def resample(values, seed, k):
    """Resample k: ``values.size`` values drawn with replacement by resample k's own generator."""
    rng = np.random.default_rng(np.random.SeedSequence(entropy=seed, spawn_key=(k,)))
    return values[rng.integers(0, values.size, values.size)]


# Resamples drawn and sorted together hold at most about this many values (32 MB).
_BATCH_VALUES = 1 << 22


def resample_estimates(start, stop, values, estimator, seed):
    """The estimates of resamples start .. stop-1 (on any thread, process or worker).

    Resamples are drawn, and sorted where the estimator sorts, a batch at a time:
    one stable sort along the rows of the batch sorts each row as np.sort sorts it
    alone, and a thread then gives up the interpreter lock once per batch for the
    sort instead of once per resample.
    """
    batch = max(1, _BATCH_VALUES // values.size)
    out = []
    for first in range(start, stop, batch):
        rows = np.stack([resample(values, seed, k) for k in range(first, min(first + batch, stop))])
        if estimator.sorts:
            rows.sort(axis=1, kind="stable")
        out.extend(estimator(row, assume_sorted=estimator.sorts) for row in rows)
    return np.array(out, dtype=np.float64)


def jackknife_estimates(start, stop, values, estimator):
    """The estimates of the sample without value i, for i = start .. stop-1, the others
    kept in their order."""
    return np.array([estimator(np.delete(values, i)) for i in range(start, stop)],
                    dtype=np.float64)


def chunks(count, chunk):
    return [(a, min(a + chunk, count)) for a in range(0, count, chunk)]


def in_threads(task, count, workers):
    """``task(start, stop)`` over 0 .. count-1 in ``workers`` threads, joined in index order.

    Every estimate depends only on its index, so how the range is cut and in which
    order the parts finish changes nothing. The parts run as the package's other
    long calls do (Ctrl-C stops them; an observer of valdor._calls sees them finish).
    """
    if count == 0:
        return np.empty(0, dtype=np.float64)
    # Small parts: threads the system schedules unevenly even out, and progress moves.
    length = max(1, min(64, math.ceil(count / (8 * workers))))
    return np.concatenate(_calls.sliced(task, count, length, workers))


# ---------------------------------------------------------------------------
# The interval of a bootstrap distribution, as scipy.stats.bootstrap forms it


def _percentile_of_score(a, score):
    return ((a < score).sum(axis=-1) + (a <= score).sum(axis=-1)) / (2 * a.shape[-1])


def _bca_levels(distribution, point, jackknife, alpha):
    """The two percentile levels of BCa (Efron and Tibshirani 14.3, 15.4), in scipy's
    operations: bias correction from the distribution, acceleration from the jackknife."""
    from scipy.special import ndtr, ndtri

    z0_hat = ndtri(_percentile_of_score(distribution, np.asarray(point)[..., None]))
    n = jackknife.shape[-1]
    theta_hat_dot = jackknife.mean(axis=-1, keepdims=True)
    u = (n - 1) * (theta_hat_dot - jackknife)
    num = (u**3).sum(axis=-1) / n**3
    den = (u**2).sum(axis=-1) / n**2
    if den == 0.0:
        _warnings.warn("mode_interval", "The BCa interval cannot be formed: the jackknife estimates "
                       "are all equal (leaving out any one value does not move the mode), so the "
                       "acceleration is 0 / 0; use the percentile or basic interval", RuntimeWarning)
    with np.errstate(invalid="ignore", divide="ignore"):
        # sum() as scipy's: 0 + x, so that -0.0 becomes +0.0
        a_hat = 1 / 6 * sum([num]) / sum([den])**(3 / 2)
    z_alpha = ndtri(alpha)
    num1 = z0_hat + z_alpha
    alpha_1 = ndtr(z0_hat + num1 / (1 - a_hat * num1))
    num2 = z0_hat + -z_alpha
    alpha_2 = ndtr(z0_hat + num2 / (1 - a_hat * num2))
    return alpha_1, alpha_2, a_hat


def _bca_percentile(distribution, level):
    return math.nan if np.isnan(level) else float(np.percentile(distribution, level))


def interval_of(distribution, point, jackknife, confidence_level, interval):
    """(low, high) of the bootstrap distribution. ``point`` is the estimate of the sample,
    ``jackknife`` its leave-one-out estimates (BCa only). A NaN in the distribution
    gives NaN bounds, as np.percentile does."""
    alpha = (1 - confidence_level) / 2
    if interval == "bca":
        level_1, level_2, a_hat = _bca_levels(distribution, point, jackknife, alpha)
        if (np.isnan(level_1) or np.isnan(level_2)) and not np.isnan(a_hat):
            _warnings.warn("mode_interval", "The BCa interval cannot be formed (its percentile level "
                           "is NaN): the bootstrap distribution is degenerate, e.g. every resample "
                           "gave the same estimate", RuntimeWarning)
        return (_bca_percentile(distribution, level_1 * 100),
                _bca_percentile(distribution, level_2 * 100))
    low = np.percentile(a=distribution, q=alpha * 100, axis=-1)
    high = np.percentile(a=distribution, q=(1 - alpha) * 100, axis=-1)
    if interval == "basic":
        theta_hat = np.float64(point)
        low, high = 2 * theta_hat - high, 2 * theta_hat - low
    return float(low), float(high)


# ---------------------------------------------------------------------------
# A call: its checked arguments, then its result


@dataclass(frozen=True)
class Plan:
    """What a checked call computes: the sample, its point estimate and the estimator
    of every resample. ``values`` is None when a NaN under nan_policy='propagate'
    makes the result NaN without resampling."""

    values: np.ndarray
    point: _api.ModeResult
    estimator: ModeEstimator
    seed: int
    n_resamples: int
    confidence_level: float
    interval: str


def check_method(method):
    _api.method_name(method)  # the one message for every function that takes a method


def _physical_memory():
    """Bytes of this machine's memory, or None where the system does not say."""
    try:
        return os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES")
    except (AttributeError, OSError, ValueError):
        return None


def _resample_count(value, name="n_resamples"):
    """A count of resamples: a positive integer whose bootstrap distribution (a double per
    resample) fits this machine's memory, and at most what a 32-bit count holds."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise ValueError(f"{name} must be a positive integer, not {value!r}")
    count = int(value)
    if count < 1:
        raise ValueError(f"{name} must be a positive integer, not {count}")
    memory = _physical_memory()
    limit = _input.MAX_COUNT if memory is None else min(_input.MAX_COUNT, memory // 8)
    if count > limit:
        raise ValueError(f"{name} must be at most {limit} (each resample's estimate is a "
                         f"double held in memory), not {count}")
    return count


def _seed(seed):
    if seed is None:
        return int(np.random.SeedSequence().entropy)
    if isinstance(seed, bool) or not isinstance(seed, numbers.Integral):
        raise TypeError(f"seed must be None or a non-negative integer, not {seed!r} (each resample "
                        "draws from its own generator derived from the seed and the resample's "
                        "number; a Generator or RandomState cannot be split that way)")
    if seed < 0:
        raise ValueError(f"seed must be a non-negative integer, not {seed}")
    return int(seed)


def _confidence_level(value):
    level = _input.real_scalar(value, "confidence_level")
    if not 0.0 < level < 1.0:
        raise ValueError(f"confidence_level must lie strictly between 0 and 1, not {level}")
    return level


def _fixed_width(method, point):
    """The bandwidth or full width to give every resample the point estimate's own.

    The kernel's bandwidth is the one kernestim wrote back. The window methods write
    back the half-width h = w * 0.5; 2 * h is exact (h is at most DBL_MAX * 0.5, so
    it cannot overflow, and doubling a double is exact otherwise), and
    (2 * h) * 0.5 gives h again exactly, so every resample has the point
    estimate's windows. A NaN or infinite h stays NaN or infinite.
    """
    width = point[1] if method == "kernel" else 2.0 * point[1]
    if width == 0.0:
        raise ValueError("the point estimate's automatic bandwidth is 0 (the quartiles or the "
                         "2.5% and 97.5% quantiles are equal), and a bandwidth of 0 asks every "
                         "resample for its own automatic one: use bandwidth=None or give one")
    return width


def plan(x, method, confidence_level, n_resamples, interval, seed, bandwidth, nan_policy):
    """Checks every argument before any work and computes the point estimate."""
    check_method(method)
    if interval not in INTERVALS:
        raise ValueError(f"interval must be one of {', '.join(map(repr, INTERVALS))}, "
                         f"not {interval!r}")
    level = _confidence_level(confidence_level)
    n_resamples = _resample_count(n_resamples)
    seed = _seed(seed)
    fixed = isinstance(bandwidth, str)
    if fixed and bandwidth != FIXED:
        raise ValueError(f"bandwidth must be None, {FIXED!r} or a number, not {bandwidth!r}")
    given = 0.0 if fixed else _input.automatic(bandwidth, "bandwidth")
    if interval == "bca":
        try:
            import scipy.special  # noqa: F401
        except ImportError:
            raise ImportError("interval='bca' needs scipy (its normal distribution functions); "
                              "'percentile' and 'basic' need numpy only") from None
    values, holds_nan = _input.split_sample(x, nan_policy)
    if values.size < 2:
        raise ValueError("x must hold at least two values to be resampled")
    if holds_nan:
        return Plan(None, _api.ModeResult(math.nan, math.nan), None, seed, n_resamples, level,
                    interval)
    point = METHODS[method](values, None if given == 0.0 else given)
    if given == 0.0 and not fixed and method != "kernel" \
            and values.size < _degenerate.AUTOMATIC_WIDTH_COUNT:
        # Too few values for the automatic width: the point estimate is undefined (its
        # warning says why) and so is every resample's, of the same size: no resampling,
        # whose every estimate would warn again.
        return Plan(None, point, None, seed, n_resamples, level, interval)
    estimator = ModeEstimator(method, _fixed_width(method, point), True) if fixed \
        else ModeEstimator(method, given)
    return Plan(values, point, estimator, seed, n_resamples, level, interval)


# What each interval assumes, for the warning when an end leaves the sample's range.
ASSUMPTIONS = {
    "percentile": "that the bootstrap distribution stands for the estimate's",
    "basic": "that the estimate's error is distributed as the resamples' error about it "
             "(a pivot)",
    "bca": "that a transformation makes the estimate normal, with the bias and acceleration "
           "estimated",
}


def _warn_outside(low, high, plan):
    """A mode lies within the range of the sample; an interval end beyond it is a number
    the data do not support, handed out only with a warning."""
    smallest, largest = float(plan.values.min()), float(plan.values.max())
    outside = [f"{end:.6g}" for end in (low, high) if end < smallest or end > largest]
    if outside:
        _warnings.warn("mode_interval", f"the {plan.interval} interval ends at {' and '.join(outside)}, "
                       f"outside the sample's range [{smallest:.6g}, {largest:.6g}] where every mode "
                       f"lies: its assumption {ASSUMPTIONS[plan.interval]} fails here; use "
                       "interval='percentile'", RuntimeWarning)


def result(plan, distribution, jackknife):
    """The result of a plan, from the estimates of its resamples (and for BCa its jackknife)."""
    if plan.values is None:
        return ModeIntervalResult(plan.point.mode, plan.point[1], ConfidenceInterval(math.nan, math.nan),
                                  math.nan, np.full(plan.n_resamples, math.nan), plan.seed)
    low, high = interval_of(distribution, plan.point.mode, jackknife, plan.confidence_level,
                            plan.interval)
    _warn_outside(low, high, plan)
    with np.errstate(invalid="ignore"):  # one resample: ddof=1 leaves no degree of freedom
        standard_error = float(np.std(distribution, ddof=1, axis=-1))
    return ModeIntervalResult(plan.point.mode, plan.point[1], ConfidenceInterval(low, high),
                              standard_error, distribution, plan.seed)


# ---------------------------------------------------------------------------
# Public functions


def mode_interval(x, method="kernel", *, confidence_level=0.95, n_resamples=9999,
                  interval="percentile", seed=None, workers=1, bandwidth=None,
                  nan_policy="propagate"):
    """Bootstrap confidence interval of a mode estimate, the same bits on every run.

    ``method`` is ``'kernel'`` (``kernel_mode``), ``'window'`` (``window_mode``)
    or ``'weighted_window'`` (also spelt ``'weighted'``, ``weighted_window_mode``).
    ``n_resamples`` resamples of the sample's size are drawn with replacement,
    resample k from its own generator ``numpy.random.default_rng(SeedSequence(entropy=seed,
    spawn_key=(k,)))`` (the k-th child of ``SeedSequence(seed).spawn``), so
    that the result depends on ``seed`` alone, not on ``workers`` or the
    machine; ``seed=None`` draws a fresh seed and returns it in the result.

    ``bandwidth=None`` (the default) lets every resample choose its own
    automatic bandwidth or window width from a sorted copy of itself, as the
    point estimate does: the interval then includes the uncertainty of the
    bandwidth rule. ``bandwidth='fixed'`` gives every resample, sorted, the
    point estimate's automatic bandwidth (kernel) or width (windows) instead.
    A number is the kernel bandwidth or the full window width of the point
    estimate and of every resample, used on each in the order drawn. Either
    way the estimator applied to the sample itself gives the point estimate,
    which the basic and BCa intervals take as scipy's ``statistic(data)``.

    ``interval`` is ``'percentile'``, ``'basic'`` or ``'bca'``, formed as
    ``scipy.stats.bootstrap`` forms them; BCa also takes the n leave-one-out
    estimates of the sample (a jackknife) and needs scipy. A NaN estimate in
    the distribution (a window method may give one) makes the bounds NaN. A
    mode often stays put when any one value is left out; the jackknife is then
    constant, BCa's acceleration is 0 / 0 and its bounds NaN (with a warning),
    as in scipy: the percentile interval is the default for that reason.
    Every mode lies within the sample's range, and so does every percentile
    bound; an interval end outside it (the basic interval, reflected about
    the estimate, can reach beyond every value) comes with a
    ``RuntimeWarning`` that the interval's assumption fails for this sample.
    ``n_resamples`` is at most what a 32-bit count holds and what memory
    holds (a double per resample).
    ``workers`` threads share the resamples (-1: one per CPU).
    With ``nan_policy='propagate'`` a NaN in ``x`` gives a NaN result without
    resampling; ``'omit'`` resamples the other values; ``'raise'`` raises.

    Returns ``ModeIntervalResult(mode, bandwidth, confidence_interval,
    standard_error, bootstrap_distribution, seed)``, ``confidence_interval``
    having ``low`` and ``high``.

    >>> import numpy as np, valdor
    >>> rng = np.random.default_rng(0)
    >>> x = np.concatenate([rng.normal(2.0, 0.3, 150), rng.normal(4.5, 0.4, 250)])
    >>> r = valdor.mode_interval(x, "window", n_resamples=999, seed=1)
    >>> round(r.mode, 3), [round(bound, 3) for bound in r.confidence_interval]
    (4.32, [2.056, 4.571])

    The interval of this bimodal sample reaches from one peak to the other: a
    resample's most populated window may lie in either.
    """
    workers = _input.worker_count(workers)
    p = plan(x, method, confidence_level, n_resamples, interval, seed, bandwidth, nan_policy)
    if p.values is None:
        return result(p, None, None)
    distribution = in_threads(
        lambda a, b: resample_estimates(a, b, p.values, p.estimator, p.seed),
        p.n_resamples, workers)
    jackknife = None
    if interval == "bca":
        jackknife = in_threads(lambda a, b: jackknife_estimates(a, b, p.values, p.estimator),
                               p.values.size, workers)
    return result(p, distribution, jackknife)


class ModeStatistic:
    """A mode estimate as a vectorised statistic for scipy.stats (see ``mode_statistic``)."""

    def __init__(self, method, bandwidth, workers):
        check_method(method)
        self.estimator = ModeEstimator(method, _input.automatic(bandwidth, "bandwidth"))
        self.workers = _input.worker_count(workers)

    def __repr__(self):
        width = None if self.estimator.width == 0.0 else self.estimator.width
        return (f"mode_statistic({self.estimator.method!r}, bandwidth={width!r}, "
                f"workers={self.workers})")

    def __call__(self, x, axis=-1):
        arr = np.asarray(x)
        if arr.ndim == 0:
            raise ValueError("the mode statistic needs an array of at least one dimension")
        rows = np.moveaxis(arr, axis, -1)
        shape = rows.shape[:-1]
        rows = rows.reshape(-1, rows.shape[-1])
        estimates = in_threads(
            lambda a, b: np.array([self.estimator(row) for row in rows[a:b]], dtype=np.float64),
            rows.shape[0], self.workers)
        return estimates.reshape(shape)[()]


def mode_statistic(method="kernel", *, bandwidth=None, workers=1):
    """The mode estimate as a statistic that ``scipy.stats.bootstrap`` and
    ``scipy.stats.permutation_test`` call with ``vectorized=True``.

    ``statistic(x, axis=-1)`` returns the estimate of every 1-D slice of ``x``
    along ``axis`` (a batch of resamples per call), computed in ``workers``
    threads (-1: one per CPU); each slice gets exactly what ``kernel_mode``,
    ``window_mode`` or ``weighted_window_mode`` gives it with ``bandwidth``
    (None: each slice's own automatic bandwidth or width, of a sorted copy).
    NaN values follow the library's rules; scipy draws the resamples.

    >>> import numpy as np, scipy.stats, valdor
    >>> rng = np.random.default_rng(0)
    >>> x = np.concatenate([rng.normal(2.0, 0.3, 150), rng.normal(4.5, 0.4, 250)])
    >>> mode = valdor.mode_statistic("window", workers=2)
    >>> round(mode(x), 3), mode(np.stack([x[:200], x[200:]]), axis=-1).round(3).tolist()
    (4.32, [2.111, 4.354])
    >>> r = scipy.stats.bootstrap((x,), mode, vectorized=True, n_resamples=199,
    ...                           method="percentile", random_state=1)
    >>> bool(r.confidence_interval.low < mode(x) < r.confidence_interval.high)
    True

    Does the upper peak of ``x`` lie where the peak of another sample does? A
    permutation test of the difference of their modes:

    >>> upper, y = x[x > 3.2], rng.normal(3.9, 0.4, 120)
    >>> diff = lambda a, b, axis: mode(a, axis=axis) - mode(b, axis=axis)
    >>> t = scipy.stats.permutation_test((upper, y), diff, vectorized=True,
    ...                                  n_resamples=99, random_state=1)
    >>> round(float(t.statistic), 3), float(t.pvalue)
    (0.531, 0.02)

    A result of ``valdor.mode_interval`` can be handed to scipy, which forms
    the same interval from its distribution:

    >>> r = valdor.mode_interval(x, "window", n_resamples=199, seed=7)
    >>> s = scipy.stats.bootstrap((x,), mode, vectorized=True, n_resamples=0,
    ...                           bootstrap_result=r, method="percentile")
    >>> tuple(s.confidence_interval) == tuple(r.confidence_interval)
    True
    """
    return ModeStatistic(method, bandwidth, workers)
