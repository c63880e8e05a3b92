"""Input checks shared by every public function: what a sample, a scalar argument and a
``nan_policy`` may be, and how they reach the library (the counterpart of r/R/input.R)."""

import collections.abc
import ctypes
import math
import numbers
import sys

import numpy as np

from ._calls import cpu_count

MAX_COUNT = 2**31 - 1  # the library's count is a 32-bit signed integer
NAN_POLICIES = ("propagate", "omit", "raise")

_DOUBLE_P = ctypes.POINTER(ctypes.c_double)


def check_nan_policy(nan_policy):
    if nan_policy not in NAN_POLICIES:
        raise ValueError(f"nan_policy must be one of {', '.join(map(repr, NAN_POLICIES))}, "
                         f"not {nan_policy!r}")


def _pandas_missing():
    """pandas' missing-value marker when pandas is in use (never imported here)."""
    pandas = sys.modules.get("pandas")
    return getattr(pandas, "NA", None) if pandas is not None else None


def _real_objects(arr, name):
    """Converts an object array element by element, refusing anything but real numbers;
    pandas' ``pd.NA`` is a missing value and becomes NaN."""
    missing = _pandas_missing()
    out = np.empty(arr.shape, dtype=np.float64)
    for i, element in enumerate(arr.flat):
        if missing is not None and element is missing:
            out.flat[i] = math.nan
            continue
        if isinstance(element, (bool, np.bool_)):
            raise TypeError(f"{name} must hold real numbers; element {i} is the boolean {element!r}")
        if isinstance(element, (str, bytes)):
            raise TypeError(f"{name} must hold real numbers; element {i} is the string {element!r}")
        if isinstance(element, numbers.Complex) and not isinstance(element, numbers.Real):
            raise TypeError(f"{name} must hold real numbers; element {i} is complex: {element!r}")
        try:
            out.flat[i] = float(element)
        except OverflowError:
            raise ValueError(f"{name} must hold real numbers that a double holds; element {i} "
                             f"is too large for a double") from None
        except (TypeError, ValueError):
            raise TypeError(f"{name} must hold real numbers; element {i} is "
                            f"{type(element).__name__}: {element!r}") from None
    return out


def _refuse_unordered(x, name):
    """Sets and mappings have no order of their own and iterators are read once; numpy
    would take any of them for a single object; a string too (text is not a sample, even
    of digits)."""
    if isinstance(x, (str, bytes)):
        shown = repr(x) if len(x) <= 40 else repr(x[:40]) + "..."
        raise TypeError(f"{name} must be a sequence or array of real numbers, not a "
                        f"{type(x).__name__} ({shown}); read numbers from text first, "
                        "e.g. with numpy.loadtxt")
    if isinstance(x, (collections.abc.Set, collections.abc.Mapping)):
        raise TypeError(f"{name} must be a sequence or array of real numbers, not a "
                        f"{type(x).__name__}, whose order is arbitrary (pass sorted({name}))")
    if isinstance(x, collections.abc.Iterator):
        raise TypeError(f"{name} must be a sequence or array of real numbers, not a "
                        f"{type(x).__name__}, which is read only once (pass list({name}))")


def observed(x, name="x"):
    """``x`` as a 1-D C-contiguous float64 array (without a copy when it already is one)
    and the mask of its observed elements: None, or False where a masked array masks."""
    _refuse_unordered(x, name)
    present = None
    if isinstance(x, np.ma.MaskedArray):
        present = ~np.ma.getmaskarray(x)
        x = np.ma.getdata(x)
    try:
        arr = np.asarray(x)
    except (TypeError, ValueError) as error:
        raise ValueError(f"{name} must be a 1-D array-like of real numbers ({error})") from None
    if arr.ndim != 1:
        shape = "a scalar" if arr.ndim == 0 else f"a {arr.ndim}-D array of shape {arr.shape}"
        raise ValueError(f"{name} must be 1-D, got {shape}")
    if arr.size == 0:
        raise ValueError(f"{name} is empty; every estimate needs at least one value")
    if arr.size > MAX_COUNT:
        raise ValueError(f"{name} has {arr.size} values, more than the library's count "
                         f"holds ({MAX_COUNT})")
    kind = arr.dtype.kind
    if kind == "b":
        raise TypeError(f"{name} must hold real numbers, not booleans")
    if kind == "c":
        raise TypeError(f"{name} must hold real numbers, not complex ({arr.dtype})")
    if kind == "O":
        arr = _real_objects(arr, name)
    elif kind not in "iuf":
        raise TypeError(f"{name} must hold real numbers, not {arr.dtype}")
    arr = np.require(arr, dtype=np.float64, requirements=["C", "A"])
    if present is not None and present.all():
        present = None
    return arr, present


def real_array(x, name="x"):
    """The observed elements of ``x`` (masked ones left out) as a 1-D float64 array."""
    arr, present = observed(x, name)
    return arr if present is None else arr[present]


def observed_values(x, nan_policy="propagate", name="x"):
    """The values of ``x`` that split_sample then applies ``nan_policy`` to, with its
    checks and errors up to that step (so split_sample of the result is split_sample
    of ``x``)."""
    check_nan_policy(nan_policy)
    arr = real_array(x, name)
    if arr.size == 0:
        raise ValueError(f"{name} has no values left: every element is masked")
    return arr


def split_sample(x, nan_policy="propagate", name="x"):
    """(values, holds_nan): the validated sample after ``nan_policy``, never the caller's
    array modified, and whether it still holds a NaN (only under 'propagate', where
    every result that depends on the sample is then NaN)."""
    arr = observed_values(x, nan_policy, name)
    if not holds_nan(arr):
        return arr, False
    if nan_policy == "propagate":
        return arr, True
    missing = np.isnan(arr)
    if nan_policy == "raise":
        raise ValueError(f"{name} contains {int(missing.sum())} NaN value(s) (nan_policy='raise')")
    arr = arr[~missing]
    if arr.size == 0:
        raise ValueError(f"{name} has no values left after omitting NaN (nan_policy='omit')")
    return arr, False


def _quick_sum(arr):
    """numpy's sum of every element, quietly inf or NaN where it overflows; only its
    finiteness is used, never its value."""
    with np.errstate(over="ignore", invalid="ignore"):
        return float(np.add.reduce(arr, axis=None))


def holds_nan(arr):
    """Whether ``arr`` holds a NaN. A NaN makes any sum NaN, so a sum that is not NaN
    settles it without the boolean array; a NaN sum (inf - inf, or a NaN) is looked into."""
    return math.isnan(_quick_sum(arr)) and bool(np.isnan(arr).any())


def all_finite(arr):
    """Whether every value of ``arr`` is finite. An infinity or a NaN makes any sum
    non-finite, so a finite sum settles it; a non-finite one (an infinity, a NaN or
    an overflow) is looked into."""
    return math.isfinite(_quick_sum(arr)) or bool(np.isfinite(arr).all())


def sample(x, nan_policy="propagate", name="x"):
    """The validated sample after ``nan_policy`` (see ``split_sample``)."""
    return split_sample(x, nan_policy, name)[0]


# How many leading values are compared first, so that a sample out of order is seldom
# compared whole before it is sorted.
_ORDER_PROBE = 4096


def _is_ascending(arr):
    """Whether every value is <= the next (a NaN anywhere makes it false)."""
    probe = arr[:_ORDER_PROBE + 1]
    if not np.all(probe[:-1] <= probe[1:]):
        return False
    return bool(np.all(arr[:-1] <= arr[1:]))


def ascending(arr, assume_sorted):
    """A sorted copy for the entries that take quantiles (stable, so equal values keep their
    order and the result never depends on the sort algorithm), or ``arr`` itself when it
    is sorted already: the stable sort of an ascending array is that array, bit for bit
    (-0.0 and +0.0 compare equal and keep their order)."""
    return arr if assume_sorted or _is_ascending(arr) else np.sort(arr, kind="stable")


def real_scalar(value, name):
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be a real number, not the boolean {value!r}")
    if isinstance(value, (str, bytes)) or (
            isinstance(value, numbers.Complex) and not isinstance(value, numbers.Real)):
        raise TypeError(f"{name} must be a real number, not {value!r}")
    try:
        return float(value)
    except OverflowError:
        raise ValueError(f"{name} is too large for a double") from None
    except (TypeError, ValueError):
        raise TypeError(f"{name} must be a real number, not {value!r}") from None


def positive(value, name):
    """A bandwidth or width as a user means one: a positive finite number. The library
    also defines negative, NaN and infinite ones (the least dense value, no estimate, a
    flat density); the README says how to reach those from the C entries."""
    v = real_scalar(value, name)
    if not (v > 0.0 and math.isfinite(v)):
        raise ValueError(f"{name} must be a positive finite number, not {v!r}")
    return v


def automatic(value, name):
    """None, +0.0 and -0.0 ask for the automatic bandwidth or width, as in the library;
    anything else must be ``positive``."""
    if value is None:
        return 0.0
    v = real_scalar(value, name)
    if v == 0.0:
        return v
    if not (v > 0.0 and math.isfinite(v)):
        raise ValueError(f"{name} must be a positive finite number, or None or 0 for the "
                         f"automatic choice, not {v!r}")
    return v


def probabilities(prob, name="prob"):
    """``prob`` as a float64 array of its own shape, every element in [0, 1]."""
    if isinstance(prob, (collections.abc.Set, collections.abc.Mapping, collections.abc.Iterator)):
        _refuse_unordered(prob, name)
    probs = np.asarray(prob)
    if probs.dtype.kind == "b":
        raise TypeError(f"{name} must be real numbers, not booleans")
    if probs.dtype.kind == "O":
        probs = _real_objects(probs, name)
    elif probs.dtype.kind not in "iuf":
        raise TypeError(f"{name} must be real numbers, not {probs.dtype}")
    probs = probs.astype(np.float64)
    if not np.all((probs >= 0.0) & (probs <= 1.0)):
        raise ValueError(f"{name} must lie in [0, 1] (NaN is not a probability)")
    return probs


def address_of(arr):
    """The address of a validated sample, as the library's entries take it."""
    return arr.ctypes.data_as(_DOUBLE_P)


def worker_count(workers):
    """``workers`` checked: a positive integer, or -1 for one per CPU."""
    if isinstance(workers, bool) or not isinstance(workers, numbers.Integral):
        raise TypeError(f"workers must be an integer, not {workers!r}")
    workers = int(workers)
    if workers == -1:
        return cpu_count()
    if workers < 1:
        raise ValueError(f"workers must be a positive integer or -1 (every CPU), not {workers}")
    return min(workers, cpu_count())  # more threads than CPUs only add switching
