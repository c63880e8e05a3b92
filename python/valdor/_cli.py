"""The ``valdor`` command line: ``valdor summary FILE...``."""

import argparse
import csv
import json
import math
import sys

import numpy as np

from . import _api, _interval

MISSING = ("", "na", "nan")


class InputError(Exception):
    """A file that cannot be read or holds something that is not a number."""


def _number(text, where):
    field = text.strip()
    if field.lower() in MISSING:
        return math.nan
    try:
        if "_" in field:  # float() would take 1_000; a data file should not
            raise ValueError
        return float(field)
    except ValueError:
        raise InputError(f"{where}: not a number: {text.strip()!r}") from None


def _lines(stream, name):
    """Decoded lines with their numbers; a line that is not UTF-8 names its number."""
    for number, raw in enumerate(stream, start=1):
        try:
            yield number, raw.decode("utf-8")
        except UnicodeDecodeError as error:
            raise InputError(f"{name}:{number}: not UTF-8 text ({error.reason})") from None


def _read_plain(stream, name):
    values = []
    for number, line in _lines(stream, name):
        if line.strip():
            values.append(_number(line, f"{name}:{number}"))
    return values


def _read_column(stream, name, column):
    """One column of a CSV file, chosen by its header name or by its 1-based number."""
    reader = csv.reader(line for _, line in _lines(stream, name))
    by_number = column.isdigit()
    index = int(column) - 1 if by_number else None
    if by_number and index < 0:
        raise InputError(f"--column {column}: columns are numbered from 1")
    values = []
    first = True
    for row in reader:
        where = f"{name}:{reader.line_num}"
        if not row:
            continue
        if first:
            first = False
            if not by_number:
                fields = [field.strip() for field in row]
                if column not in fields:
                    raise InputError(f"{where}: no column named {column!r} in the header "
                                     f"({', '.join(fields)})")
                index = fields.index(column)
                continue
            if index < len(row):
                field = row[index].strip()
                try:
                    _number(field, where)
                except InputError:
                    continue  # a header line above numbered columns
        if index >= len(row):
            raise InputError(f"{where}: no column {column} (the line has {len(row)} fields)")
        values.append(_number(row[index], where))
    return values


def read_sample(name, column=None, stdin=None):
    """The values of one file ('-': standard input) as a float64 array, NaN for missing."""
    try:
        if name == "-":
            stream = stdin if stdin is not None else sys.stdin.buffer
            values = _read_plain(stream, name) if column is None else _read_column(stream, name, column)
        else:
            with open(name, "rb") as stream:
                values = (_read_plain(stream, name) if column is None
                          else _read_column(stream, name, column))
    except OSError as error:
        raise InputError(f"{name}: cannot read: {error.strerror or error}") from None
    except csv.Error as error:
        raise InputError(f"{name}: not a valid CSV file ({error})") from None
    arr = np.array(values, dtype=np.float64)
    if not np.any(~np.isnan(arr)):
        raise InputError(f"{name}: no values" + (" (only missing ones)" if arr.size else ""))
    if arr.size > _api.MAX_COUNT:
        raise InputError(f"{name}: more than {_api.MAX_COUNT} values")
    return arr


def _json_value(value):
    if isinstance(value, float) and math.isnan(value):
        return None
    return value


def _summary_command(args):
    samples, errors = [], []
    for name in args.files:
        try:
            samples.append((name, read_sample(name, args.column)))
        except InputError as error:
            errors.append(str(error))
    if errors:
        for message in errors:
            print(f"valdor: {message}", file=sys.stderr)
        return 1

    summaries = [(name, values, _api.summary(values, nan_policy="omit", workers=args.workers))
                 for name, values in samples]
    intervals = [_intervals(name, values, args) for name, values in samples] if args.interval \
        else [None] * len(samples)

    if args.json:
        records = [{"sample": name, **{key: _json_value(value)
                                       for key, value in result.as_dict().items()}}
                   for name, _, result in summaries]
        for record, found in zip(records, intervals):
            if found is not None:
                record["interval"] = _interval_record(args, found)
        print(json.dumps(records, indent=2, allow_nan=False))
    else:
        print("\n\n".join(result.to_text(name) + _interval_text(args, found)
                           for (name, _, result), found in zip(summaries, intervals)))

    if args.plot:
        from . import _plot  # matplotlib is imported only when plotting
        try:
            _plot.save(summaries, args.plot, workers=args.workers)
        except OSError as error:
            print(f"valdor: {args.plot}: cannot write the plot: {error.strerror or error}",
                  file=sys.stderr)
            return 1
    return 0


# ---------------------------------------------------------------------------
# --interval: the bootstrap interval of each estimate

INTERVAL_METHODS = ("kernel", "window", "weighted")


def _progress_bar(name, label, stream):
    """A one-line progress report on a terminal; None (no report) otherwise."""
    if not stream.isatty():
        return None

    def show(done, total):
        end = "\r\033[K" if done == total else ""
        stream.write(f"\r{name}: {label} interval, resample {done} of {total}{end}")
        stream.flush()

    return show


def _intervals(name, values, args):
    """{method: ModeIntervalResult} of one sample, all from the seed of the command."""
    return {method: _interval.mode_interval(
                values, method, confidence_level=args.confidence_level,
                n_resamples=args.resamples, interval=args.interval_method, seed=args.seed,
                workers=args.workers, nan_policy="omit",
                progress=_progress_bar(name, method, sys.stderr))
            for method in INTERVAL_METHODS}


def _interval_text(args, found):
    if found is None:
        return ""
    g = lambda v: format(v, ".10g")  # noqa: E731
    lines = [f"interval        {g(100 * args.confidence_level)}% {args.interval_method}, "
             f"{args.resamples} resamples, seed {args.seed}"]
    for key, result in found.items():
        low, high = result.confidence_interval
        lines.append(f"{key + ' CI':<16}{g(low)} / {g(high)}   "
                     f"(standard error {g(result.standard_error)})")
    return "\n" + "\n".join(lines)


def _interval_record(args, found):
    record = {"confidence_level": args.confidence_level, "method": args.interval_method,
              "n_resamples": args.resamples, "seed": args.seed}
    for key, result in found.items():
        low, high = result.confidence_interval
        record[key] = {"low": _json_value(low), "high": _json_value(high),
                       "standard_error": _json_value(result.standard_error)}
    return record


def _parser():
    parser = argparse.ArgumentParser(
        prog="valdor", description="Mode estimation of a sample of doubles, exact to the last bit.")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    summary = commands.add_parser(
        "summary", help="print the one-screen summary of each file",
        description="Prints quartiles, the bandwidth rule, the three mode estimates and the "
                    "skewness sign of each file: one number per line, or one column of a CSV "
                    "file with --column. 'NA', 'nan' and empty fields are missing values and "
                    "are left out; blank lines are skipped.")
    summary.add_argument("files", nargs="+", metavar="FILE", help="a file to read; - reads standard input")
    summary.add_argument("--column", metavar="NAME|N",
                         help="read this CSV column: a header name, or a number from 1 (a first "
                              "line that is not a number there is taken as a header)")
    summary.add_argument("--json", action="store_true", help="print the summaries as a JSON list")
    summary.add_argument("--plot", metavar="OUT.png",
                         help="draw the histogram, the kernel density and the three modes to a PNG")
    summary.add_argument("--workers", type=int, default=1, metavar="N",
                         help="threads for the kernel densities (-1: one per CPU; default 1)")
    interval = summary.add_argument_group(
        "bootstrap intervals", "--interval adds a bootstrap confidence interval to each mode "
        "estimate; each resample chooses its own automatic bandwidth or width, and --workers "
        "threads share the resamples. The same seed gives the same bits on any machine.")
    interval.add_argument("--interval", action="store_true",
                          help="add the bootstrap interval of each estimate")
    interval.add_argument("--interval-method", choices=_interval.INTERVALS, default="percentile",
                          help="how the interval is formed (default percentile)")
    interval.add_argument("--resamples", type=int, default=9999, metavar="N",
                          help="resamples of each sample (default 9999)")
    interval.add_argument("--confidence-level", type=float, default=0.95, metavar="P",
                          help="confidence level of the interval (default 0.95)")
    interval.add_argument("--seed", type=int, metavar="SEED",
                          help="seed of the resamples (default: a fresh one, printed with the "
                               "intervals)")
    return parser


def main(argv=None):
    args = _parser().parse_args(argv)
    if args.interval and args.seed is None:
        args.seed = int(np.random.SeedSequence().entropy)  # one seed for every sample, printed
    try:
        return _summary_command(args)
    except OSError as error:  # the library was not found
        print(error, file=sys.stderr)
        return 1
    except ValueError as error:  # e.g. --workers 0
        print(f"valdor: {error}", file=sys.stderr)
        return 2
