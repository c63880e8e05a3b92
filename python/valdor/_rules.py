"""Named bandwidth rules: the library's own and four that users know, by name.

``kernel_mode(x, bandwidth="scott")`` is ``kernel_mode(x, bandwidth=bandwidth(x, rule="scott"))``:
the rule's bandwidth is computed here and passed to the library as a given bandwidth. Every rule
but the library's is computed from the sample in ascending order (a sorted copy unless the caller
promises that order), in this order of double operations, so that the result does not depend on
the order of the values and R's package gives the same bits (r/R/rules.R):

- ``mean`` = (((0 + x[0]) + x[1]) + ... + x[n-1]) / n, the values in ascending order;
- ``sd`` = sqrt(s / (n - 1)), s = ((0 + d[0] * d[0]) + d[1] * d[1]) + ..., d[i] = x[i] - mean;
- the type 7 quartiles as R's ``quantile`` forms them: index = 1 + (n - 1) * p, lo = floor(index),
  hi = ceil(index); q = x[lo] (1-based), and where index > lo and x[hi] != x[lo],
  q = (1 - h) * x[lo] + h * x[hi] with h = index - lo; ``iqr`` = q(0.75) - q(0.25);
- ``scott``: pow(n, -0.2) * sd, scipy.stats.gaussian_kde's ``scotts_factor`` n ** (-1 / (d + 4))
  for d = 1 times the standard deviation it scales the kernel by;
- ``silverman``: pow(n * 3.0 / 4.0, -0.2) * sd, gaussian_kde's ``silverman_factor``
  (n * (d + 2) / 4) ** (-1 / (d + 4)) times the standard deviation;
- ``nrd0``: (0.9 * lo) * pow(n, -0.2), lo = min(sd, iqr / 1.34), or sd where that is 0, or
  |x[0]| where that is 0 too, or 1 (R's ``bw.nrd0``, which never gives 0);
- ``nrd``: (1.06 * min(sd, iqr / 1.34)) * pow(n, -0.2) (R's ``bw.nrd``).

scipy and R form the standard deviation in their own order (R in long double), so their values
agree with these to rounding, a few units in the last place, not always to the bit. Every named
rule needs at least two values and finite ones (R's rules stop there too).
"""

import math

import numpy as np

from . import _input

LIBRARY_RULE = "valdor"
RULES = (LIBRARY_RULE, "scott", "silverman", "nrd0", "nrd")


def bandwidth_argument(value):
    """(rule, h): a named rule and 0.0, or None and the bandwidth given (0.0: the library's
    rule)."""
    if isinstance(value, str):
        if value not in RULES:
            raise ValueError(f"bandwidth must be a positive finite number, None or 0 (the "
                             f"automatic choice), or a rule: one of "
                             f"{', '.join(map(repr, RULES))}, not {value!r}")
        return (None, 0.0) if value == LIBRARY_RULE else (value, 0.0)
    return None, _input.automatic(value, "bandwidth")


def check_rule(rule, name="rule"):
    if not isinstance(rule, str) or rule not in RULES:
        raise ValueError(f"{name} must be one of {', '.join(map(repr, RULES))}, not {rule!r}")
    return rule


def _sequential_sum(values):
    """((0 + v[0]) + v[1]) + ...: np.add.accumulate adds strictly left to right. It starts from
    v[0] rather than +0.0, which changes at most the sign of a zero total; a mean of -0.0 or
    +0.0 gives the same deviations' squares, so the rules' results are the same."""
    if values.size == 0:
        return 0.0
    return float(np.add.accumulate(values)[-1])


def standard_deviation(ascending):
    """The standard deviation (divisor n - 1) of an ascending sample, in the module's order."""
    n = ascending.size
    with np.errstate(over="ignore", invalid="ignore"):
        mean = _sequential_sum(ascending) / n
        deviations = ascending - mean
        squares = _sequential_sum(deviations * deviations)
    return math.sqrt(squares / (n - 1))


def type7_quantile(ascending, p):
    """The type 7 quantile of an ascending sample, as R's ``quantile`` forms it."""
    n = ascending.size
    index = 1.0 + float(n - 1) * p
    lo, hi = math.floor(index), math.ceil(index)
    q = float(ascending[lo - 1])
    upper = float(ascending[hi - 1])
    if index > lo and upper != q:
        h = index - lo
        q = (1.0 - h) * q + h * upper
    return q


def quartile_range(ascending):
    return type7_quantile(ascending, 0.75) - type7_quantile(ascending, 0.25)


def named_bandwidth(ascending, rule, function):
    """The bandwidth of a named rule other than the library's, of an ascending sample of
    finite values. Fewer than two values or an infinite one raise ValueError naming
    ``function``'s argument."""
    n = ascending.size
    if n < 2:
        raise ValueError(f"bandwidth={rule!r} needs at least 2 values, and x has {n}")
    if not _input.all_finite(ascending):
        count = int(np.isinf(ascending).sum())
        raise ValueError(f"bandwidth={rule!r} needs finite values, and x holds {count} infinite "
                         f"value{'s' if count != 1 else ''}: leave them out "
                         "(x[np.isfinite(x)])")
    sd = standard_deviation(ascending)
    if rule == "scott":
        return math.pow(float(n), -0.2) * sd
    if rule == "silverman":
        return math.pow(float(n) * 3.0 / 4.0, -0.2) * sd
    spread = min(sd, quartile_range(ascending) / 1.34)
    if rule == "nrd":
        return 1.06 * spread * math.pow(float(n), -0.2)
    assert rule == "nrd0"
    if not spread:
        spread = sd or abs(float(ascending[0])) or 1.0
    return 0.9 * spread * math.pow(float(n), -0.2)
