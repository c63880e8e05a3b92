"""The public functions over the library's seven entries."""

import ctypes
import math
import warnings
from dataclasses import dataclass, field
from typing import NamedTuple, Optional

import numpy as np

from . import _calls, _degenerate, _kernel_search, _overflow, _rules, _warnings, _weighted
from ._input import (
    MAX_COUNT,
    NAN_POLICIES,
    address_of,
    all_finite,
    ascending,
    automatic,
    check_nan_policy,
    observed,
    observed_values,
    positive,
    probabilities,
    real_array,
    real_scalar,
    sample,
    split_sample,
    worker_count,
)
from ._kernel_search import best_of, densities, densities_at, pick
from ._library import library

__all__ = [
    "DegenerateDataWarning", "ModeResult", "WindowModeResult", "Summary", "bandwidth",
    "kernel_density", "kernel_mode", "leans_right", "mode",
    "quantile", "weighted_window_mode", "window_mode",
    # Reached as _api.<name> by the command line, the plot and the Dask functions' callers:
    # they live in _input and _kernel_search.
    "MAX_COUNT", "NAN_POLICIES", "ascending", "automatic", "check_nan_policy", "real_array",
    "real_scalar", "sample", "best_of", "densities", "densities_at", "pick",
]


DegenerateDataWarning = _warnings.DegenerateDataWarning


class ModeResult(NamedTuple):
    """A kernel mode estimate and the bandwidth it used.

    ``mode`` is NaN for a sample holding NaN under ``nan_policy='propagate'``, and where the
    automatic bandwidth is 0 (equal quartiles), with a ``DegenerateDataWarning``.
    """

    mode: float
    bandwidth: float


class WindowModeResult(NamedTuple):
    """A window mode estimate and the half-width of its windows (half the full width).

    ``mode`` is NaN for a sample holding NaN under ``nan_policy='propagate'``, for the
    automatic width of fewer than 39 values (with a ``DegenerateDataWarning``), and where the
    weighted window's estimate is NaN (a window whose members all equal its centre).
    ``bandwidth`` is the old name of ``half_width``, kept for one release.
    """

    mode: float
    half_width: float

    @property
    def bandwidth(self):
        warnings.warn("WindowModeResult.bandwidth is deprecated and goes in the next release: the "
                      "window methods' second field is the half-width, WindowModeResult.half_width",
                      DeprecationWarning, stacklevel=2)
        return self.half_width


def _read_in_place(arr, probs):
    """``arr`` with the elements that ``quantile`` reads for ``probs`` where a
    sorted copy holds them. The library reads two elements per probability, at
    the floor and the ceiling of its position, clamped as the library clamps
    it; np.partition puts exactly those in their sorted places, in linear time.
    ``arr`` holds no NaN here, and equal values have equal bits but for -0.0
    and +0.0, which a sorted copy may hold in either order: whichever stands
    at a read place, lower + (upper - lower) * fraction gives the same bits
    (two zeros give +0.0, a zero and y give y * fraction or +0.0)."""
    positions = np.clip(probs.ravel() * (float(arr.size) + 1.0) - 1.0, 0.0, float(arr.size - 1))
    read = np.unique(np.concatenate([np.floor(positions), np.ceil(positions)]).astype(np.intp))
    return np.partition(arr, read)


def quantile(x, prob, *, nan_policy="propagate", assume_sorted=False):
    """Interpolated sample quantile: between the order statistics around
    ``prob * (n + 1)`` (plotting positions k / (n + 1)).

    ``prob`` is a number or an array-like of numbers in [0, 1] (anything else,
    NaN included, raises ValueError); the result has its shape (a float for a
    number, an empty array for an empty one). Positions below the first or
    beyond the last value give that value. ``x`` is partitioned (a copy) at the
    elements that are read, in linear time, unless ``assume_sorted=True``
    promises that it already ascends; the result is that of a sorted copy. A
    sample holding NaN gives NaN under ``nan_policy='propagate'``.

    >>> import valdor
    >>> valdor.quantile([3.0, 1.0, 2.0], 0.5)
    2.0
    >>> valdor.quantile([1.0, 2.0, 3.0, 4.0], [0.25, 0.75]).tolist()
    [1.25, 3.75]
    """
    arr, holds_nan = split_sample(x, nan_policy)
    probs = probabilities(prob)
    if holds_nan:
        result = np.full(probs.shape, np.nan)
    else:
        if not assume_sorted and arr.size > 0 and probs.size > 0:
            arr = _read_in_place(arr, probs)
        lib, pointer = library(), address_of(arr)
        result = np.array([lib.quantile(pointer, arr.size, p) for p in probs.flat],
                          dtype=np.float64).reshape(probs.shape)
        _overflow.quantiles(arr, result)
    return float(result) if result.ndim == 0 else result


def bandwidth(x, rule="valdor", *, nan_policy="propagate", assume_sorted=False, weights=None):
    """A Gaussian kernel bandwidth by a named rule; by default the library's own,
    ``0.51 / n**0.2 * min(sd, IQR / 1.349)`` (type 6 quartiles), the one ``kernel_mode`` chooses.

    ``rule`` is ``'valdor'`` (the library's rule), ``'scott'`` or ``'silverman'`` (the
    factors of ``scipy.stats.gaussian_kde`` times the standard deviation), ``'nrd0'`` or
    ``'nrd'`` (R's ``bw.nrd0`` and ``bw.nrd``); the module ``valdor._rules`` gives each one's
    order of operations. ``x`` is sorted (a copy) unless ``assume_sorted=True``. The library's
    rule takes the quartiles at the sample's ends for fewer than 3 values and is 0 for equal
    quartiles (with a ``DegenerateDataWarning``); the other rules need at least 2 finite values.
    On normal samples the library's rule is 0.51 / 0.9 = 0.5667 times ``'nrd0'`` and 0.51
    times ``'scott'`` wherever the standard deviation is the smaller of its two terms.

    >>> import valdor
    >>> x = [1.0, 2.0, 2.5, 3.0, 4.0, 7.0]
    >>> round(valdor.bandwidth(x), 4), round(valdor.bandwidth(x, "nrd0"), 4)
    (0.7455, 0.7627)
    """
    rule = _rules.check_rule(rule)
    if weights is not None:  # the weighted rule (valdor._weighted)
        _weighted.check_rule_takes_weights(rule)
        h = _weighted.bandwidth(x, weights=weights, nan_policy=nan_policy)
        _degenerate.warn_rule_zero("bandwidth", h)
        return h
    arr, holds_nan = split_sample(x, nan_policy)
    if holds_nan:
        return math.nan
    arr = ascending(arr, assume_sorted)
    if rule != _rules.LIBRARY_RULE:
        return _rules.named_bandwidth(arr, rule, "bandwidth")
    h = library().smoothPar(address_of(arr), arr.size)
    _overflow.rule_bandwidth("bandwidth", arr, h)
    _degenerate.warn_rule_zero("bandwidth", h)
    _degenerate.warn_infinite("bandwidth", arr)
    return h


_library_bandwidth = bandwidth  # for the functions whose argument of that name hides it


def _rule_bandwidth(ascending_values, rule, function):
    """The bandwidth of ``rule`` (the library's too) of an ascending sample holding no NaN."""
    if rule != _rules.LIBRARY_RULE:
        return _rules.named_bandwidth(ascending_values, rule, function)
    return library().smoothPar(address_of(ascending_values), ascending_values.size)


def kernel_density(x, bandwidth, *, nan_policy="propagate", workers=1, weights=None, bounds=None):
    """Gaussian kernel density estimate of the sample, evaluated at every sample value.

    Returns a float64 array with one density per element of ``x``, in the order
    given; ``bandwidth`` is a positive finite number. Under ``nan_policy='omit'``
    the densities are those of the sample without its NaNs, and the positions of
    the NaNs hold NaN; masked elements of a masked array are left out the same
    way under every policy. ``workers`` threads share the work (-1: one per
    CPU); the result does not depend on it.

    >>> import valdor
    >>> d = valdor.kernel_density([0.0, 1.0, 2.0], 1.0)
    >>> d.round(5).tolist()
    [0.23163, 0.29429, 0.23163]
    """
    workers = worker_count(workers)
    if weights is not None or bounds is not None:  # valdor._weighted
        return _weighted.kernel_density(x, bandwidth, weights=weights, bounds=bounds, nan_policy=nan_policy)
    rule = bandwidth if isinstance(bandwidth, str) and bandwidth in _rules.RULES else None
    h = 0.0 if rule is not None else positive(bandwidth, "bandwidth")
    full, present = observed(x)
    arr, holds_nan = split_sample(full if present is None else full[present], nan_policy)
    kept = ~np.isnan(full) if present is None else present & ~np.isnan(full)
    out = np.full(full.size, np.nan)
    if holds_nan:
        return out
    if rule is not None:
        h = _rule_bandwidth(ascending(arr, False), rule, "kernel_density")
        if not (h > 0.0 and math.isfinite(h)):
            raise ValueError(f"bandwidth={rule!r} gives {h!r} for this sample, and a density "
                             "needs a positive finite bandwidth: give one")
    dens = densities_at(arr, h, np.arange(arr.size), workers)
    _overflow.densities(arr, h, dens)
    if arr.size == full.size:
        return dens
    out[kept] = dens
    return out


def kernel_mode(x, bandwidth=None, *, weights=None, bounds=None, nan_policy="propagate",
                assume_sorted=False, workers=1):
    """The sample value of largest Gaussian kernel density (the first of equals).

    ``bandwidth=None`` (or 0, or ``'valdor'``) chooses the library's rule-of-thumb
    bandwidth of a sorted copy of ``x`` (no copy with ``assume_sorted=True``); a
    named rule, ``'scott'``, ``'silverman'``, ``'nrd0'`` or ``'nrd'`` (see
    ``bandwidth``), is computed from a sorted copy and then used as a given
    bandwidth; a given bandwidth, a positive finite number, is used as it is, on
    ``x`` in the order given. Returns ``ModeResult(mode, bandwidth)``, the
    bandwidth being the one used. A sample holding NaN gives a NaN mode under
    ``nan_policy='propagate'`` (and a NaN bandwidth when it was to be chosen).
    Where the automatic bandwidth is 0 (equal quartiles: the library would give
    the smallest value, every density being NaN) the mode is NaN, with a
    ``DegenerateDataWarning`` that says to give a bandwidth or a named rule; an
    infinite value in the sample comes with one too.

    One library call finds the mode by a bounded search, computing only the
    densities that bounds cannot rule out. ``workers=N`` (-1: one per CPU)
    computes those densities in N threads: the library lists the candidates
    (every value where it computes every density: a bandwidth outside
    [2**-500, 2**500], a few hundred values), the threads share their
    densities, and the library makes the single call's choice, so the result
    is the same to the last bit. The threads pay on flat samples (evenly
    spaced values, a bandwidth much wider than the sample's spread), where
    nearly every density must be computed; on smooth samples the candidates
    are few (tens at 10**7 values), and the threads share the list's first
    pass over the sample and then take the densities in turn, the rest of the
    list being made on one thread: at 10**7 values about a quarter of the
    single call's time. On a sorted sample of 10**6 values or more that first
    pass, which checks every value for order and finiteness in ranges, also
    stands for the front end's own passes for NaN, infinities and order.

    >>> import valdor
    >>> valdor.kernel_mode([1.0, 2.0, 2.5, 7.0], bandwidth=1.0)
    ModeResult(mode=2.0, bandwidth=1.0)
    """
    workers = worker_count(workers)
    rule, h = _rules.bandwidth_argument(bandwidth)
    if weights is not None or bounds is not None:  # valdor._weighted: one library call
        return ModeResult(*_weighted.kernel_mode(x, h, rule=rule, weights=weights, bounds=bounds,
                                                 nan_policy=nan_policy, assume_sorted=assume_sorted))
    if workers > 1 and rule is None:
        # A large ascending finite sample: the threads' first pass proves it so, which
        # settles the passes for NaN, infinities and order below (index_of_ascending).
        x = observed_values(x, nan_policy)
        found = _kernel_search.index_of_ascending(x, h, workers)
        if found is not None:
            index, used = found
            return checked_kernel("kernel_mode", x, ModeResult(float(x[index]), used), h == 0.0, finite=True)
    arr, holds_nan = split_sample(x, nan_policy)
    if holds_nan:
        return ModeResult(math.nan, math.nan if h == 0.0 else h)
    if rule is not None:
        h = _rules.named_bandwidth(ascending(arr, assume_sorted), rule, "kernel_mode")
        if not (h > 0.0 and math.isfinite(h)):
            _degenerate.warn_named_rule("kernel_mode", rule, h)
            return ModeResult(math.nan, h)
    automatic_choice = h == 0.0
    if automatic_choice:
        arr = ascending(arr, assume_sorted)
        if workers > 1:  # the choice of threads depends on it: what kernestim chooses
            h = library().smoothPar(address_of(arr), arr.size)
    if workers == 1:
        result = ModeResult(*_kernel_search.one_call(arr, h))
    else:
        result = ModeResult(float(arr[_kernel_search.index_in_parts(arr, h, workers)]), h)
    return checked_kernel("kernel_mode", arr, result, automatic_choice)


def checked_kernel(function, arr, result, automatic_choice, finite=False):
    """The kernel mode as the public functions give it: the library's, with the overflow and
    infinity warnings, and NaN (with a warning) where the automatic bandwidth gives none.
    ``finite``: every value is known to be finite (no pass to look for an infinity)."""
    _overflow.rule_bandwidth(function, arr, result.bandwidth)
    _overflow.kernel_scale(function, arr, result.bandwidth)
    if not finite:
        _degenerate.warn_infinite(function, arr)
    if automatic_choice:
        reason = _degenerate.kernel_bandwidth_reason(arr, result.bandwidth)
        if reason is not None:
            _degenerate.warn_kernel(function, reason)
            return ModeResult(math.nan, result.bandwidth)
    return result


def _window(entry, function, x, width, nan_policy, assume_sorted):
    w = automatic(width, "width")
    arr, holds_nan = split_sample(x, nan_policy)
    if holds_nan:
        # An empty sample gets the half-width the entry writes for this width, and no mode.
        arr = arr[:0]
    elif w == 0.0:
        arr = ascending(arr, assume_sorted)
    count, w_io, mode_out = ctypes.c_int(arr.size), ctypes.c_double(w), ctypes.c_double(math.nan)
    _calls.call(entry, address_of(arr), ctypes.byref(count), ctypes.byref(w_io),
                ctypes.byref(mode_out))
    if holds_nan:
        return WindowModeResult(math.nan, math.nan if w == 0.0 else w_io.value)
    result = WindowModeResult(mode_out.value, w_io.value)
    _overflow.window(function, arr, result, weighted=function == "weighted_window_mode")
    _degenerate.warn_infinite(function, arr)
    if w == 0.0 and _degenerate.too_few_for_width(arr.size):
        _degenerate.warn_too_few(function, arr.size)
        return WindowModeResult(math.nan, result.half_width)
    return result


def window_mode(x, width=None, *, weights=None, nan_policy="propagate", assume_sorted=False):
    """The mean of the most populated window of full width ``width`` placed around each
    value in turn; equally populated windows go to the mean nearest the sample mean
    (strictly smaller sum of squared deviations), else the first.

    ``width=None`` (or 0) uses ``(q(0.975) - q(0.025)) / sqrt(n)`` of a sorted copy,
    which needs at least 39 values (below, those quantiles would be the sample's ends:
    the mode is then NaN, with a ``DegenerateDataWarning``); a given width is a positive
    finite number. Returns ``WindowModeResult(mode, half_width)``, the half-width used; a
    sample holding NaN gives a NaN mode under ``nan_policy='propagate'``.

    ``weights``, one finite weight >= 0 per value, weigh the windows: a value of weight 0
    takes no part, a window's weight (its members' weights summed) takes the place of its
    member count, the mean is the weighted mean, and the automatic width takes weighted
    quantiles and the effective count ``sum(w)**2 / sum(w**2)`` for ``n``, and its 39 values
    are values of positive weight (fewer: NaN, with the warning). Every weight 1
    gives the unweighted bits; the order of operations is that of ``valdor_extra.h``. With
    weights a bound over a sorted copy leaves out the windows too light to win, and each
    window that remains is summed over the whole sample.

    >>> import valdor
    >>> valdor.window_mode([1.0, 2.0, 2.5, 3.0, 7.0], width=1.0)
    WindowModeResult(mode=2.5, half_width=0.5)
    """
    if weights is not None:
        return WindowModeResult(*_weighted.window_mode("window_mode", x, width, weights=weights,
                                                       nan_policy=nan_policy, assume_sorted=assume_sorted))
    return _window(library().histestim, "window_mode", x, width, nan_policy, assume_sorted)


def weighted_window_mode(x, width=None, *, weights=None, nan_policy="propagate", assume_sorted=False):
    """Over the windows of ``window_mode``, a mean weighted by ``1 - d / S`` (d a member's
    squared distance from the centre, S their sum); equally populated windows go to
    the tightest one (smallest S), else the first.

    ``weights`` are those of ``window_mode``; a member then weighs ``w * (1 - d / S)``, S
    staying the unweighted sum.

    A winning window whose members all equal its centre has S = 0 and gives a NaN
    mode: that is the estimate, not an error. Returns ``WindowModeResult(mode,
    half_width)`` with the half-width used; the automatic width is that of ``window_mode``.

    >>> import valdor
    >>> valdor.weighted_window_mode([1.0, 2.0, 3.0, 10.0, 10.5, 11.0], width=2.0)
    WindowModeResult(mode=10.5, half_width=1.0)
    """
    if weights is not None:
        return WindowModeResult(*_weighted.window_mode("weighted_window_mode", x, width, weights=weights,
                                                       nan_policy=nan_policy, assume_sorted=assume_sorted))
    return _window(library().distestim, "weighted_window_mode", x, width, nan_policy,
                   assume_sorted)


# Each method by its one name; METHOD_ALIASES holds the other spellings every function accepts.
METHODS = {
    "kernel": (kernel_mode, "bandwidth"),
    "window": (window_mode, "width"),
    "weighted_window": (weighted_window_mode, "width"),
}
METHOD_ALIASES = {"weighted": "weighted_window"}
# The methods under every accepted spelling.
MODE_METHODS = {**METHODS, **{alias: METHODS[name] for alias, name in METHOD_ALIASES.items()}}


def method_name(method):
    """The one name of ``method`` (an alias becomes it); anything else raises ValueError."""
    if isinstance(method, str) and method in METHOD_ALIASES:
        return METHOD_ALIASES[method]
    if not isinstance(method, str) or method not in METHODS:
        raise ValueError(f"method must be one of {', '.join(map(repr, METHODS))} (or "
                         f"{', '.join(map(repr, METHOD_ALIASES))}), not {method!r}")
    return method


def mode(x, method="kernel", *, bandwidth=None, width=None, nan_policy="propagate",
         assume_sorted=False, workers=1, weights=None, bounds=None):
    """The mode of ``x`` by one of the three estimators, with the same result:
    ``method="kernel"`` is ``kernel_mode(x, bandwidth, ...)``, ``"window"`` is
    ``window_mode(x, width, ...)`` and ``"weighted_window"`` (also spelt
    ``"weighted"``) is ``weighted_window_mode(x, width, ...)``. ``bandwidth``
    (a number or a named rule) belongs to the kernel method and ``width`` to the
    window methods; ``workers`` to the kernel method.

    >>> import valdor
    >>> valdor.mode([1.0, 2.0, 2.5, 7.0], bandwidth=1.0)
    ModeResult(mode=2.0, bandwidth=1.0)
    >>> valdor.mode([1.0, 2.0, 2.5, 3.0, 7.0], "window", width=1.0)
    WindowModeResult(mode=2.5, half_width=0.5)
    """
    method = method_name(method)
    function, takes = METHODS[method]
    given = {"bandwidth": bandwidth, "width": width}
    for name, value in given.items():
        if name != takes and value is not None:
            raise TypeError(f"the {method} method takes {takes}, not {name}")
    options = {"nan_policy": nan_policy, "assume_sorted": assume_sorted}
    if method == "kernel":
        options.update(workers=workers, weights=weights, bounds=bounds)
    elif bounds is not None:
        raise TypeError(f"bounds belong to the kernel method, not the {method} method")
    elif workers != 1:
        raise TypeError(f"workers belongs to the kernel method, not the {method} method")
    if method != "kernel" and weights is not None:
        options["weights"] = weights
    return function(x, given[takes], **options)


def leans_right(x, *, nan_policy="propagate"):
    """Whether the sum of cubed deviations from the sample mean is positive.

    A sample holding NaN under ``nan_policy='propagate'`` gives ``None``: the
    answer is unknown, and ``None`` is neither ``True`` nor ``False`` (test it
    with ``is None``; used as a condition it counts as false, so check first
    where that matters). A sample with an infinity gives False (the sum is NaN), with a
    ``DegenerateDataWarning``.

    >>> import valdor
    >>> valdor.leans_right([1.0, 2.0, 10.0]), valdor.leans_right([1.0, 9.0, 10.0])
    (True, False)
    >>> print(valdor.leans_right([1.0, float("nan"), 10.0]))
    None
    """
    arr, holds_nan = split_sample(x, nan_policy)
    if holds_nan:
        return None
    count, positive_flag = ctypes.c_int(arr.size), ctypes.c_int(0)
    library().skewcheck(address_of(arr), ctypes.byref(count), ctypes.byref(positive_flag))
    _overflow.skewness(arr)
    _degenerate.warn_infinite("leans_right", arr)
    return positive_flag.value == 1


def _yes_no(flag):
    return "unknown" if flag is None else "yes" if flag else "no"


# The remark on the summary's line of modes, printed when the kernel density has more than
# one; the C example prints the same.
MODES_NOTE = "every mode of the kernel density; their basins: valdor modes FILE"


def _modes_note(weighted, bounded):
    """The remark for a weighted or bounded sample, whose report ``valdor modes FILE`` alone
    would not give."""
    if not (weighted or bounded):
        return MODES_NOTE
    density = ", ".join(word for word, used in (("weighted", weighted), ("bounded", bounded)) if used)
    return f"every mode of the {density} kernel density; their basins: valdor modes FILE with the same options"


def _g(value):
    return format(value, ".10g")


@dataclass(frozen=True)
class Summary:
    """The one-screen summary of a sample; ``str()`` gives the text, ``as_dict()`` a dict.

    The quartiles ``q1``, ``median``, ``q3`` (and ``q025``, ``q975``) are type 6 sample
    quantiles. ``reasons`` maps each estimate that is undefined (NaN) to the reason, as the
    text prints it: ``'kernel_mode'``, ``'window_mode'``, ``'weighted_mode'``.
    ``kernel_rule`` names the kernel bandwidth's rule (``'valdor'``, the library's, unless a
    rule or a bandwidth, ``'given'``, was passed).

    The summary of a weighted or bounded sample (``summary(x, weights=..., bounds=...)``) has
    ``weighted``, ``bounds`` (``(low, high)``, None for no bound), ``zero_weight`` (the values of
    weight 0, left out of ``count``) and ``unavailable``, which maps each estimate that is not
    computed for such a sample (NaN, ``None`` or ``()``) to why: it is never an unweighted
    number in place of a weighted one.
    """

    count: int
    missing: int
    min: float
    max: float
    q1: float
    median: float
    q3: float
    q025: float
    q975: float
    bandwidth_rule: float
    kernel_mode: float
    kernel_bandwidth: float
    window_mode: float
    window_half_width: float
    weighted_mode: float
    weighted_half_width: float
    leans_right: Optional[bool]  # None: unknown (a NaN under nan_policy='propagate')
    reasons: dict = field(default_factory=dict)
    kernel_rule: str = _rules.LIBRARY_RULE
    modes: tuple = ()  # every mode of the kernel density at the default min_prominence
    weighted: bool = False
    bounds: Optional[tuple] = None  # (low, high), None for no bound; None: no bounds
    zero_weight: int = 0
    unavailable: dict = field(default_factory=dict)

    def as_dict(self):
        """The fields as a dict; those of weights and bounds only for a summary that has them."""
        found = dict(self.__dict__)
        if not self.weighted and self.bounds is None:
            for key in ("weighted", "bounds", "zero_weight", "unavailable"):
                del found[key]
        return found

    @property
    def estimates_disagree(self):
        """Whether the finite mode estimates lie further apart than the kernel bandwidth:
        one mode would put them within about a bandwidth of each other, so the sample
        likely has more than one (the plot shows it). Never when an estimate is undefined
        for a reason of the data (``reasons``): they do not say how many modes there are."""
        if self.reasons:
            return False
        finite = [m for m in (self.kernel_mode, self.window_mode, self.weighted_mode) if math.isfinite(m)]
        return bool(finite) and max(finite) - min(finite) > self.kernel_bandwidth

    def to_text(self, name=None):
        g = _g
        lines = [] if name is None else [f"sample          {name}"]
        lines.append(f"count           {self.count}" + ("   (of positive weight)" if self.weighted else ""))
        if self.missing:
            lines.append(f"missing         {self.missing}")
        if self.zero_weight:
            lines.append(f"zero weight     {self.zero_weight}   (left out)")
        if self.bounds is not None:
            low, high = self.bounds
            lines.append(f"bounds          {g(-math.inf if low is None else low)} / "
                         f"{g(math.inf if high is None else high)}")
        rule = f"bandwidth rule  {g(self.bandwidth_rule)}"
        if self.weighted:
            rule += "   (weighted" + ("; the weighted quartiles are equal or their range underflows"
                                      if self.bandwidth_rule == 0.0 else "") + ")"
        elif self.bandwidth_rule == 0.0:
            rule += "   (the quartiles are equal)" if self.q1 == self.q3 else "   (underflowed)"
        named = "" if self.kernel_rule == _rules.LIBRARY_RULE else f", {self.kernel_rule}"
        marks = (", weighted" if self.weighted else "") + (", bounded" if self.bounds is not None else "")
        kernel = f"(bandwidth {g(self.kernel_bandwidth)}{named}{marks})"
        by_weight = ", weighted" if self.weighted else ""
        window = f"(half-width {g(self.window_half_width)}{by_weight})"
        weighted = f"(half-width {g(self.weighted_half_width)}{by_weight})"
        quartiles = f"Q1 {g(self.q1)}  median {g(self.median)}  Q3 {g(self.q3)}  (type 6)"
        lines += [
            f"min / max       {g(self.min)} / {g(self.max)}",
            f"quartiles       {self._computed('median', quartiles)}",
            f"2.5% / 97.5%    {self._computed('q025', f'{g(self.q025)} / {g(self.q975)}')}",
            rule,
            f"kernel mode     {self._estimate('kernel_mode', self.kernel_mode, kernel)}",
            f"window mode     {self._estimate('window_mode', self.window_mode, window)}",
            f"weighted mode   {self._estimate('weighted_mode', self.weighted_mode, weighted)}",
            f"leans right     {self._computed('leans_right', _yes_no(self.leans_right))}",
        ]
        if "modes" in self.unavailable:
            lines.append(f"modes           not listed ({self.unavailable['modes']})")
        elif len(self.modes) > 1:
            note = _modes_note(self.weighted, self.bounds is not None)
            lines.append(f"modes           {', '.join(map(g, self.modes))}   ({note})")
        return "\n".join(lines)

    def _computed(self, key, text):
        if key in self.unavailable:
            return f"not computed ({self.unavailable[key]})"
        return text

    def _estimate(self, key, mode, width):
        if key in self.reasons:
            return f"undefined ({self.reasons[key]})"
        return f"{_g(mode)}   {width}"

    def __str__(self):
        return self.to_text()


def _undefined(arr, holds_nan, kernel, kernel_rule, window, weighted, width_automatic, weights=None):
    """The reason of each NaN estimate of a summary, as its text prints it; with ``weights``
    (one per value of the ascending ``arr``), of the values of positive weight."""
    reasons = {}
    if holds_nan:
        return dict.fromkeys(("kernel_mode", "window_mode", "weighted_mode"), _degenerate.HOLDS_NAN)
    if math.isnan(kernel.mode):
        reason = _weighted.undefined_reason(arr, weights, kernel.bandwidth) \
            if kernel_rule == _rules.LIBRARY_RULE else None
        reasons["kernel_mode"] = reason or (
            f"the bandwidth of the rule {kernel_rule!r} is {_g(kernel.bandwidth)}")
    taking_part = arr if weights is None else arr[weights > 0.0]
    too_few = _degenerate.TOO_FEW if weights is None else _degenerate.TOO_FEW_WEIGHTED
    finite = all_finite(taking_part)
    for key, result, weighted_mean in (("window_mode", window, False),
                                       ("weighted_mode", weighted, True)):
        if not math.isnan(result.mode):
            continue
        if width_automatic and _degenerate.too_few_for_width(taking_part.size):
            reasons[key] = too_few
        elif not finite:
            reasons[key] = _degenerate.INFINITE
        elif weighted_mean and _overflow._weighted_cannot_overflow(taking_part):
            reasons[key] = _degenerate.EQUAL_MEMBERS
        else:
            reasons[key] = _degenerate.OVERFLOWED
    return reasons


def estimates_summary(taking_part, missing, holds_nan, *, quantiles, bandwidth_rule, kernel, window,
                      weighted_window, leans_right, reasons, kernel_rule, modes, **sample_options):
    """The ``Summary`` of the ascending values ``taking_part`` (those of positive weight) and of the
    estimates found on them: ``quantiles`` (q1, median, q3, q025, q975) and the kernel, window
    and weighted window results; ``sample_options``, the fields of weights and bounds."""
    q1, median, q3, q025, q975 = quantiles
    return Summary(
        count=int(taking_part.size), missing=missing,
        min=math.nan if holds_nan else float(taking_part[0]),
        max=math.nan if holds_nan else float(taking_part[-1]),
        q1=q1, median=median, q3=q3, q025=q025, q975=q975,
        bandwidth_rule=bandwidth_rule,
        kernel_mode=kernel.mode, kernel_bandwidth=kernel.bandwidth,
        window_mode=window.mode, window_half_width=window.half_width,
        weighted_mode=weighted_window.mode, weighted_half_width=weighted_window.half_width,
        leans_right=leans_right,
        reasons=reasons,
        kernel_rule=kernel_rule,
        modes=modes,
        **sample_options,
    )


def plain_summary(x, *, bandwidth, nan_policy, workers):
    """``valdor.summary`` of a sample without weights or bounds (see ``_summary.summary``)."""
    full, _ = observed(x)
    arr, holds_nan = split_sample(x, nan_policy)
    arr = np.sort(arr, kind="stable")
    rule, given = _rules.bandwidth_argument(bandwidth)
    with _warnings.collected() as found:
        quantiles = quantile(arr, [0.25, 0.5, 0.75, 0.025, 0.975], assume_sorted=True).tolist()
        kernel = kernel_mode(arr, bandwidth, assume_sorted=True, workers=workers)
        window = window_mode(arr, assume_sorted=True)
        weighted = weighted_window_mode(arr, assume_sorted=True)
        rule_of_thumb = _library_bandwidth(arr, assume_sorted=True)
        right = leans_right(arr)
    kernel_automatic = rule is None and given == 0.0
    if not kernel_automatic:  # the rule's 0 is on its line; the kernel mode does not use it
        found.pop(_degenerate.EQUAL_QUARTILES, None)
    _warnings.issue(found)
    kernel_rule = rule or (_rules.LIBRARY_RULE if kernel_automatic else "given")
    reasons = _undefined(arr, holds_nan, kernel, kernel_rule, window, weighted, True)
    modes = ()
    if not holds_nan and "kernel_mode" not in reasons and arr.size:
        from . import _modes
        locations = _modes.report(arr, kernel.bandwidth).location
        if np.isfinite(locations).all():  # not the one row of NaN of a NaN bandwidth
            modes = tuple(locations.tolist())
    return estimates_summary(arr, int(full.size - arr.size), holds_nan, quantiles=quantiles,
                             bandwidth_rule=rule_of_thumb, kernel=kernel, window=window,
                             weighted_window=weighted,
                             leans_right=right, reasons=reasons, kernel_rule=kernel_rule, modes=modes)
