"""``valdor posterior FILE``: the mode of every column of a table of draws.

A column is a parameter, named by the file's header line (columns are numbered from 1
when the first line holds numbers). ``--weights COLUMN`` takes one column as the draws'
weights, shared by every parameter; ``--bounds LOW:HIGH`` bounds every parameter and
``--bounds NAME=LOW:HIGH`` one of them (an empty side: no bound). The file is read as
``valdor summary --column`` reads a column, once per column.
"""

import argparse
import io
import json
import math
import sys
import warnings

import numpy as np

from . import _datafile, _posterior
from ._datafile import InputError, read_sample


def bounds_option(text):
    """--bounds: ``LOW:HIGH`` or ``NAME=LOW:HIGH`` as (name or None, (low, high))."""
    name, _, pair = text.rpartition("=") if "=" in text else (None, None, text)
    if name == "":
        raise argparse.ArgumentTypeError(f"a parameter's name goes before '=': {text!r}")
    low, colon, high = pair.partition(":")
    if not colon:
        raise argparse.ArgumentTypeError(f"must be LOW:HIGH or NAME=LOW:HIGH (an empty side: no "
                                         f"bound), not {text!r}")

    def bound(side):
        if side.strip() == "":
            return None
        try:
            value = float(side)
        except ValueError:
            value = math.nan
        if not math.isfinite(value):
            raise argparse.ArgumentTypeError(f"a bound must be a finite number (or empty), not "
                                             f"{side!r} in {text!r}")
        return value

    pair = bound(low), bound(high)
    if pair[0] is not None and pair[1] is not None and pair[0] > pair[1]:
        raise argparse.ArgumentTypeError(f"must have LOW <= HIGH, not {text!r}")
    return name, pair


def one_support(why_unnamed):
    """The argparse type of a command's --bounds that takes ``LOW:HIGH`` alone, one support for
    every sample it reads: (low, high), None for an empty side. ``NAME=LOW:HIGH`` is refused with
    ``why_unnamed`` said in brackets."""
    def bounds(text):
        name, pair = bounds_option(text)
        if name is not None:
            raise argparse.ArgumentTypeError(f"must be LOW:HIGH ({why_unnamed}), not {text!r}")
        return pair
    return bounds


def _header(data, name, delimiter, decimal_comma):
    """The column names of the first line that is not blank or a comment; numbers 1, 2, ...
    when that line holds numbers (then every line is a row of draws)."""
    for raw in data.removeprefix(_datafile.BOM).splitlines():
        line = raw.decode("utf-8", errors="replace").strip(" \t\r")
        if not line or line.startswith("#"):
            continue
        fields = _datafile.split_fields(line, delimiter, decimal_comma)
        numbers = []
        for field in fields:
            try:
                float(field.replace(",", ".") if decimal_comma else field)
                numbers.append(True)
            except ValueError:
                numbers.append(field.upper() in ("NA", ""))
        if all(numbers):
            return [str(k) for k in range(1, len(fields) + 1)]
        if len(set(fields)) != len(fields):
            raise InputError(f"{name}: the header names a column twice")
        return fields
    raise InputError(f"{name}: no values")


def _columns(name, args, stdin=None):
    """{column name: float64 array} of every column of the file."""
    try:
        if name == "-":
            data = (stdin if stdin is not None else sys.stdin.buffer).read()
        else:
            with open(name, "rb") as stream:
                data = stream.read()
    except OSError as error:
        raise InputError(f"{name}: cannot read: {error.strerror or error}") from None
    columns = {}
    for column in _header(data, name, args.delimiter, args.decimal_comma):
        # Infinite values are read, to be refused here as draws or later as weights, by their
        # data row (the reader's own refusal names an option of the other commands).
        options = dict(delimiter=args.delimiter, max_values=args.max_values,
                       decimal_comma=args.decimal_comma, keep_infinite=True)
        values = read_sample(name, column, io.BytesIO(data), **options) if name == "-" \
            else read_sample(name, column, **options)
        missing = int(np.isnan(values).sum())
        if missing:
            raise InputError(f"{name}: column {_datafile.quoted(column)} has {missing} missing "
                             "value(s): a table of draws has every draw")
        infinite = np.isinf(values)
        if column != args.weights and infinite.any():
            i = int(np.flatnonzero(infinite)[0])
            raise InputError(f"{name}: column {_datafile.quoted(column)} holds an infinite draw "
                             f"({values[i]!r} in data row {i + 1}); draws are finite")
        columns[column] = values
    return columns


def _table_text(frame, width_name):
    g = lambda v: format(v, ".10g")  # noqa: E731
    rows = [("parameter", "mode", width_name, "count")]
    rows += [(str(p), g(r["mode"]), g(r["bandwidth"]), str(int(r["count"]))) for p, r in frame.iterrows()]
    widths = [max(len(row[k]) for row in rows) for k in range(4)]
    return "\n".join("  ".join(cell.ljust(w) for cell, w in zip(row, widths)).rstrip() for row in rows)


def _refused_weight(file, column, weights):
    """The message for the first weight that is infinite or negative, by its data row, or None."""
    w = np.asarray(weights, dtype=float)
    bad = ~(np.isfinite(w) & (w >= 0.0))
    if not bad.any():
        return None
    i = int(np.flatnonzero(bad)[0])
    what = "an infinite" if math.isinf(w[i]) else "a negative"  # a missing one is refused as any draw is
    return (f"{file}: --weights: column {_datafile.quoted(column)} holds {what} weight ({w[i]!r} in data row "
            f"{i + 1}); weights are finite and >= 0")


def _first_outside(file, columns, weights, bounds):
    """The message for the first draw of positive weight outside its parameter's bounds, by
    its data row and the option, or None."""
    for name, (low, high) in bounds.items():
        draws = np.asarray(columns[name], dtype=float)
        low = -math.inf if low is None else low
        high = math.inf if high is None else high
        beyond = ((draws < low) | (draws > high)) & (True if weights is None else np.asarray(weights) > 0.0)
        if beyond.any():
            i = int(np.flatnonzero(beyond)[0])
            text = ":".join("" if b is None else format(b, ".17g") for b in bounds[name])
            return (f"{file}: parameter {_datafile.quoted(name)}: the draw {draws[i]!r} of data row {i + 1} "
                    f"lies outside --bounds {name}={text}")
    return None


def command(args, fail, warn, write, json_value, stdin=None):
    """Runs ``valdor posterior``; ``fail``, ``warn``, ``write`` and ``json_value`` are the
    command line's own helpers."""
    try:
        columns = _columns(args.file, args, stdin)
    except InputError as error:
        return fail([str(error)])
    weights = None
    if args.weights is not None:
        if args.weights not in columns:
            return fail([f"{args.file}: --weights: no column {_datafile.quoted(args.weights)} "
                         f"(the columns: {', '.join(columns)})"])
        weights = columns.pop(args.weights)
        if not columns:
            return fail([f"{args.file}: no parameter beside the weights column"])
        refused = _refused_weight(args.file, args.weights, weights)
        if refused is not None:
            return fail([refused])
    every, bounds = None, {}
    for name, pair in args.bounds or []:
        if name is None:
            every = pair
        elif name not in columns:
            return fail([f"{args.file}: --bounds: no parameter {_datafile.quoted(name)} (the "
                         f"parameters: {', '.join(columns)})"])
        else:
            bounds[name] = pair
    if every is not None:
        bounds = {name: bounds.get(name, every) for name in columns}
    outside = _first_outside(args.file, columns, weights, bounds)
    if outside is not None and args.method == "kernel":  # the window methods refuse bounds
        return fail([outside])
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", RuntimeWarning)
        try:
            frame = _posterior.posterior_modes(columns, bounds=bounds or None, weights=weights,
                                               bandwidth=args.bandwidth, method=args.method,
                                               workers=args.workers)
        except (ValueError, TypeError, KeyError) as error:
            return fail([f"{args.file}: {error.args[0] if error.args else error}"])
    warn(args.file, caught)
    width_name = "bandwidth" if args.method == "kernel" else "half_width"
    if args.json:
        records = [{"parameter": str(p), "mode": json_value(float(r["mode"])),
                    width_name: json_value(float(r["bandwidth"])), "count": int(r["count"])}
                   for p, r in frame.iterrows()]
        write(json.dumps(records, indent=2, allow_nan=False))
    else:
        write(_table_text(frame, width_name))
    return 0


def add_parser(commands, positive_number, max_values_option, delimiter_option):
    posterior = commands.add_parser(
        "posterior", help="print the mode of every column of a table of draws",
        description="Prints the mode of every column of a table of posterior draws (a column a "
                    "parameter, named by the header line), exactly: the kernel mode by "
                    "default, bounded where --bounds says, weighted by --weights. The file "
                    "is read as 'valdor summary --column' reads a column; a missing value "
                    "is an error.")
    posterior.add_argument("file", metavar="FILE", help="a table of draws; - reads standard input")
    posterior.add_argument("--bounds", type=bounds_option, action="append", metavar="[NAME=]LOW:HIGH",
                           help="the support of a parameter (NAME=) or of every one; an empty "
                                "side is no bound: --bounds sigma=0: (repeat for more)")
    posterior.add_argument("--weights", metavar="COLUMN",
                           help="the column of the draws' weights (finite, >= 0), shared by "
                                "every parameter")
    posterior.add_argument("--method", choices=("kernel", "window", "weighted_window"),
                           default="kernel", help="the estimator (default kernel; the window "
                                                  "methods take no bounds)")
    posterior.add_argument("--bandwidth", type=positive_number, metavar="H",
                           help="the bandwidth (kernel) or full width (windows) for every "
                                "parameter; default: each one's automatic choice")
    posterior.add_argument("--delimiter", type=delimiter_option, metavar="CHAR",
                           help="the one character that separates fields ('tab' for a tab)")
    posterior.add_argument("--decimal-comma", action="store_true",
                           help="the decimal mark is a comma")
    posterior.add_argument("--max-values", type=max_values_option, metavar="N",
                           default=_datafile.DEFAULT_MAX_VALUES,
                           help="read at most N draws from a column")
    posterior.add_argument("--json", action="store_true",
                           help="print a JSON list (null where there is no estimate)")
    posterior.add_argument("--workers", type=int, default=1, metavar="N",
                           help="threads that share the parameters (-1: one per CPU; default 1)")
    return posterior
