"""The kernel mode's search spread over threads or Dask tasks: densities by ranges of
centres, then the library's selection rule applied to the ranges in centre order.

``best_of`` and ``pick`` restate, for partial results, the rule of ``densest_index`` in
src/mode/kernel_mode.cpp (strict comparison in index order: the first of equal densities
stays, a NaN density never wins). A change to either must be made to both."""

import numpy as np

from . import _calls
from ._input import address_of
from ._library import library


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

