"""Every mode of the kernel density, not only the highest: the companion library's report."""

import ctypes
import math
from dataclasses import dataclass

import numpy as np

from . import _calls, _degenerate, _overflow, _rules, _weighted
from ._input import address_of, ascending, real_scalar, split_sample, worker_count
from ._library import library

__all__ = ["MIN_PROMINENCE", "ModesResult", "modes"]

# The default share of the highest density by which a peak must rise above the valley
# towards higher ground to be reported (VALDOR_MODES_MIN_PROMINENCE of valdor_extra.h).
# With the library's bandwidth, about half of the common rules of thumb, normal samples
# of 300 to 3000 values show two or three peaks above 0.01 of the highest density (the
# bumps of single values in the tails) and one above 0.1; well separated components of
# a mixture rise far higher.
MIN_PROMINENCE = 0.1

# What a report without a usable bandwidth gives, as its warning says.
NO_MODE = "every density is NaN and there is no mode (one row of NaN)"

COLUMNS = ("location", "density", "prominence", "basin_low", "basin_high", "mass")


@dataclass(frozen=True)
class ModesResult:
    """The modes of the kernel density, left to right, one element of each array per mode.

    ``location`` the sample value of the mode (on a plateau of the highest density, the
    value ``kernel_mode`` picks), ``density`` its kernel density, ``prominence`` how far it
    rises above the higher of the two valleys towards higher ground (the highest mode's is
    its density), ``basin_low`` and ``basin_high`` the first and last sample values of its
    basin (the values between the boundaries, the lowest densities between adjacent
    modes), ``mass`` the share of the finite sample values in the basin; ``bandwidth`` the
    bandwidth used.
    """

    location: np.ndarray
    density: np.ndarray
    prominence: np.ndarray
    basin_low: np.ndarray
    basin_high: np.ndarray
    mass: np.ndarray
    bandwidth: float

    def __len__(self):
        return self.location.size

    def to_frame(self):
        """The report as a pandas DataFrame, one row per mode, with the columns above."""
        import pandas as pd
        return pd.DataFrame({name: getattr(self, name) for name in COLUMNS})


def _nan_result(h):
    return ModesResult(*(np.full(1, math.nan) for _ in COLUMNS), bandwidth=h)


def report(arr, h, min_prominence=MIN_PROMINENCE):
    """The library's report on ``arr`` as given with the bandwidth ``h``, without the checks
    and warnings of ``modes`` (for the summary, whose kernel mode has made them)."""
    return _report(arr, h, min_prominence)


def _report(arr, h, min_prominence):
    """The library's report on ``arr`` as given: sized by a first call, then written."""
    from ._library import extra_library
    entry = extra_library().valdor_modes
    doubles = ctypes.POINTER(ctypes.c_double)
    entry.argtypes = [doubles, ctypes.c_int, ctypes.c_double, ctypes.c_double, ctypes.c_int] + [doubles] * 6
    entry.restype = ctypes.c_int
    capacity = 16
    while True:
        columns = [np.empty(capacity) for _ in COLUMNS]
        count = _calls.call(entry, address_of(arr), arr.size, h, min_prominence, capacity,
                            *(address_of(c) for c in columns))
        if count < 0:
            raise MemoryError("valdor.modes: the library could not allocate its scratch memory")
        if count <= capacity:
            return ModesResult(*(c[:count].copy() for c in columns), bandwidth=h)
        capacity = count


def _weighted_report(values, w, low, high, h, min_prominence):
    """The library's weighted, bounded report on ``values`` as given (``w`` None: weight 1)."""
    entry = _weighted.library().valdor_weighted_modes
    doubles = ctypes.POINTER(ctypes.c_double)
    entry.argtypes = [doubles, doubles, ctypes.c_int, ctypes.c_double, ctypes.c_double, ctypes.c_double,
                      ctypes.c_double, ctypes.c_int] + [doubles] * 6
    entry.restype = ctypes.c_int
    weights = None if w is None else address_of(w)
    capacity = 16
    while True:
        columns = [np.empty(capacity) for _ in COLUMNS]
        count = _calls.call(entry, address_of(values), weights, values.size, h, low, high, min_prominence,
                            capacity, *(address_of(c) for c in columns))
        if count < 0:
            raise MemoryError("valdor.modes: the library could not allocate its scratch memory")
        if count <= capacity:
            return ModesResult(*(c[:count].copy() for c in columns), bandwidth=h)
        capacity = count


WEIGHTS_OVERFLOW = "the weights' total exceeds the largest double (rescale the weights: divide them by a power of 2)"
WEIGHTS_TOO_SMALL = ("bandwidth * total weight underflows to 0, so the densities are NaN "
                     "(rescale the weights)")


def _scale_too_large(weighted, h):
    """The cause of a row of NaN when 1 / (bandwidth * total weight), or n, overflows."""
    total, fix = ("total weight", "a larger bandwidth or larger weights") if weighted else ("n", "a larger bandwidth")
    return f"1 / (bandwidth * {total}) exceeds the largest double for bandwidth {h!r} (give {fix})"


def _weighted_modes(x, rule, h, weights, bounds, min_prominence, nan_policy):
    """``modes`` with weights and/or bounds (valdor_weighted_modes): the checks, the automatic
    bandwidth and the warnings of ``kernel_mode(weights=..., bounds=...)``, on the same array."""
    from . import _warnings
    if weights is not None:
        _weighted.check_rule_takes_weights(rule)
    values, w, low, high, holds_nan = _weighted._prepare(x, weights, bounds, nan_policy)
    if holds_nan:
        return _nan_result(math.nan if h == 0.0 and rule is None else h)
    if rule is not None:
        h = _rules.named_bandwidth(np.sort(values), rule, "modes")
        if not (h > 0.0 and math.isfinite(h)):
            _degenerate.warn_named_rule("modes", rule, h, NO_MODE)
            return _nan_result(h)
    if h == 0.0:
        values, w = _weighted._sorted_pair(values, w)
        h = _weighted.library().valdor_weighted_smoothpar(address_of(values), _weighted._weights_address(w),
                                                          values.size)
        if w is None:
            _overflow.rule_bandwidth("modes", values, h)
        reason = _weighted.undefined_reason(values, w, h)
        if reason == _weighted.WEIGHTED_BANDWIDTH_ZERO:
            _warnings.warn("modes", f"{reason}; give a bandwidth: {NO_MODE}", _degenerate.DegenerateDataWarning,
                           cause=_degenerate.EQUAL_QUARTILES)
            return _nan_result(h)
        if reason == _degenerate.NAN_BANDWIDTH:
            _warn_bandwidth(values, w, h)
            return _nan_result(h)
        if reason is not None:
            _degenerate.warn_kernel("modes", reason, NO_MODE)
            return _nan_result(h)
    result = _weighted_report(values, w, low, high, h, min_prominence)
    if len(result) == 1 and math.isnan(result.location[0]):
        if not (h > 0.0 and math.isfinite(h)):  # an automatic bandwidth of infinite values
            _warn_bandwidth(values, w, h)
        elif w is not None and _weighted.total_overflows(w):
            _warn_weights(True)
        elif w is not None and np.float64(h) * _weighted.weights_total(w) == 0.0:
            _warn_weights(False)
        else:
            _warn_weights(False, _scale_too_large(w is not None, h))
    elif w is None:
        _overflow.kernel_scale("modes", values, h)
    elif _scale_overflows(w, h):
        _overflow._warn("modes", f"the densities overflowed: 1 / (bandwidth * total weight) exceeds the "
                                 f"largest double for bandwidth {h!r}")
    return result


def _scale_overflows(w, h):
    """fl(1 / fl(h * W)), the factor of every density, is infinite (W the weights' total)."""
    with np.errstate(over="ignore", divide="ignore"):
        return math.isinf(float(np.float64(1.0) / (np.float64(h) * _weighted.weights_total(w))))


def _warn_bandwidth(values, w, h):
    """Why the automatic bandwidth ``h`` is not a positive finite number: infinite values, or
    weights whose total overflows (an overflow of the unweighted rule has had its warning)."""
    from . import _warnings
    if _degenerate.warn_infinite("modes", values if w is None else values[w > 0.0]) or w is None:
        return
    if _weighted.total_overflows(w):
        _warn_weights(True)
    else:
        _warnings.warn("modes", f"the automatic bandwidth is {h!r}: {NO_MODE}", _degenerate.DegenerateDataWarning)


def _warn_weights(overflow, cause=None):
    """The report is one row of NaN because of the weights' or the bandwidth's scale."""
    from . import _warnings
    cause = cause or (WEIGHTS_OVERFLOW if overflow else WEIGHTS_TOO_SMALL)
    _warnings.warn("modes", f"{cause}: {NO_MODE}", _degenerate.DegenerateDataWarning, cause=cause)


def _min_prominence(value):
    v = real_scalar(value, "min_prominence")
    if not v >= 0.0:
        raise ValueError(f"min_prominence must be a number >= 0 (0 keeps every peak), not {v!r}")
    return v


def modes(x, bandwidth=None, *, weights=None, bounds=None, min_prominence=MIN_PROMINENCE,
          nan_policy="propagate", workers=1):
    """Every mode of the Gaussian kernel density, with its prominence and its basin.

    The densities are those of ``kernel_density`` at the sample's distinct finite values
    (``-0.0`` and ``0.0`` are one value). A peak is a value denser than the one before it
    and at least as dense as the one after (the leftmost of a plateau); its prominence is
    its density less the higher of the lowest densities on each side on the way to a
    denser value (zero on a side with none: beyond the sample the density falls to zero).
    A mode is a peak of the highest density, or one whose prominence is at least
    ``min_prominence`` times the highest density (0 keeps every peak; the default hides
    the bumps of single values in the tails and keeps the components of a mixture).
    Between adjacent modes the boundary is the lowest density and starts the basin on
    its right. ``kernel_mode`` with the same bandwidth is always one of the locations.

    ``bandwidth=None`` (or 0, or ``'valdor'``) chooses the rule-of-thumb bandwidth on a
    sorted copy, as ``kernel_mode`` does, and the densities are those of that copy; a given
    bandwidth, a positive finite number, is used on ``x`` in the order given; a named rule
    (``'scott'``, ``'silverman'``, ``'nrd0'``, ``'nrd'``) gives its bandwidth as
    ``valdor.bandwidth(x, rule=...)`` does, which is then used as a given one. Infinite
    values count in the densities' 1 / (bandwidth * n) only. A sample holding NaN gives one
    row of NaN under ``nan_policy='propagate'``; so does an automatic bandwidth of 0 (equal
    quartiles, every density NaN) or a named rule's bandwidth of 0, with a
    DegenerateDataWarning that names the cause. The report is one library call
    (interruptible with Ctrl-C); ``workers`` is checked as ``kernel_mode`` checks it and
    does not change the result.

    ``weights``, one finite weight >= 0 per value (a zero weight takes its value out), and
    ``bounds``, a pair ``(low, high)`` with ``None`` for no bound, make the densities those of
    ``kernel_mode(x, bandwidth, weights=..., bounds=...)``: each term weighted, the kernels
    reflected in the finite bounds, and the bounds themselves points of the report (a
    density piled against a bound reports the bound, which then opens or closes its basin);
    ``mass`` is then a basin's share of the weight of the finite values. The automatic
    bandwidth is the weighted rule on a sorted copy, as there, so ``kernel_mode`` with the
    same arguments is one of the locations. A negative, NaN or infinite weight, and a value
    of positive weight outside the bounds, are errors; weights whose total overflows, or so
    small that the densities are NaN, give one row of NaN with a DegenerateDataWarning.
    With every weight 1 and no bounds the report is the unweighted one, to the last bit.

    >>> import valdor
    >>> r = valdor.modes([0.0, 0.1, 0.2, 5.0, 10.0, 10.1, 10.1, 10.2], bandwidth=1.0)
    >>> r.location.tolist(), r.mass.tolist()
    ([0.1, 10.1], [0.375, 0.625])
    """
    worker_count(workers)
    rule, h = _rules.bandwidth_argument(bandwidth)
    mp = _min_prominence(min_prominence)
    if weights is not None or bounds is not None:
        return _weighted_modes(x, rule, h, weights, bounds, mp, nan_policy)
    arr, holds_nan = split_sample(x, nan_policy)
    if holds_nan:
        return _nan_result(math.nan if h == 0.0 else h)
    if rule is not None:
        h = _rules.named_bandwidth(ascending(arr, False), rule, "modes")
        if not (h > 0.0 and math.isfinite(h)):
            _degenerate.warn_named_rule("modes", rule, h, NO_MODE)
            return _nan_result(h)
    _degenerate.warn_infinite("modes", arr)
    if h == 0.0:
        arr = ascending(arr, False)
        h = library().smoothPar(address_of(arr), arr.size)
        _overflow.rule_bandwidth("modes", arr, h)
        reason = _degenerate.kernel_bandwidth_reason(arr, h)
        if reason is not None:
            _degenerate.warn_kernel("modes", reason, NO_MODE)
            return _nan_result(h)
    result = _report(arr, h, mp)
    _overflow.kernel_scale("modes", arr, h)
    return result
