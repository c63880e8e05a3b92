"""The public functions over the library's seven entries."""

import ctypes
import math
from dataclasses import dataclass
from typing import NamedTuple, Optional

import numpy as np

from . import _calls, _kernel_search, _overflow
from ._input import (
    MAX_COUNT,
    NAN_POLICIES,
    address_of,
    ascending,
    automatic,
    check_nan_policy,
    observed,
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
    "ModeResult", "Summary", "bandwidth", "kernel_density", "kernel_mode", "leans_right", "mode",
    "quantile", "summary", "weighted_window_mode", "window_mode",
    # Reached as _api.<name> by the command line, the plot and the Dask functions' callers:
    # they live in _input and _kernel_search.
    "MAX_COUNT", "NAN_POLICIES", "ascending", "automatic", "check_nan_policy", "real_array",
    "real_scalar", "sample", "best_of", "densities", "densities_at", "pick",
]


class ModeResult(NamedTuple):
    """A mode estimate and the bandwidth (kernel) or half-width (windows) it used.

    ``mode`` is NaN for a sample holding NaN under ``nan_policy='propagate'``, and where the
    weighted window's estimate is NaN (a window whose members all equal its centre).
    """

    mode: float
    bandwidth: float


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


def bandwidth(x, *, nan_policy="propagate", assume_sorted=False):
    """Rule-of-thumb Gaussian kernel bandwidth,
    ``0.51 / n**0.2 * min(sd, IQR / 1.349)``, the one ``kernel_mode`` chooses.

    ``x`` is sorted (a copy) unless ``assume_sorted=True``. Fewer than 3 values
    take the quartiles at the sample's ends.

    >>> import valdor
    >>> valdor.bandwidth([0.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 100.0])  # equal quartiles
    0.0
    """
    arr, holds_nan = split_sample(x, nan_policy)
    if holds_nan:
        return math.nan
    arr = ascending(arr, assume_sorted)
    h = library().smoothPar(address_of(arr), arr.size)
    _overflow.rule_bandwidth("bandwidth", arr, h)
    return h


def kernel_density(x, bandwidth, *, nan_policy="propagate", workers=1):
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
    h = positive(bandwidth, "bandwidth")
    full, present = observed(x)
    arr, holds_nan = split_sample(full if present is None else full[present], nan_policy)
    kept = ~np.isnan(full) if present is None else present & ~np.isnan(full)
    out = np.full(full.size, np.nan)
    if holds_nan:
        return out
    dens = densities_at(arr, h, np.arange(arr.size), workers)
    _overflow.densities(arr, h, dens)
    if arr.size == full.size:
        return dens
    out[kept] = dens
    return out


def kernel_mode(x, bandwidth=None, *, nan_policy="propagate", assume_sorted=False, workers=1):
    """The sample value of largest Gaussian kernel density (the first of equals).

    ``bandwidth=None`` (or 0) chooses the rule-of-thumb bandwidth of a sorted
    copy of ``x`` (no copy with ``assume_sorted=True``); a given bandwidth, a
    positive finite number, is used as it is, on ``x`` in the order given.
    Returns ``ModeResult(mode, bandwidth)``, the bandwidth being the one used.
    A sample holding NaN gives a NaN mode under ``nan_policy='propagate'``
    (and a NaN bandwidth when it was to be chosen). A NaN density never wins,
    so an automatic bandwidth of 0 (equal quartiles) gives the first value of
    the sorted copy, its smallest.

    One library call finds the mode by a bounded search, computing only the
    densities that bounds cannot rule out. ``workers=N`` (-1: one per CPU)
    computes those densities in N threads: the library lists the candidates
    (every value where it computes every density: a bandwidth outside
    [2**-500, 2**500], a few hundred values), the threads share their
    densities, and the library makes the single call's choice, so the result
    is the same to the last bit. The threads pay on large samples (10**7
    values, where the candidates number hundreds) and on flat ones (evenly
    spaced values, a bandwidth much wider than the sample's spread), where
    nearly every density must be computed.

    >>> import valdor
    >>> valdor.kernel_mode([1.0, 2.0, 2.5, 7.0], bandwidth=1.0)
    ModeResult(mode=2.0, bandwidth=1.0)
    """
    workers = worker_count(workers)
    h = automatic(bandwidth, "bandwidth")
    arr, holds_nan = split_sample(x, nan_policy)
    if holds_nan:
        return ModeResult(math.nan, math.nan if h == 0.0 else h)
    if h == 0.0:
        arr = ascending(arr, assume_sorted)
        if workers > 1:  # the choice of threads depends on it: what kernestim chooses
            h = library().smoothPar(address_of(arr), arr.size)
    if workers == 1:
        result = ModeResult(*_kernel_search.one_call(arr, h))
    else:
        result = ModeResult(float(arr[_kernel_search.index_in_parts(arr, h, workers)]), h)
    _overflow.rule_bandwidth("kernel_mode", arr, result.bandwidth)
    _overflow.kernel_scale("kernel_mode", arr, result.bandwidth)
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
        return ModeResult(math.nan, math.nan if w == 0.0 else w_io.value)
    result = ModeResult(mode_out.value, w_io.value)
    _overflow.window(function, arr, result, weighted=function == "weighted_window_mode")
    return result


def window_mode(x, width=None, *, nan_policy="propagate", assume_sorted=False):
    """The mean of the most populated window of full width ``width`` placed around each
    value in turn; equally populated windows go to the mean nearest the sample mean
    (strictly smaller sum of squared deviations), else the first.

    ``width=None`` (or 0) uses ``(q(0.975) - q(0.025)) / sqrt(n)`` of a sorted copy
    (exact from 39 values on); a given width is a positive finite number. Returns
    ``ModeResult(mode, bandwidth)`` where ``bandwidth`` is the half-width used; a
    sample holding NaN gives a NaN mode under ``nan_policy='propagate'``.

    >>> import valdor
    >>> valdor.window_mode([1.0, 2.0, 2.5, 3.0, 7.0], width=1.0)
    ModeResult(mode=2.5, bandwidth=0.5)
    """
    return _window(library().histestim, "window_mode", x, width, nan_policy, assume_sorted)


def weighted_window_mode(x, width=None, *, nan_policy="propagate", assume_sorted=False):
    """Over the windows of ``window_mode``, a mean weighted by ``1 - d / S`` (d a member's
    squared distance from the centre, S their sum); equally populated windows go to
    the tightest one (smallest S), else the first.

    A winning window whose members all equal its centre has S = 0 and gives a NaN
    mode: that is the estimate, not an error. Returns ``ModeResult(mode,
    bandwidth)`` with the half-width used.

    >>> import valdor
    >>> valdor.weighted_window_mode([1.0, 2.0, 3.0, 10.0, 10.5, 11.0], width=2.0)
    ModeResult(mode=10.5, bandwidth=1.0)
    """
    return _window(library().distestim, "weighted_window_mode", x, width, nan_policy,
                   assume_sorted)


MODE_METHODS = {
    "kernel": (kernel_mode, "bandwidth"),
    "window": (window_mode, "width"),
    "weighted": (weighted_window_mode, "width"),
}


def mode(x, method="kernel", *, bandwidth=None, width=None, nan_policy="propagate",
         assume_sorted=False, workers=1):
    """The mode of ``x`` by one of the three estimators, with the same ``ModeResult``:
    ``method="kernel"`` is ``kernel_mode(x, bandwidth, ...)``, ``"window"`` is
    ``window_mode(x, width, ...)`` and ``"weighted"`` is
    ``weighted_window_mode(x, width, ...)``. ``bandwidth`` belongs to the kernel
    method and ``width`` to the window methods; ``workers`` to the kernel method.

    >>> import valdor
    >>> valdor.mode([1.0, 2.0, 2.5, 7.0], bandwidth=1.0)
    ModeResult(mode=2.0, bandwidth=1.0)
    >>> valdor.mode([1.0, 2.0, 2.5, 3.0, 7.0], "window", width=1.0)
    ModeResult(mode=2.5, bandwidth=0.5)
    """
    if not isinstance(method, str) or method not in MODE_METHODS:
        raise ValueError(f"method must be one of {', '.join(map(repr, MODE_METHODS))}, "
                         f"not {method!r}")
    function, takes = MODE_METHODS[method]
    given = {"bandwidth": bandwidth, "width": width}
    for name, value in given.items():
        if name != takes and value is not None:
            raise TypeError(f"the {method} method takes {takes}, not {name}")
    options = {"nan_policy": nan_policy, "assume_sorted": assume_sorted}
    if method == "kernel":
        options["workers"] = workers
    elif workers != 1:
        raise TypeError(f"workers belongs to the kernel method, not the {method} method")
    return function(x, given[takes], **options)


def leans_right(x, *, nan_policy="propagate"):
    """Whether the sum of cubed deviations from the sample mean is positive.

    A sample holding NaN under ``nan_policy='propagate'`` gives ``None``: the
    answer is unknown, and ``None`` is neither ``True`` nor ``False`` (test it
    with ``is None``; used as a condition it counts as false, so check first
    where that matters). A sample with an infinity gives False (the sum is NaN).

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
    return positive_flag.value == 1


def _yes_no(flag):
    return "unknown" if flag is None else "yes" if flag else "no"


# The summary's line when the estimates disagree; the C example prints the same.
DISAGREEMENT_NOTE = ("the estimates differ by more than the bandwidth: likely more than one mode "
                     "(see the plot: valdor summary --plot OUT.png)")


@dataclass(frozen=True)
class Summary:
    """The one-screen summary of a sample; ``str()`` gives the text, ``as_dict()`` a dict."""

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

    def as_dict(self):
        return dict(self.__dict__)

    @property
    def estimates_disagree(self):
        """Whether the finite mode estimates lie further apart than the kernel bandwidth:
        one mode would put them within about a bandwidth of each other, so the sample
        likely has more than one (the plot shows it)."""
        finite = [m for m in (self.kernel_mode, self.window_mode, self.weighted_mode) if math.isfinite(m)]
        return bool(finite) and max(finite) - min(finite) > self.kernel_bandwidth

    def to_text(self, name=None):
        g = lambda v: format(v, ".10g")  # noqa: E731
        lines = [] if name is None else [f"sample          {name}"]
        lines.append(f"count           {self.count}")
        if self.missing:
            lines.append(f"missing         {self.missing}")
        lines += [
            f"min / max       {g(self.min)} / {g(self.max)}",
            f"quartiles       {g(self.q1)}  {g(self.median)}  {g(self.q3)}",
            f"2.5% / 97.5%    {g(self.q025)} / {g(self.q975)}",
            f"bandwidth rule  {g(self.bandwidth_rule)}",
            f"kernel mode     {g(self.kernel_mode)}   (bandwidth {g(self.kernel_bandwidth)})",
            f"window mode     {g(self.window_mode)}   (half-width {g(self.window_half_width)})",
            f"weighted mode   {g(self.weighted_mode)}   (half-width {g(self.weighted_half_width)})",
            f"leans right     {_yes_no(self.leans_right)}",
        ]
        if self.estimates_disagree:
            lines.append(f"note            {DISAGREEMENT_NOTE}")
        return "\n".join(lines)

    def __str__(self):
        return self.to_text()


def summary(x, *, nan_policy="propagate", workers=1):
    """Quartiles, the 2.5 % and 97.5 % quantiles, the bandwidth rule, the three mode
    estimates with their automatic bandwidth or half-width, and the skewness sign,
    all of a sorted copy of ``x``. ``missing`` counts the NaNs that
    ``nan_policy='omit'`` left out and the masked elements of a masked array;
    ``workers`` is passed to ``kernel_mode``. Under ``nan_policy='propagate'`` a
    sample holding NaN gives NaN estimates and ``leans_right=None``.

    >>> import valdor
    >>> s = valdor.summary([1.0, 2.0, 2.0, 3.0, 9.0])
    >>> s.count, s.median, s.kernel_mode, s.leans_right
    (5, 2.0, 2.0, True)
    """
    full, _ = observed(x)
    arr, holds_nan = split_sample(x, nan_policy)
    arr = np.sort(arr, kind="stable")
    q1, median, q3, q025, q975 = quantile(arr, [0.25, 0.5, 0.75, 0.025, 0.975],
                                          assume_sorted=True).tolist()
    kernel = kernel_mode(arr, assume_sorted=True, workers=workers)
    window = window_mode(arr, assume_sorted=True)
    weighted = weighted_window_mode(arr, assume_sorted=True)
    return Summary(
        count=int(arr.size), missing=int(full.size - arr.size),
        min=math.nan if holds_nan else float(arr[0]),
        max=math.nan if holds_nan else float(arr[-1]),
        q1=q1, median=median, q3=q3, q025=q025, q975=q975,
        bandwidth_rule=bandwidth(arr, assume_sorted=True),
        kernel_mode=kernel.mode, kernel_bandwidth=kernel.bandwidth,
        window_mode=window.mode, window_half_width=window.bandwidth,
        weighted_mode=weighted.mode, weighted_half_width=weighted.bandwidth,
        leans_right=leans_right(arr),
    )
