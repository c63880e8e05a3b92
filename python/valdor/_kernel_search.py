"""The kernel mode as one ``kernestim`` call, or in parts over threads or Dask tasks.

In parts (include/valdor_extra.h): the companion library lists the candidates, the
values that kernestim's bounded search cannot rule out (every value where kernestim
computes every density: a bandwidth outside [2^-500, 2^500], a sample of a few hundred
values; nearly every value on evenly spaced samples); threads or tasks compute their
densities in slices; and the library's own ``valdor_kernel_pick`` makes kernestim's
choice, so the mode is the single call's to the last bit. The candidates' search is one
call on one thread; their densities are a third of the work on a smooth sample of 10^7
values (tens of candidates) and nearly all of it on evenly spaced samples. Threads take
the ranked list (``valdor_kernel_candidates_ranked``), whose search prunes more cheaply
and refines less for more threads, and skip the candidates whose bound on their density
is below the largest density found.

``best_of`` and ``pick`` restate, for densities of consecutive ranges of centres, the rule
of ``densest_index`` in src/kernel/kernel_mode.cpp and of ``valdor_kernel_pick`` (strict
comparison in index order: the first of equal densities stays, a NaN density never
wins). A change to one must be made to all three."""

import ctypes
import math
import threading

import numpy as np

from . import _calls
from ._input import address_of
from ._library import extra_library, library

# The bandwidths for which kernestim searches by bounds (include/valdor.h): a copy of
# the library's smallest_proved_bandwidth and largest_proved_bandwidth
# (src/kernel/kernel_constants.hpp), which the tests compare with them.
SEARCHED_BANDWIDTHS = (2.0 ** -500, 2.0 ** 500)


def threads_pay(bandwidth):
    """Whether the library computes every density one by one for a reason seen before
    the call, a finite non-zero bandwidth outside SEARCHED_BANDWIDTHS, so that every
    value is a candidate: the Dask kernel mode sends those to the cluster whatever the
    sample's size. (Zero, NaN and infinite bandwidths give the first value without
    computing any density.)"""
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


# Each slice of candidates holds at least this many densities (where there are enough),
# so that the order check each slice's call makes (one pass over the sample) stays a
# small part of its densities.
MIN_DENSITIES_PER_SLICE = 4
# Slices per thread, so that threads finishing early take more.
SLICES_PER_THREAD = 4

_INT_P = ctypes.POINTER(ctypes.c_int)


def candidates(arr, bandwidth):
    """The indices whose densities decide kernestim's mode (``valdor_kernel_candidates``),
    as an int32 array, found by one interruptible call."""
    extra = extra_library()
    indices = np.empty(arr.size, dtype=np.int32)
    count = _calls.call(extra.valdor_kernel_candidates, address_of(arr), arr.size, bandwidth,
                        indices.ctypes.data_as(_INT_P), indices.size)
    return indices[:count]


def candidate_densities(arr, bandwidth, indices, workers=1):
    """The library's kernel density at arr[i] for each i of the int32 array ``indices``,
    in slices over ``workers`` threads (ctypes releases the GIL for each call)."""
    extra = extra_library()
    out = np.empty(indices.size)
    pointer, count = address_of(arr), arr.size

    def run(start, stop):
        extra.valdor_kernel_densities(pointer, count, bandwidth, indices[start:].ctypes.data_as(_INT_P),
                                      stop - start, out[start:].ctypes.data_as(ctypes.POINTER(ctypes.c_double)))

    if indices.size:
        share = -(-indices.size // (SLICES_PER_THREAD * workers))
        length = max(1, min(share, max(MIN_DENSITIES_PER_SLICE, _calls.slice_length(count))))
        _calls.sliced(run, indices.size, length, workers)
    return out


def pick_of(indices, dens):
    """kernestim's choice among ``indices`` and their densities (``valdor_kernel_pick``)."""
    return extra_library().valdor_kernel_pick(indices.ctypes.data_as(_INT_P),
                                               dens.ctypes.data_as(ctypes.POINTER(ctypes.c_double)),
                                               indices.size)


def ranked_candidates(arr, bandwidth, sharers):
    """(indices, bounds): the candidates of ``valdor_kernel_candidates_ranked`` for
    ``sharers`` threads, by decreasing bound on their densities, found by one
    interruptible call."""
    extra = extra_library()
    indices = np.empty(arr.size, dtype=np.int32)
    bounds = np.empty(arr.size)
    count = _calls.call(extra.valdor_kernel_candidates_ranked, address_of(arr), arr.size, bandwidth, sharers,
                        indices.ctypes.data_as(_INT_P), bounds.ctypes.data_as(ctypes.POINTER(ctypes.c_double)),
                        indices.size)
    return indices[:count], bounds[:count]


def densities_while_bounds_reach(arr, bandwidth, indices, bounds, workers=1):
    """The densities of the ranked ``indices`` that may be the largest: slices taken in
    order by ``workers`` threads, each skipping a slice whose first bound is below the
    largest density found so far (the rule of include/valdor_extra.h: the bounds decrease
    and each is at least its density, so no index from there on has the largest density,
    which is at least any density found). Returns the indices computed and their
    densities: every index of the largest density among them."""
    extra = extra_library()
    out = np.empty(indices.size)
    computed = np.zeros(indices.size, dtype=bool)
    pointer, count = address_of(arr), arr.size
    lock = threading.Lock()
    best = [-math.inf]

    def run(start, stop):
        with lock:
            if bounds[start] < best[0]:
                return
        extra.valdor_kernel_densities(pointer, count, bandwidth, indices[start:].ctypes.data_as(_INT_P),
                                      stop - start, out[start:].ctypes.data_as(ctypes.POINTER(ctypes.c_double)))
        part = out[start:stop]
        valid = part[~np.isnan(part)]
        with lock:
            if valid.size:
                best[0] = max(best[0], float(valid.max()))
            computed[start:stop] = True

    if indices.size:
        # Unlike candidate_densities, a slice may hold a single density where one is a
        # slice's work (10^7 values): the threads then stop sooner, and the order check
        # of the call is a fifth of its density.
        share = -(-indices.size // (SLICES_PER_THREAD * workers))
        length = max(1, min(share, _calls.slice_length(count)))
        _calls.sliced(run, indices.size, length, workers)
    return indices[computed], out[computed]


def index_in_parts(arr, bandwidth, workers):
    """The index of kernestim's mode of ``arr`` at ``bandwidth`` (as used: not zero for the
    automatic one), its candidates' densities computed in ``workers`` threads, by
    decreasing bound, until no bound left reaches the largest density found."""
    indices, bounds = ranked_candidates(arr, bandwidth, workers)
    return pick_of(*densities_while_bounds_reach(arr, bandwidth, indices, bounds, workers))
