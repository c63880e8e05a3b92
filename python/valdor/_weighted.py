"""Weights and bounded support for the kernel functions, over the companion library.

A weight is a finite number >= 0, one per value; a zero weight takes its value out
(its term is not formed and it is no candidate for the mode). ``bounds`` is a pair
``(low, high)``, either ``None`` for no bound: the density is then the reflection
estimate, each value's kernel plus its mirror images in the finite bounds, and the
mode is searched over the values and the bounds themselves, so that it is never
outside them. With every weight 1 and no bounds each result is the unweighted
function's, to the last bit; bounds far beyond the sample give the unbounded bits.
The order of operations is that of include/valdor_extra.h.
"""

import ctypes
import math

import numpy as np

from . import _calls, _degenerate, _rules, _warnings
from ._input import (_real_objects, address_of, all_finite, automatic, check_nan_policy, positive, real_scalar,
                     split_sample)
from ._library import extra_library

_D = ctypes.POINTER(ctypes.c_double)
_I = ctypes.POINTER(ctypes.c_int)
_declared = set()


def library():
    """The companion library with the weighted entries' prototypes."""
    lib = extra_library()
    if id(lib) not in _declared:
        lib.valdor_weighted_kernel.argtypes = [_D, _D, ctypes.c_int, ctypes.c_double, ctypes.c_int]
        lib.valdor_weighted_kernel.restype = ctypes.c_double
        lib.valdor_bounded_kernel.argtypes = [_D, _D, ctypes.c_int, ctypes.c_double, ctypes.c_double,
                                              ctypes.c_double, ctypes.c_double]
        lib.valdor_bounded_kernel.restype = ctypes.c_double
        lib.valdor_weighted_smoothpar.argtypes = [_D, _D, ctypes.c_int]
        lib.valdor_weighted_smoothpar.restype = ctypes.c_double
        lib.valdor_weighted_kernestim.argtypes = [_D, _D, _I, ctypes.c_double, ctypes.c_double, _D, _D]
        lib.valdor_weighted_kernestim.restype = None
        for name in ("valdor_weighted_histestim", "valdor_weighted_distestim"):
            getattr(lib, name).argtypes = [_D, _D, _I, _D, _D]
            getattr(lib, name).restype = None
        _declared.add(id(lib))
    return lib


def check_bounds(bounds, name="bounds"):
    """(low, high) as doubles, -inf and +inf for no bound; None for no bounds at all."""
    if bounds is None:
        return -math.inf, math.inf
    try:
        low, high = bounds
    except (TypeError, ValueError):
        raise TypeError(f"{name} must be a pair (low, high), either None for no bound, "
                        f"not {bounds!r}") from None
    low = -math.inf if low is None else real_scalar(low, f"{name}[0]")
    high = math.inf if high is None else real_scalar(high, f"{name}[1]")
    if math.isnan(low) or math.isnan(high):
        raise ValueError(f"{name} must not be NaN (None means no bound): {bounds!r}")
    if low > high or low == math.inf or high == -math.inf:
        raise ValueError(f"{name} must have low <= high, not {bounds!r}")
    return low, high


def check_weights(weights, count, name="weights"):
    """The weights as a float64 array of ``count`` finite numbers >= 0."""
    if isinstance(weights, (str, bytes)):
        raise TypeError(f"{name} must be an array of numbers, not {weights!r}")
    try:
        raw = np.asarray(weights)
        kind = raw.dtype.kind
        refused = {"b": "booleans", "c": "complex numbers", "U": "strings", "S": "strings"}.get(kind)
        if refused:  # numpy would read "2" as 2.0 and True as 1.0, as x never is
            raise TypeError(f"{name} must hold real numbers, not {refused}")
        w = _real_objects(raw.ravel(), name) if kind == "O" else np.array(raw, dtype=np.float64).ravel()
    except ValueError as error:
        raise TypeError(f"{name} must be an array of real numbers ({error})") from None
    if w.size != count:
        raise ValueError(f"{name} has {w.size} elements for {count} values")
    bad = ~(np.isfinite(w) & (w >= 0.0))
    if bad.any():
        i = int(np.flatnonzero(bad)[0])
        what = "NaN" if math.isnan(w[i]) else "infinite" if math.isinf(w[i]) else "negative"
        raise ValueError(f"{name} must be finite and >= 0; element {i} is {what} ({w[i]!r})")
    if not (w > 0.0).any():
        raise ValueError(f"{name} are all zero: no value takes part")
    return np.ascontiguousarray(w)


def check_rule_takes_weights(rule):
    """Only the library's rule has a weighted form; the named rules are the unweighted ones."""
    if weights_refused_by(rule):
        raise ValueError(f"the bandwidth rule {rule!r} takes no weights: give weights with the "
                         f"library's rule ({_rules.LIBRARY_RULE!r}, or None) or a bandwidth")


def weights_refused_by(rule):
    return rule is not None and rule != _rules.LIBRARY_RULE


def _prepare(x, weights, bounds, nan_policy):
    """(values, weights or None, low, high, holds_nan) after the checks and ``nan_policy``:
    NaN values are left out with their weights under 'omit'."""
    check_nan_policy(nan_policy)
    low, high = check_bounds(bounds)
    full, holds_nan = split_sample(x, "propagate")
    w = None if weights is None else check_weights(weights, full.size)
    if holds_nan:
        missing = np.isnan(full)
        if nan_policy == "raise":
            raise ValueError(f"x holds {int(missing.sum())} NaN (nan_policy='raise')")
        if nan_policy == "omit":
            full = full[~missing]
            w = None if w is None else w[~missing]
            if full.size == 0:
                raise ValueError("x has no values left: every element is NaN")
            if not (w is None or (w > 0.0).any()):
                raise ValueError("weights are all zero once NaN is omitted: no value takes part")
            holds_nan = False
        elif w is not None and not (w[missing] > 0.0).any():
            holds_nan = False  # every NaN has weight zero: it takes no part
    taking_part = np.ones(full.size, dtype=bool) if w is None else w > 0.0
    outside = taking_part & ((full < low) | (full > high))
    if outside.any():
        i = int(np.flatnonzero(outside)[0])
        raise ValueError(f"x[{i}] = {full[i]!r} lies outside the bounds ({low!r}, {high!r})")
    return np.ascontiguousarray(full), w, low, high, holds_nan


def _sorted_pair(values, w):
    """A stable sort of the values with their weights: the weighted rule needs it."""
    order = np.argsort(values, kind="stable")
    return np.ascontiguousarray(values[order]), None if w is None else np.ascontiguousarray(w[order])


def _weights_address(w):
    return None if w is None else address_of(w)


def weights_total(w):
    """The weights' total W, summed left to right as every weighted entry sums it (infinite when
    the sum leaves the double range)."""
    with np.errstate(over="ignore", invalid="ignore"):
        return np.float64(_rules._sequential_sum(w))


def total_overflows(w):
    """The weights' total W is not finite."""
    return not math.isfinite(weights_total(w))


def warn_weights_overflow(function, values, w, automatic_width=None):
    """Weights whose sums leave the double range: their total (the W of every weighted entry,
    summed in index order), or the weighted moments of an
    automatic bandwidth or width, which is then not finite though every value taking part is.
    The result stands (it is what IEEE arithmetic gives), with a warning naming the cause."""
    if w is None:
        return
    width_overflows = automatic_width is not None and not math.isfinite(automatic_width) and \
        all_finite(values[w > 0.0])
    if total_overflows(w) or width_overflows:
        _warnings.warn(function, "the weights' sums overflow the double range (their total, or the "
                                 "weighted moments of the automatic bandwidth or width), so the "
                                 "result is what IEEE arithmetic makes of them; rescale the weights "
                                 "(divide them by a power of 2)", RuntimeWarning, cause="weights overflow")


def warn_scale_overflow(function, values, w, h, what="the densities overflowed"):
    """Every weighted or bounded density is fl(1 / fl(h * W)) times its sum (W the weights'
    total in index order, or n without weights): when that factor is inf, though the bandwidth
    and every value taking part are finite, the densities are inf or NaN and the mode is the
    first candidate, so the result comes with a warning naming the cause."""
    from . import _overflow
    if not (math.isfinite(h) and h > 0.0) or not all_finite(values if w is None else values[w > 0.0]):
        return
    with np.errstate(over="ignore", divide="ignore"):
        total = np.float64(values.size) if w is None else np.cumsum(w)[-1]
        factor = float(np.float64(1.0) / (np.float64(h) * total))
    if math.isinf(factor):
        _overflow._warn(function, f"{what}: 1 / (bandwidth * {'n' if w is None else 'total weight'}) "
                                  f"exceeds the largest double for bandwidth {h!r}")


def bandwidth(x, *, weights=None, nan_policy="propagate"):
    """The weighted rule-of-thumb bandwidth (effective count, weighted sd and quartiles)."""
    values, w, _, _, holds_nan = _prepare(x, weights, None, nan_policy)
    if holds_nan:
        return math.nan
    values, w = _sorted_pair(values, w)
    h = library().valdor_weighted_smoothpar(address_of(values), _weights_address(w), values.size)
    warn_weights_overflow("bandwidth", values, w, h)
    return h


WEIGHTED_BANDWIDTH_ZERO = ("the automatic bandwidth is 0 because the weighted quartiles are equal "
                           "(or their range underflows)")


def undefined_reason(values, w, h):
    """Why the automatic bandwidth ``h`` of the ascending ``values`` gives no mode, or None."""
    if w is None:
        return _degenerate.kernel_bandwidth_reason(values, h)
    if h == 0.0:
        return WEIGHTED_BANDWIDTH_ZERO
    return _degenerate.NAN_BANDWIDTH if math.isnan(h) else None


def _warn_undefined(function, reason):
    if reason == WEIGHTED_BANDWIDTH_ZERO:
        _warnings.warn(function, f"{reason}; give a bandwidth: the kernel mode is undefined (NaN)",
                       _degenerate.DegenerateDataWarning, cause=_degenerate.EQUAL_QUARTILES)
    else:
        _degenerate.warn_kernel(function, reason)


def kernel_mode(x, bandwidth=None, *, rule=None, weights=None, bounds=None, nan_policy="propagate",
                assume_sorted=False, function="kernel_mode"):
    """(mode, bandwidth) of the weighted, bounded kernel estimate; see the module's text.
    ``rule``, a named rule other than the library's, is the unweighted rule's bandwidth of a
    sorted copy, used as a given one (it refuses weights). Where the automatic bandwidth is 0
    or NaN the mode is NaN, with a ``DegenerateDataWarning``."""
    if weights is not None:
        check_rule_takes_weights(rule)
    h = automatic(bandwidth, "bandwidth")
    values, w, low, high, holds_nan = _prepare(x, weights, bounds, nan_policy)
    if holds_nan:
        return math.nan, (math.nan if h == 0.0 and rule is None else h)
    if rule is not None:
        h = _rules.named_bandwidth(np.sort(values), rule, function)
        if not (h > 0.0 and math.isfinite(h)):
            _degenerate.warn_named_rule(function, rule, h)
            return math.nan, h
    automatic_choice = h == 0.0
    if automatic_choice and not assume_sorted:
        values, w = _sorted_pair(values, w)
    count = ctypes.c_int(values.size)
    chosen, mode = ctypes.c_double(h), ctypes.c_double(math.nan)
    # A call of hours on a flat sample: made where Ctrl-C still stops the caller (valdor._calls).
    _calls.call(library().valdor_weighted_kernestim, address_of(values), _weights_address(w),
                ctypes.byref(count), low, high, ctypes.byref(chosen), ctypes.byref(mode))
    _degenerate.warn_infinite(function, values if w is None else values[w > 0.0])
    warn_weights_overflow(function, values, w, chosen.value if automatic_choice else None)
    warn_scale_overflow(function, values, w, chosen.value)
    if automatic_choice:
        reason = undefined_reason(values, w, chosen.value)
        if reason is not None:
            _warn_undefined(function, reason)
            return math.nan, chosen.value
    return mode.value, chosen.value


def _density_bandwidth(bandwidth, full, w):
    """A named rule's bandwidth of the values that take part."""
    if w is not None:
        check_rule_takes_weights(bandwidth)
    taking_part = ~np.isnan(full) if w is None else ~np.isnan(full) & (w > 0.0)
    values = full[taking_part]
    if bandwidth == _rules.LIBRARY_RULE:
        values, wk = _sorted_pair(values, None if w is None else w[taking_part])
        h = library().valdor_weighted_smoothpar(address_of(values), _weights_address(wk), values.size)
    else:
        h = _rules.named_bandwidth(np.sort(values), bandwidth, "kernel_density")
    if not (h > 0.0 and math.isfinite(h)):
        raise ValueError(f"bandwidth={bandwidth!r} gives {h!r} for this sample, and a density "
                         "needs a positive finite bandwidth: give one")
    return h


WINDOW_ENTRIES = {"window_mode": "valdor_weighted_histestim",
                  "weighted_window_mode": "valdor_weighted_distestim"}


def window_mode(function, x, width=None, *, weights, nan_policy="propagate", assume_sorted=False):
    """(mode, half_width) of a weighted window estimate: ``function`` is ``'window_mode'`` or
    ``'weighted_window_mode'``. A window's weight (the sum of its members' weights) takes the
    place of its member count; the order of operations is that of include/valdor_extra.h.
    An automatic width needs 39 values of positive weight, as the unweighted one needs 39
    values: below, the mode is NaN with a ``DegenerateDataWarning``."""
    given = automatic(width, "width")
    values, w, _, _, holds_nan = _prepare(x, weights, None, nan_policy)
    if holds_nan:
        values, w = values[:0], w[:0]  # the half-width the entry writes for this width
    elif given == 0.0 and not assume_sorted:
        values, w = _sorted_pair(values, w)
    count = ctypes.c_int(values.size)
    half_width, mode = ctypes.c_double(given), ctypes.c_double(math.nan)
    _calls.call(getattr(library(), WINDOW_ENTRIES[function]), address_of(values), address_of(w),
                ctypes.byref(count), ctypes.byref(half_width), ctypes.byref(mode))
    if holds_nan:
        return math.nan, (math.nan if given == 0.0 else half_width.value)
    taking_part = values[w > 0.0]
    _degenerate.warn_infinite(function, taking_part)
    warn_weights_overflow(function, values, w, half_width.value if given == 0.0 else None)
    if given == 0.0 and _degenerate.too_few_for_width(taking_part.size):
        _degenerate.warn_too_few(function, taking_part.size, weighted=True)
        return math.nan, half_width.value
    return mode.value, half_width.value


def kernel_density(x, bandwidth, *, weights=None, bounds=None, nan_policy="propagate", at=None):
    """The weighted (reflection) density at every value of ``x``, or at the points ``at``.
    A named bandwidth rule is its bandwidth of the sample (the library's rule its weighted
    form)."""
    named = isinstance(bandwidth, str) and bandwidth in _rules.RULES
    h = None if named else positive(bandwidth, "bandwidth")
    full, w, low, high, holds_nan = _prepare(x, weights, bounds, "propagate")
    points = full if at is None else np.ascontiguousarray(np.asarray(at, dtype=np.float64).ravel())
    if holds_nan and not (nan_policy == "omit" and at is None):
        if nan_policy == "raise":
            raise ValueError("x holds NaN (nan_policy='raise')")
        return np.full(points.size, np.nan)
    if named:
        h = _density_bandwidth(bandwidth, full, w)
    if holds_nan:  # 'omit': the NaNs' positions hold NaN
        kept = ~np.isnan(full)
        values, wk, *_ = _prepare(full[kept], None if w is None else w[kept], bounds, "propagate")
        out = np.full(full.size, np.nan)
        out[kept] = kernel_density(values, h, weights=wk, bounds=bounds)
        return out
    lib, p, pw = library(), address_of(full), _weights_address(w)
    warn_scale_overflow("kernel_density", full, w, h, "a density overflowed")
    return np.array([lib.valdor_bounded_kernel(p, pw, full.size, h, low, high, float(a)) for a in points],
                    dtype=np.float64)
