"""Warnings for results that overflowed.

The library follows IEEE arithmetic in the order its formulas give, and its callers rely on
those bits, so a sample whose values or differences exceed the double range gets inf or NaN
where a smaller one gets a number. The public functions return those results unchanged and
call the checks below, which warn (``RuntimeWarning``) when a sample of finite values gave
a non-finite result, or a sample holding an infinity gave a NaN quantile. Each check sees
only the sample and the result, so it costs at most one pass over the sample. The counterpart
in R is r/R/overflow.R, with the same conditions and messages.
"""

import math
import sys

import numpy as np

from . import _warnings
from ._input import all_finite

LARGEST = sys.float_info.max

_ADVICE = ("; the result is what IEEE arithmetic gives in the library's order of operations. "
           "Rescale the sample (dividing it by a power of 2 is exact) to get a finite estimate")


def _warn(function, what):
    _warnings.warn(function, f"{what}{_ADVICE}")


def quantiles(arr, result):
    """``arr`` holds no NaN here (a NaN sample gives NaN quantiles before any call)."""
    if all_finite(arr):
        if not all_finite(result):
            _warn("quantile", "the interpolation between two order statistics overflowed "
                              "(their difference exceeds the largest double)")
    elif np.isnan(result).any():
        _warn("quantile", "an interpolation met an infinite value and gave NaN (inf - inf: "
                          "prob 0 or 1 at an infinite end, or between -inf and +inf)")


def rule_bandwidth(function, arr, h):
    if not math.isfinite(h) and all_finite(arr):
        _warn(function, f"the rule-of-thumb bandwidth overflowed to {h!r}: the standard "
                        "deviation or the quartile range exceeds the largest double")


def kernel_scale(function, arr, h):
    """Each density is 1 / (h * n) times a sum that holds the centre's own term, a positive
    number; when that factor is inf every density is inf, the densities tie, and the kernel
    mode is the first value."""
    if math.isfinite(h) and h > 0.0 and math.isinf(1.0 / (h * arr.size)) and all_finite(arr):
        _warn(function, f"the densities overflowed: 1 / (bandwidth * n) exceeds the largest "
                        f"double for bandwidth {h!r}")


def _weighted_cannot_overflow(arr):
    """True when no step of the weighted window mean can leave the double range.

    Proof. Let M = max |v| (finite) and n the count. Every member v and centre c differ by
    at most 2M; rounding is monotone, so each computed squared distance is at most
    fl(4 M^2), and the scatter S, a sum of at most n of them from 0, at most
    n fl(4 M^2) (1 + n u) with u = 2^-53, which is below 2 n fl(4 M^2) for every 32-bit n.
    S includes each member's own distance, so d / S lies in [0, 1] and every weight in
    [0, 1]; the weight sum is at most 2n and the weighted sum at most 2 n M in magnitude.
    The centre is a member with weight exactly 1, so the final division cannot grow the
    weighted sum. Hence n fl(4 M^2) <= LARGEST / 2 and n M <= LARGEST / 2 keep every
    intermediate finite, and a NaN mode is then the estimate of a window whose members all
    equal its centre (S = 0), not an overflow. The products below are formed in double;
    fl(4 M^2) itself overflowing gives inf, which fails the test, as it must.
    """
    m = float(np.max(np.abs(arr)))
    n = float(arr.size)
    return n * (4.0 * m * m) <= LARGEST / 2.0 and n * m <= LARGEST / 2.0


def window(function, arr, result, weighted):
    if not all_finite(arr):
        return
    half_width = result[1]
    if not math.isfinite(half_width):
        _warn(function, f"the automatic half-width overflowed to {half_width!r}: the range "
                        "between the 2.5 % and 97.5 % quantiles exceeds the largest double")
    elif not math.isfinite(result.mode) and not (weighted and _weighted_cannot_overflow(arr)):
        what = "weighted mean" if weighted else "mean"
        _warn(function, f"the {what} of the fullest window overflowed (a sum or squared "
                        "distance exceeds the largest double)")


def _cubed_deviation_total(arr):
    """The library's sum of cubed deviations (src/stats/skewness.cpp), in its order: the mean
    as a left-to-right sum divided by n (np.add.accumulate is that sum, from the first value
    rather than +0.0, which changes at most the sign of a zero), then pow(v - mean, 3) summed
    from 0."""
    with np.errstate(over="ignore", invalid="ignore"):
        mean = float(np.add.accumulate(arr)[-1]) / arr.size
    total = 0.0
    for v in arr.tolist():
        total = total + _cube(v - mean)
    return total


def _cube(d):
    """pow(d, 3) as C gives it: math.pow calls the same function but raises OverflowError
    where C returns an infinity of the sign of d."""
    try:
        return math.pow(d, 3.0)
    except OverflowError:
        return math.copysign(math.inf, d)


def _cubes_cannot_overflow(arr):
    """With M = max |v|: the sum is at most n M, the mean at most M (1 + n u), each deviation
    below 2.01 M, each cube below 8.2 M^3 and the total below 8.3 n M^3 (u = 2^-53, n a
    32-bit count); n (2M)^3 <= LARGEST / 4 keeps all of them finite."""
    m = float(np.max(np.abs(arr)))
    return float(arr.size) * (8.0 * m * m * m) <= LARGEST / 4.0


def skewness(arr):
    """Only a sample whose scale allows an overflow pays for the exact total (a Python loop)."""
    if not all_finite(arr) or _cubes_cannot_overflow(arr):
        return
    total = _cubed_deviation_total(arr)
    if not math.isfinite(total):
        _warn("leans_right", f"the sum of cubed deviations from the mean overflowed to "
                             f"{total!r}, so the answer is not the sign of the true sum")


def densities(arr, h, dens):
    if all_finite(arr) and not all_finite(dens):
        _warn("kernel_density", f"a density overflowed: 1 / (bandwidth * n) exceeds the largest "
                                f"double for bandwidth {h!r}")
