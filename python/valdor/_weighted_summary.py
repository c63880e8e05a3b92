"""The summary of a weighted or bounded sample: ``valdor.summary(x, weights=..., bounds=...)``.

Each estimate that has a weighted (or bounded) form takes the weights and bounds: the library's
bandwidth rule (its weighted form), the kernel mode (weighted, and bounded: the reflection
estimate), and the two window modes (weighted; they take no bounds, being means of values
that lie inside them). The count, the extremes and the reasons of undefined estimates are
those of the values of positive weight. What has no weighted form here is not computed, and
``Summary.unavailable`` says why, never an unweighted number in its place: with weights the
quantiles and the skewness sign. The list of every mode takes the weights and bounds too, but
on a flat sample (evenly spaced values) its weighted report sums a full density at every
value, so above ``REPORT_LIMIT`` values of
positive weight the summary leaves it to ``valdor modes`` (said in ``Summary.unavailable``).
"""

import math

import numpy as np

from . import _degenerate, _rules, _warnings, _weighted
from ._input import observed

# Why an estimate is not computed, as the summary's text prints it after "not computed".
NO_WEIGHTED_QUANTILES = "weighted quantiles are not offered"
NO_WEIGHTED_SKEWNESS = "a weighted skewness sign is not offered"
# On a flat sample (evenly spaced values) no bound tells the weighted report's densities apart:
# it sums a full density at each value, a cost that grows with the square of the count, some
# 3 s at this many values on one core.
REPORT_LIMIT = 30_000
LONG_WEIGHTED_REPORT = (f"with weights or bounds the report of every mode sums a full density at each "
                        f"value of a flat sample; above {REPORT_LIMIT:,} values run valdor modes --weights/--bounds")

# The warning's cause when the weights' sums leave the double range, and the reason the
# summary gives then, instead of the NaN or the window it shows up as.
WEIGHTS_OVERFLOW_CAUSE = "weights overflow"
WEIGHTS_OVERFLOW = "the weights' sums overflow the double range; rescale the weights"
OVERFLOW_SHOWS_AS = (_degenerate.NAN_BANDWIDTH, _degenerate.EQUAL_MEMBERS, _degenerate.OVERFLOWED)

QUANTILE_KEYS = ("q1", "median", "q3", "q025", "q975")
QUANTILE_PROBABILITIES = (0.25, 0.5, 0.75, 0.025, 0.975)


def _unavailable(weighted, modes_listed):
    found = dict.fromkeys(QUANTILE_KEYS, NO_WEIGHTED_QUANTILES) if weighted else {}
    if weighted:
        found["leans_right"] = NO_WEIGHTED_SKEWNESS
    if not modes_listed:
        found["modes"] = LONG_WEIGHTED_REPORT
    return found


def _listed_modes(values, w, low, high, kernel, reasons, holds_nan, positive):
    """The weighted, bounded report's locations on the summary's array, as the unweighted summary
    lists them; None when the sample is too large for the report here."""
    from . import _modes
    if positive > REPORT_LIMIT:
        return None
    if holds_nan or "kernel_mode" in reasons or not positive:
        return ()
    locations = _modes._weighted_report(values, w, low, high, kernel.bandwidth, _modes.MIN_PROMINENCE).location
    return tuple(locations.tolist()) if np.isfinite(locations).all() else ()


def _public_bounds(bounds):
    """(low, high) with None for no bound, as the caller writes them; None without bounds."""
    if bounds is None:
        return None
    low, high = _weighted.check_bounds(bounds)
    return (None if low == -math.inf else low, None if high == math.inf else high)


def summary(x, *, bandwidth, nan_policy, workers, weights, bounds):
    """``valdor.summary`` with ``weights`` or ``bounds`` (see the module's text)."""
    from . import _api

    rule, given = _rules.bandwidth_argument(bandwidth)
    if weights is not None:
        _weighted.check_rule_takes_weights(rule)
    full, _ = observed(x)
    values, w, low, high, holds_nan = _weighted._prepare(x, weights, bounds, nan_policy)
    values, w = _weighted._sorted_pair(values, w)
    taking_part = values if w is None else values[w > 0.0]
    with _warnings.collected() as found:
        if w is None:
            quantiles = _api.quantile(values, list(QUANTILE_PROBABILITIES), assume_sorted=True).tolist()
            right = _api.leans_right(values)
        else:
            quantiles, right = [math.nan] * len(QUANTILE_KEYS), None
        kernel = _api.kernel_mode(values, bandwidth, weights=w, bounds=bounds, assume_sorted=True,
                                  workers=workers)
        window = _api.window_mode(values, weights=w, assume_sorted=True)
        weighted = _api.weighted_window_mode(values, weights=w, assume_sorted=True)
        rule_of_thumb = _api.bandwidth(values, weights=w, assume_sorted=True)
    kernel_automatic = rule is None and given == 0.0
    if not kernel_automatic:  # the rule's 0 is on its line; the kernel mode does not use it
        found.pop(_api._degenerate.EQUAL_QUARTILES, None)
    weights_overflow = WEIGHTS_OVERFLOW_CAUSE in found
    _warnings.issue(found)
    kernel_rule = rule or (_rules.LIBRARY_RULE if kernel_automatic else "given")
    reasons = _api._undefined(values, holds_nan, kernel, kernel_rule, window, weighted, True, weights=w)
    if weights_overflow:  # the cause of a NaN bandwidth, width or mean of finite values
        reasons.update((key, WEIGHTS_OVERFLOW) for key, reason in reasons.items()
                       if reason in OVERFLOW_SHOWS_AS)
    modes = _listed_modes(values, w, low, high, kernel, reasons, holds_nan, int(taking_part.size))
    return _api.estimates_summary(
        taking_part, int(full.size - values.size), holds_nan, quantiles=quantiles,
        bandwidth_rule=rule_of_thumb, kernel=kernel, window=window, weighted_window=weighted,
        leans_right=right, reasons=reasons, kernel_rule=kernel_rule,
        modes=() if modes is None else modes,
        weighted=w is not None,
        bounds=_public_bounds(bounds),
        zero_weight=int(values.size - taking_part.size),
        unavailable=_unavailable(w is not None, modes is not None),
    )
