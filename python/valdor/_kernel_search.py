"""The kernel mode as one ``kernestim`` call, or spread over threads or Dask tasks:
densities by ranges of centres, then the library's selection rule applied to the ranges
in centre order, and the rule that chooses between the two.

One call is the fast way wherever the library's bounded search runs: it computes a
handful of densities where the threads would compute every one. Where the library
computes every density one by one anyway, threads or tasks share that work. The only
such case known before the call is a bandwidth outside [2^-500, 2^500]
(include/valdor.h); below a few hundred values the library also computes every
density, but one call of that size takes milliseconds. On flat samples (evenly spaced
values, or a bandwidth far wider than the sample's spread) the search rules out few
values and one call costs about what one thread computing every density costs; no
cheap test tells such a sample in advance, so they take the one call too.

``best_of`` and ``pick`` restate, for partial results, the rule of ``densest_index`` in
src/kernel/kernel_mode.cpp (strict comparison in index order: the first of equal densities
stays, a NaN density never wins). A change to either must be made to both."""

import ctypes
import math

import numpy as np

from . import _calls
from ._input import address_of
from ._library import library

# The bandwidths for which kernestim searches by bounds (include/valdor.h): a copy of
# the library's smallest_proved_bandwidth and largest_proved_bandwidth
# (src/kernel/kernel_constants.hpp), which the tests compare with them.
SEARCHED_BANDWIDTHS = (2.0 ** -500, 2.0 ** 500)


def threads_pay(bandwidth):
    """Whether threads or tasks computing every density beat one ``kernestim`` call:
    only where the library computes every density one by one for a reason seen before
    the call, a finite non-zero bandwidth outside SEARCHED_BANDWIDTHS. (Zero, NaN and
    infinite bandwidths give the first value without computing any density.)"""
    low, high = SEARCHED_BANDWIDTHS
    return math.isfinite(bandwidth) and bandwidth != 0.0 and not low <= bandwidth <= high


def one_call(arr, bandwidth):
    """(mode, bandwidth) from one ``kernestim`` call, interruptible (``_calls.call``);
    a zero bandwidth asks for the automatic one, on ``arr`` in ascending order."""
    count = ctypes.c_int(arr.size)
    h_io, mode_out = ctypes.c_double(bandwidth), ctypes.c_double(math.nan)
    _calls.call(library().kernestim, address_of(arr), ctypes.byref(count), ctypes.byref(h_io),
                ctypes.byref(mode_out))
    return mode_out.value, h_io.value


def densities(arr, bandwidth, start=0, stop=None):
    """The library's kernel density at arr[start:stop], one ``kernel`` call per centre."""
    stop = arr.size if stop is None else stop
    return densities_at(arr, bandwidth, np.arange(start, stop))


def densities_at(arr, bandwidth, centres, workers=1):
    """The library's kernel density at arr[c] for each index c of ``centres``, in
    ``workers`` threads (ctypes releases the GIL for each call), in slices of some tens
    of milliseconds so that Ctrl-C stops the threads promptly."""
    centres = np.asarray(centres, dtype=np.int64)
    lib = library()
    pointer, count = address_of(arr), arr.size

    def run(start, stop):
        part = centres[start:stop]
        return np.fromiter((lib.kernel(pointer, count, bandwidth, c) for c in part.tolist()),
                           dtype=np.float64, count=part.size)

    if centres.size == 0:
        return np.empty(0)
    return np.concatenate(_calls.sliced(run, centres.size, _calls.slice_length(count), workers))


def best_of(dens, offset):
    """(index, density) of the first largest density that is not NaN, or None if all are NaN."""
    valid = ~np.isnan(dens)
    if not valid.any():
        return None
    top = dens[valid].max()
    i = int(np.flatnonzero(dens == top)[0])
    return offset + i, float(dens[i])


def pick(first_density, partials):
    """The index kernestim selects, from the density at index 0 and the best_of results of
    consecutive ranges in centre order: a strict comparison, so the first of equals stays
    and a NaN never wins; a NaN first density therefore keeps index 0."""
    best_index, best = 0, first_density
    for partial in partials:
        if partial is not None and partial[1] > best:
            best_index, best = partial
    return best_index

