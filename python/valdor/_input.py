"""Input checks shared by every public function: what a sample, a scalar argument and a
``nan_policy`` may be, and how they reach the library (the counterpart of r/R/input.R)."""

import ctypes
import numbers

import numpy as np

from ._calls import cpu_count

MAX_COUNT = 2**31 - 1  # the library's count is a 32-bit signed integer
NAN_POLICIES = ("propagate", "omit", "raise")

_DOUBLE_P = ctypes.POINTER(ctypes.c_double)


def check_nan_policy(nan_policy):
    if nan_policy not in NAN_POLICIES:
        raise ValueError(f"nan_policy must be one of {', '.join(map(repr, NAN_POLICIES))}, "
                         f"not {nan_policy!r}")


def _real_objects(arr, name):
    """Converts an object array element by element, refusing anything but real numbers."""
    out = np.empty(arr.shape, dtype=np.float64)
    for i, element in enumerate(arr.flat):
        if isinstance(element, (str, bytes)):
            raise TypeError(f"{name} must hold real numbers; element {i} is the string {element!r}")
        if isinstance(element, numbers.Complex) and not isinstance(element, numbers.Real):
            raise TypeError(f"{name} must hold real numbers; element {i} is complex: {element!r}")
        try:
            out.flat[i] = float(element)
        except (TypeError, ValueError):
            raise TypeError(f"{name} must hold real numbers; element {i} is "
                            f"{type(element).__name__}: {element!r}") from None
    return out


def real_array(x, name="x"):
    """``x`` as a 1-D C-contiguous float64 array, without a copy when it already is one."""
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
    if kind == "c":
        raise TypeError(f"{name} must hold real numbers, not complex ({arr.dtype})")
    if kind == "O":
        return _real_objects(arr, name)
    if kind not in "biuf":
        raise TypeError(f"{name} must hold real numbers, not {arr.dtype}")
    return np.require(arr, dtype=np.float64, requirements=["C", "A"])


def sample(x, nan_policy="propagate", name="x"):
    """The validated sample after ``nan_policy``; never the caller's array modified."""
    check_nan_policy(nan_policy)
    arr = real_array(x, name)
    if nan_policy == "propagate":
        return arr
    missing = np.isnan(arr)
    if not missing.any():
        return arr
    if nan_policy == "raise":
        raise ValueError(f"{name} contains {int(missing.sum())} NaN value(s) (nan_policy='raise')")
    arr = arr[~missing]
    if arr.size == 0:
        raise ValueError(f"{name} has no values left after omitting NaN (nan_policy='omit')")
    return arr


def ascending(arr, assume_sorted):
    """A sorted copy for the entries that take quantiles (stable, so equal values keep their
    order and the result never depends on the sort algorithm), or ``arr`` itself."""
    return arr if assume_sorted else np.sort(arr, kind="stable")


def real_scalar(value, name):
    if isinstance(value, (str, bytes)) or (
            isinstance(value, numbers.Complex) and not isinstance(value, numbers.Real)):
        raise TypeError(f"{name} must be a real number, not {value!r}")
    try:
        return float(value)
    except (TypeError, ValueError):
        raise TypeError(f"{name} must be a real number, not {value!r}") from None


def automatic(value, name):
    """None, +0.0 and -0.0 ask for the automatic bandwidth or width, as in the library."""
    if value is None:
        return 0.0
    return real_scalar(value, name)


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
