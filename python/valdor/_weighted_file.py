"""A column of values and, with ``--weights``, the column of their weights, read from one file
(or from standard input, read once) for the ``summary`` and ``modes`` commands, with the checks
that refer to the file's data rows: a present value without a weight, a negative weight, every
weight 0, a value of positive weight outside ``--bounds``."""

import io
import math
import sys

import numpy as np

from . import _datafile
from ._datafile import InputError, read_sample


def read_weighted(name, args):
    """(values, weights or None) of one file; the two columns are read from the same bytes."""
    options = dict(delimiter=args.delimiter, max_values=args.max_values,
                   decimal_comma=args.decimal_comma)
    if args.weights is None:
        values = read_sample(name, args.column, keep_infinite=args.keep_infinite,
                             all_fields=args.all_fields, **options)
        _check_inside(name, values, np.ones(values.size), args.bounds)
        return values, None
    stdin = _Recorded(sys.stdin.buffer) if name == "-" else None
    values = read_sample(name, args.column, stdin, keep_infinite=args.keep_infinite, **options)
    column = _datafile.quoted(args.weights)
    try:
        weights = read_sample(name, args.weights, stdin and stdin.replay(), **options)
    except InputError as error:
        hint = " (--keep-infinite keeps it)"
        if hint not in str(error):
            raise
        # An infinite weight: the reader's message, without the hint that holds for values.
        raise InputError(str(error).replace(hint, f" in the --weights column {column}: weights "
                                                  "are finite")) from None
    if weights.size != values.size:  # a header above numbered columns read as a row by one
        raise InputError(f"{name}: --weights: column {column} holds {weights.size} rows, the "
                         f"values' column {values.size}")
    present = ~np.isnan(values)
    lacking = present & np.isnan(weights)
    if lacking.any():
        raise InputError(f"{name}: --weights: column {column} lacks the weight of "
                         f"{int(lacking.sum())} value(s), the first in data row "
                         f"{int(np.flatnonzero(lacking)[0]) + 1}")
    negative = present & (weights < 0.0)
    if negative.any():
        i = int(np.flatnonzero(negative)[0])
        raise InputError(f"{name}: --weights: column {column} holds a negative weight "
                         f"({weights[i]!r} in data row {i + 1}); weights are >= 0")
    if not (weights[present] > 0.0).any():
        raise InputError(f"{name}: --weights: every value has weight 0")
    weights = np.where(present, weights, 0.0)  # a missing value's weight takes no part
    _check_inside(name, values, weights, args.bounds)
    return values, weights


class _Recorded:
    """Standard input, keeping what is read: the weights are read from the same bytes, once
    the values have been (an endless or bad input stops at its first bad line, as without
    --weights)."""

    def __init__(self, stream):
        self.stream, self.chunks = stream, []

    def read(self, size=-1):
        chunk = self.stream.read(size)
        self.chunks.append(chunk)
        return chunk

    def replay(self):
        return io.BytesIO(b"".join(self.chunks))


def _check_inside(name, values, weights, bounds):
    if bounds is None:
        return
    low = -math.inf if bounds[0] is None else bounds[0]
    high = math.inf if bounds[1] is None else bounds[1]
    outside = (weights > 0.0) & ((values < low) | (values > high))
    if outside.any():
        i = int(np.flatnonzero(outside)[0])
        raise InputError(f"{name}: the value {values[i]!r} of data row {i + 1} lies outside "
                         f"--bounds {_bound_text(bounds)}")


def _bound_text(bounds):
    return ":".join("" if b is None else format(b, ".17g") for b in bounds)
