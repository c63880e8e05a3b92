"""Results that the data make meaningless, and the warnings that come with them.

The library defines an answer for every sample, and its callers through the C entries keep it.
Some of those answers are not estimates of anything: with equal quartiles the automatic
bandwidth is 0, every density is NaN and ``kernestim`` gives the first value; below 39 values
the 2.5 % and 97.5 % quantiles of the automatic width fall outside the sample and are clamped
to its ends, so the width is not the rule's; an infinite value turns means, deviations and
quantiles into infinities or NaN. The public functions give NaN for the first two (the
bandwidth or half-width the library wrote stays in the result) and keep the library's answer
for the third, and every one comes with a ``DegenerateDataWarning`` that names the cause and
what to do. The counterpart in R is r/R/degenerate.R, with the same conditions and messages.
"""

import math

import numpy as np

from . import _warnings
from ._input import address_of, all_finite
from ._library import library
from ._warnings import DegenerateDataWarning

# The automatic width takes the 0.025 and 0.975 quantiles, at positions 0.025 * (n + 1) and
# 0.975 * (n + 1); both lie inside the sample, 1 <= position <= n, from n = 39 on.
AUTOMATIC_WIDTH_COUNT = 39

EQUAL_QUARTILES = "the automatic bandwidth is 0 because the quartiles are equal"
UNDERFLOWED = "the automatic bandwidth underflowed to 0 (the quartile range is nearly 0)"
NAN_BANDWIDTH = "the automatic bandwidth is NaN"
TOO_FEW = f"the automatic width needs at least {AUTOMATIC_WIDTH_COUNT} values"
# With weights the 39 are values of positive weight: a value of weight 0 takes no part.
TOO_FEW_WEIGHTED = f"{TOO_FEW} of positive weight"
INFINITE = "the sample holds infinite values"
HOLDS_NAN = "the sample holds NaN"
EQUAL_MEMBERS = "the fullest window's members all equal its centre"
OVERFLOWED = "an overflow"
NAMED_RULES = "such as 'nrd0' or 'scott'"


def _plural(count, word):
    return f"{count} {word}" if count == 1 else f"{count} {word}s"


def kernel_bandwidth_reason(ascending, h):
    """Why an automatic bandwidth ``h`` of ``ascending`` gives no kernel mode, or None."""
    if h == 0.0:
        return EQUAL_QUARTILES if _quartiles_equal(ascending) else UNDERFLOWED
    if math.isnan(h):
        return NAN_BANDWIDTH
    return None


def _quartiles_equal(ascending):
    lib, pointer, count = library(), address_of(ascending), ascending.size
    return lib.quantile(pointer, count, 0.25) == lib.quantile(pointer, count, 0.75)


KERNEL_MODE_UNDEFINED = "the kernel mode is undefined (NaN)"


def warn_kernel(function, reason, outcome=KERNEL_MODE_UNDEFINED):
    """The kernel mode (or what ``outcome`` names) is NaN for ``reason``."""
    if reason == EQUAL_QUARTILES:
        _warnings.warn(function, f"{EQUAL_QUARTILES}; give a bandwidth or a named rule "
                                 f"({NAMED_RULES}): {outcome}",
                       DegenerateDataWarning, cause=EQUAL_QUARTILES)
    elif reason == UNDERFLOWED:
        _warnings.warn(function, f"{UNDERFLOWED}; give a bandwidth or a named rule "
                                 f"({NAMED_RULES}), or rescale the sample: {outcome}",
                       DegenerateDataWarning, cause=UNDERFLOWED)


def warn_named_rule(function, rule, h, outcome=KERNEL_MODE_UNDEFINED):
    """A named rule gave a bandwidth that is not a positive finite number (0 for a sample of
    equal values under 'scott', 'silverman' or 'nrd'; an overflow)."""
    spread = "standard deviation or quartile range" if rule == "nrd" else "standard deviation"
    what = (f"the sample's {spread} is 0" if h == 0.0 else
            "the standard deviation or the quartile range exceeds the largest double")
    _warnings.warn(function, f"the bandwidth of the rule {rule!r} is {h!r} because {what}; give a "
                             f"bandwidth or another rule ('nrd0' is never 0): {outcome}",
                   DegenerateDataWarning, cause=f"rule {rule}")
    # A NaN bandwidth comes from infinite values or an overflow, each with its own warning.


def warn_rule_zero(function, h):
    """The library's rule gave a bandwidth of 0, which no density can use."""
    if h == 0.0:
        _warnings.warn(function, "the rule-of-thumb bandwidth is 0 because the quartiles are equal "
                                 "(or their range underflows); no kernel density has bandwidth 0: "
                                 "give a bandwidth or a named rule", DegenerateDataWarning,
                       cause=EQUAL_QUARTILES)


def too_few_for_width(count):
    return count < AUTOMATIC_WIDTH_COUNT


def warn_too_few(function, count, weighted=False):
    """Fewer than 39 values (of positive weight, with ``weighted``) for the automatic width."""
    reason, has = (TOO_FEW_WEIGHTED, f"{count} of positive weight") if weighted else (TOO_FEW, count)
    _warnings.warn(function, f"{reason} (its 2.5 % and 97.5 % quantiles lie inside the sample "
                             f"only from {AUTOMATIC_WIDTH_COUNT} values on), and the sample has "
                             f"{has}; give a width: the mode is undefined (NaN)",
                   DegenerateDataWarning, cause=TOO_FEW)


def warn_infinite(function, arr):
    """An infinite value in the sample: the library's answer stands, with a warning."""
    if all_finite(arr):
        return False
    count = int(np.isinf(arr).sum())
    _warnings.warn(function, f"the sample holds {_plural(count, 'infinite value')}, so its mean, "
                             "deviations and some quantiles are infinite or NaN and the result is "
                             "what IEEE arithmetic makes of them; leave infinite values out "
                             "(x[np.isfinite(x)]) for an estimate of the finite ones",
                   DegenerateDataWarning, cause=INFINITE)
    return True
