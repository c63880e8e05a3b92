"""The kernel mode as one ``kernestim`` call, or in parts over threads or Dask tasks.

In parts (include/valdor_extra.h): the companion library lists the candidates, the
values that kernestim's bounded search cannot rule out (every value where kernestim
computes every density: a bandwidth outside [2^-500, 2^500], a sample of a few hundred
values; nearly every value on evenly spaced samples); threads or tasks compute their
densities in slices; and the library's own ``valdor_kernel_pick`` makes kernestim's
choice, so the mode is the single call's to the last bit. Threads take the ranked list
(``valdor_kernel_candidates_ranked``), whose search prunes more cheaply and refines less
for more threads; on a sorted sample of 10^6 values or more they first build its first
level of bins in ranges (``valdor_kernel_first_bins``), and the rest of the search is one
call on one thread (``valdor_kernel_candidates_from_bins``). The ranges' checks of order
and finiteness cover every value, so ``index_of_ascending`` takes a sample before the
front end has looked for NaN, infinities or disorder, and leaves those passes out where
the ranges are accepted. They then take the
candidates' densities one at a time from a cursor they share in the library
(``valdor_kernel_densities_in_turn``), the list ending at the first candidate whose
bound on its density is below the largest density found. On a smooth sample of 10^7
values the search on one thread and the densities on the threads take about the same
time; on evenly spaced samples the densities are nearly all of it.

``best_of`` and ``pick`` restate, for densities of consecutive ranges of centres, the rule
of ``densest_index`` in src/kernel/kernel_mode.cpp and of ``valdor_kernel_pick`` (strict
comparison in index order: the first of equal densities stays, a NaN density never
wins). A change to one must be made to all three."""

import ctypes
import math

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


# A call of valdor_kernel_densities_in_turn computes at most this many kernel terms
# (a fifth of a second or so), so that Ctrl-C stops the threads promptly; the order
# check each call makes (one pass over the sample) is then shared by several densities
# even at 10^7 values, and on a smooth sample of that size each thread's share of the
# densities (about five) is one call, one check.
CALL_TERMS = 80_000_000


# Below this many values the ranked list makes its first pass itself: the threads'
# share would save less than starting them costs.
SHARED_FIRST_PASS_VALUES = 1_000_000
_BIN_DOUBLES = 9  # VALDOR_KERNEL_BIN_DOUBLES


def ranked_candidates_shared(arr, bandwidth, workers):
    """ranked_candidates, its first pass over the sample (the order checks and the
    first level of bins) shared by ``workers`` threads, one range each
    (``valdor_kernel_first_bins``), then the rest in one call
    (``valdor_kernel_candidates_from_bins``). Falls back to ranked_candidates where a
    range is refused (values out of order or not finite, a bandwidth not searched) and
    on samples below SHARED_FIRST_PASS_VALUES."""
    bins = first_bins_in_ranges(arr, bandwidth, workers) if arr.size >= SHARED_FIRST_PASS_VALUES else None
    if bins is None:
        return ranked_candidates(arr, bandwidth, workers)
    return candidates_from_bins(arr, bandwidth, workers, bins)


def first_bins_in_ranges(arr, bandwidth, workers):
    """The ranked list's first level of bins, built by ``workers`` threads in ranges
    (``valdor_kernel_first_bins``), as one array of records; None for fewer than two
    workers or where a range is refused. Records mean that every value of ``arr`` is
    finite and each is at most the next: each range [b, e) had values [b - 1, e)
    checked, and the ranges, from 0 to arr.size, leave no value and no neighbouring
    pair out."""
    if workers < 2:
        return None
    extra = extra_library()
    pointer, count = address_of(arr), arr.size
    cuts = [count * r // workers for r in range(workers + 1)]
    parts = [None] * workers

    def build(start, stop):
        for r in range(start, stop):
            begin, end = cuts[r], cuts[r + 1]
            # A bin spans a quarter bandwidth or holds one run of equal values. (The
            # range is not checked yet: its spread may be inf - inf, quietly NaN.)
            with np.errstate(all="ignore"):
                spread = (arr[end - 1] - arr[begin]) / (0.25 * bandwidth) if end > begin else 0.0
            capacity = int(min(end - begin, spread + 2.0 + 0.01 * spread)) if math.isfinite(spread) else end - begin
            while True:
                bins = np.empty((max(capacity, 1), _BIN_DOUBLES))
                made = extra.valdor_kernel_first_bins(pointer, count, bandwidth, begin, end,
                                                      bins.ctypes.data_as(ctypes.POINTER(ctypes.c_double)),
                                                      capacity)
                if made <= capacity:
                    break
                capacity = made
            parts[r] = bins[:made] if made >= 0 else None

    _calls.sliced(build, workers, 1, workers)
    if any(part is None for part in parts):
        return None
    return np.concatenate(parts)


def candidates_from_bins(arr, bandwidth, workers, bins):
    """(indices, bounds) of ranked_candidates from the first level's records
    (``valdor_kernel_candidates_from_bins``), found by one interruptible call."""
    extra = extra_library()
    count = arr.size
    indices = np.empty(count, dtype=np.int32)
    bounds = np.empty(count)
    listed = _calls.call(extra.valdor_kernel_candidates_from_bins, address_of(arr), count, bandwidth, workers,
                         bins.ctypes.data_as(ctypes.POINTER(ctypes.c_double)), bins.shape[0],
                         indices.ctypes.data_as(_INT_P), bounds.ctypes.data_as(ctypes.POINTER(ctypes.c_double)),
                         indices.size)
    return indices[:listed], bounds[:listed]


def index_of_ascending(arr, bandwidth, workers):
    """(index, bandwidth used) of kernestim's mode of ``arr`` (bandwidth 0: the automatic
    one, smoothPar of ``arr``, as kernestim computes it), as index_in_parts finds it, for
    a sample of SHARED_FIRST_PASS_VALUES values or more that is ascending and finite;
    None otherwise, having found out no more than that (values out of order, NaN, an
    infinity, a bandwidth the search does not take, fewer than two workers, a smaller
    sample). The threads' first level of bins is the proof of order and finiteness
    (first_bins_in_ranges), so the caller's own passes for NaN, infinities and order
    are settled by it: no NaN (a NaN is not finite), no infinity, and ``arr`` its own
    ascending sort. A bandwidth computed from values then refused is never used."""
    if workers < 2 or arr.size < SHARED_FIRST_PASS_VALUES:
        return None
    used = library().smoothPar(address_of(arr), arr.size) if bandwidth == 0.0 else bandwidth
    low, high = SEARCHED_BANDWIDTHS
    if not low <= used <= high:  # also NaN
        return None
    bins = first_bins_in_ranges(arr, used, workers)
    if bins is None:
        return None
    indices, bounds = candidates_from_bins(arr, used, workers, bins)
    return pick_of(*densities_while_bounds_reach(arr, used, indices, bounds, workers)), used


def densities_while_bounds_reach(arr, bandwidth, indices, bounds, workers=1):
    """The densities of the ranked ``indices`` that may be the largest, taken in turn by
    ``workers`` threads from a cursor they share in the library
    (``valdor_kernel_densities_in_turn``), the list ending at the first position whose
    bound is below the largest density found (the rule of include/valdor_extra.h: the
    bounds decrease and each is at least its density, so no index from there on has the
    largest density, which is at least any density found). Returns the indices computed
    and their densities: every index of the largest density among them."""
    extra = extra_library()
    out = np.empty(indices.size)
    if indices.size == 0:
        return indices, out
    pointer, count = address_of(arr), arr.size
    turns = np.array([0, indices.size], dtype=np.int32)
    best = np.full(1, -math.inf)
    most = max(1, CALL_TERMS // count)
    args = (pointer, count, bandwidth, indices.ctypes.data_as(_INT_P),
            bounds.ctypes.data_as(ctypes.POINTER(ctypes.c_double)), indices.size, most,
            turns.ctypes.data_as(_INT_P), best.ctypes.data_as(ctypes.POINTER(ctypes.c_double)),
            out.ctypes.data_as(ctypes.POINTER(ctypes.c_double)))

    def step():
        return extra.valdor_kernel_densities_in_turn(*args) == most

    _calls.repeated(step, min(workers, indices.size),
                    lambda: (min(int(turns[0]), int(turns[1])), int(turns[1])))
    # Every position below the end was computed, and every index of the largest
    # density is among them (include/valdor_extra.h).
    end = int(turns[1])
    return indices[:end], out[:end]


def index_in_parts(arr, bandwidth, workers):
    """The index of kernestim's mode of ``arr`` at ``bandwidth`` (as used: not zero for the
    automatic one), its candidates' densities computed in ``workers`` threads, by
    decreasing bound, until no bound left reaches the largest density found."""
    indices, bounds = ranked_candidates_shared(arr, bandwidth, workers)
    return pick_of(*densities_while_bounds_reach(arr, bandwidth, indices, bounds, workers))
