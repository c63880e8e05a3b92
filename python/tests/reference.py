"""Direct ctypes calls of the library's entries, through the prototypes that
valdor._library declares but none of the package's checks or conversions, and
helpers shared by the tests."""

import ctypes
import math
import pathlib

import numpy as np
from hypothesis import strategies as st
from hypothesis.extra import numpy as hnp

from valdor import _library

DATA = pathlib.Path(__file__).resolve().parents[2] / "data"

_lib = _library.library()
_D = ctypes.POINTER(ctypes.c_double)


def _c(values):
    arr = np.array(values, dtype=np.float64)  # a private copy
    return arr, arr.ctypes.data_as(_D)


def estimator(name, values, bandwidth):
    """(mode, bandwidth) as the entry leaves them; mode starts as NaN."""
    arr, p = _c(values)
    count, h, mode = ctypes.c_int(arr.size), ctypes.c_double(bandwidth), ctypes.c_double(math.nan)
    getattr(_lib, name)(p, ctypes.byref(count), ctypes.byref(h), ctypes.byref(mode))
    return mode.value, h.value


def quantile(values, prob):
    arr, p = _c(values)
    return _lib.quantile(p, arr.size, prob)


def smooth_par(values):
    arr, p = _c(values)
    return _lib.smoothPar(p, arr.size)


def kernel(values, bandwidth, center):
    arr, p = _c(values)
    return _lib.kernel(p, arr.size, bandwidth, center)


def skewcheck(values):
    arr, p = _c(values)
    count, positive = ctypes.c_int(arr.size), ctypes.c_int(0)
    _lib.skewcheck(p, ctypes.byref(count), ctypes.byref(positive))
    return positive.value == 1


def bits(value):
    """The exact bits of a double, NaN payload and sign of zero included."""
    return np.float64(value).tobytes()


def same(a, b):
    return bits(a) == bits(b)


# Values that make ties, signed zeros, NaN densities (a NaN, or an infinity at
# its own centre), underflowing terms and overflowing sums.
SPECIAL = [0.0, -0.0, 1.0, 2.0, 1.5, -3.0, 0.1, 1e-300, 5e-324, 1e300, -1e300,
           math.nan, math.inf, -math.inf]

values = st.one_of(st.sampled_from(SPECIAL), st.floats(width=64),
                   st.integers(-4, 4).map(float))
samples = hnp.arrays(np.float64, st.integers(1, 40), elements=values)
bandwidths = st.one_of(st.sampled_from([0.5, 1.0, 3.0, -1.0, 0.0, -0.0, math.nan, math.inf, 1e-300]),
                       st.floats(width=64))


# Samples where an unfaithful parallel search would differ: equal densities
# across range boundaries, NaN densities first or in the middle, all-zero and
# all-negative densities, signed zeros.
ADVERSARIAL = [
    ([0.0, 1.0], 1.0),
    ([0.0, 100.0, 200.0], 1.0),
    ([5.0] * 9, None),                        # equal quartiles: bandwidth 0, NaN densities
    ([1.0, 2.0, math.inf, 2.0, 2.0], 1.0),    # NaN density at the infinity only
    ([math.inf, 1.0, 2.0, 2.0], 1.0),         # the first density is NaN
    ([1.0, 2.0, math.nan], 1.0),
    ([1.0, 2.0, 2.5, 7.0], -1.0),             # negative densities: the lowest wins
    ([1.0, 2.0, 3.0], math.inf),              # every density +0
    ([-0.0, 0.0, 0.0, -0.0, 3.0], 1.0),
    ([3.0, 1.0, 2.0, 1.0, 3.0, 2.0] * 7, 0.7),
    (list(np.r_[-np.arange(1.0, 50.0), np.arange(1.0, 50.0)]), 2.0),  # mirror: first of equals
    (list(np.random.default_rng(7).normal(size=300)), None),
]
