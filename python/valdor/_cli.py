"""The ``valdor`` command line: ``valdor summary FILE...``, ``valdor modes FILE...`` and
``valdor posterior FILE``.

Every error is one line on standard error naming the file (and line), with
exit status 1 (2 for a bad option); Ctrl-C ends the program at once with
status 130, even inside a library call.
"""

import argparse
import contextlib
import json
import math
import os
import sys
import warnings

import numpy as np

from . import __version__, _api, _calls, _cli_posterior, _datafile, _interval, _modes_cli, _rules, _summary
from ._datafile import InputError, read_sample
from ._weighted_file import read_weighted
from ._progress import Progress

PLOT_FORMATS = ("png", "svg", "pdf")
INSTALL_MATPLOTLIB = ("apt-get install python3-matplotlib (Debian), "
                      "or pip install matplotlib")
INTERRUPTED = 130  # 128 + SIGINT, as shells report it


def _json_value(value):
    """NaN (no estimate) is null; an infinity (kept with --keep-infinite) the string
    "inf" or "-inf", since JSON has no number for it."""
    if isinstance(value, float) and not math.isfinite(value):
        return None if math.isnan(value) else ("inf" if value > 0 else "-inf")
    return value


def _plot_format(path):
    """The format the plot's file name asks for, and the module that draws it; checked before
    any work, so that a plot that cannot be written costs nothing."""
    suffix = os.path.splitext(path)[1].lower().lstrip(".")
    if suffix not in PLOT_FORMATS:
        raise InputError(f"{path}: cannot write the plot: the name must end in "
                         ".png, .svg or .pdf")
    try:
        from . import _plot
    except ImportError:
        raise InputError(f"--plot needs matplotlib, which is not installed: "
                         f"{INSTALL_MATPLOTLIB}") from None
    existed = os.path.exists(path)
    try:
        with open(path, "ab"):
            pass
    except OSError as error:
        raise InputError(f"{path}: cannot write the plot: {error.strerror or error}") from None
    if not existed:
        os.remove(path)
    return suffix, _plot


@contextlib.contextmanager
def _progress_shown(label):
    """The progress of the library calls in this block on standard error, erased at its end."""
    progress = Progress(sys.stderr, label)
    with _calls.observing(progress):
        try:
            yield
        finally:
            progress.close()


def _fail(messages):
    """Each message one line on standard error, its control characters escaped (a file's
    bytes reach the messages)."""
    for message in messages:
        print(f"valdor: {_datafile.printable(message)}", file=sys.stderr)
    return 1


def _warn(name, caught):
    """The library's overflow warnings, one line each, naming the file: the result stands
    (it is what IEEE arithmetic gives), but never passes silently."""
    seen = set()
    for warning in caught:
        message = str(warning.message)
        if message not in seen:
            seen.add(message)
            print(f"valdor: {_datafile.printable(name)}: warning: {message}", file=sys.stderr)


class OutputError(Exception):
    """Standard output cannot be written: closed, or its device full."""


def _write_output(text):
    """``text`` and a line end on standard output, flushed, so that a failed write is known
    here (a closed stdout is None in Python; a full device fails at the flush)."""
    if sys.stdout is None:
        raise OutputError("standard output is closed")
    try:
        sys.stdout.write(text + "\n")
        sys.stdout.flush()
    except BrokenPipeError:
        raise
    except (OSError, ValueError) as error:
        raise OutputError(getattr(error, "strerror", None) or str(error)) from None


def _summary_command(args):
    if sys.stdout is None:  # before any work: nothing could be printed
        return _fail(["cannot write the output: standard output is closed"])
    refused = _weights_and_bounds_refused(args)
    if refused:
        print(f"valdor: {refused} (--help lists the options)", file=sys.stderr)
        return 2
    plot = None
    if args.plot:
        try:
            plot = _plot_format(args.plot)
        except InputError as error:
            return _fail([str(error)])

    if args.delimiter is not None:
        reason = _datafile.check_delimiter(args.delimiter, args.decimal_comma)
        if reason:
            print(f"valdor: argument --delimiter: {reason}: {args.delimiter!r} "
                  "(--help lists the options)", file=sys.stderr)
            return 2
    samples, errors = [], []
    for name in args.files:
        try:
            samples.append((name, *read_weighted(name, args)))
        except InputError as error:
            errors.append(str(error))
    if errors:
        return _fail(errors)

    summaries = []
    for name, values, weights in samples:
        with _progress_shown(f"valdor: {name}"), warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always", RuntimeWarning)
            result = _summary.summary(values, bandwidth=args.bandwidth, nan_policy="omit",
                                  workers=args.workers, weights=weights, bounds=args.bounds)
        _warn(name, caught)
        summaries.append((name, values, result))
    intervals = [_intervals(name, values, args) for name, values, _ in samples] if args.interval \
        else [None] * len(samples)

    if args.json:
        records = [{"sample": name, **{key: _json_value(value)
                                       for key, value in result.as_dict().items()}}
                   for name, _, result in summaries]
        for record, found in zip(records, intervals):
            if found is not None:
                record["interval"] = _interval_record(args, found)
        _write_output(json.dumps(records, indent=2, allow_nan=False))
    else:
        _write_output("\n\n".join(result.to_text(name) + _interval_text(args, found)
                                    for (name, _, result), found in zip(summaries, intervals)))

    if plot:
        file_format, module = plot
        try:
            module.save(summaries, args.plot, file_format=file_format, column=args.column)
        except OSError as error:
            return _fail([f"{args.plot}: cannot write the plot: {error.strerror or error}"])
    return 0


# ---------------------------------------------------------------------------
# --weights and --bounds: the summary of a weighted or bounded sample


def _weights_and_bounds_refused(args):
    """Why the options cannot go with --weights or --bounds, or None."""
    if args.weights is None and args.bounds is None:
        return None
    given = " and ".join(option for option, value in (("--weights", args.weights),
                                                      ("--bounds", args.bounds)) if value is not None)
    if args.weights is not None and args.column is None:
        return "--weights needs --column: the values are one column, the weights another"
    if args.weights is not None and args.weights == args.column:
        return f"--weights names the column of the values ({args.column})"
    if args.weights is not None and _rules.bandwidth_argument(args.bandwidth)[0] is not None:
        return (f"the bandwidth rule {args.bandwidth} takes no --weights: give a bandwidth, or "
                "leave the library's rule")
    if args.interval:
        return f"--interval takes no {given}: the bootstrap resamples the values alone"
    if args.plot:
        return f"--plot draws the unweighted, unbounded density: it takes no {given} yet"
    return None


# ---------------------------------------------------------------------------
# --interval: the bootstrap interval of each estimate

INTERVAL_METHODS = ("kernel", "window", "weighted")


def _intervals(name, values, args):
    """{method: ModeIntervalResult} of one sample, all from the seed of the command."""
    found = {}
    for method in INTERVAL_METHODS:
        with _progress_shown(f"valdor: {name}: {method} interval"), \
                warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always", RuntimeWarning)
            found[method] = _interval.mode_interval(
                values, method, confidence_level=args.confidence_level,
                n_resamples=args.resamples, interval=args.interval_method, seed=args.seed,
                workers=args.workers, nan_policy="omit")
        _warn(f"{name}: {method} interval", caught)
    return found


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


def _delimiter(text):
    """--delimiter: one character, or 'tab' (also written \\t), that no value holds."""
    if text in ("tab", "\\t"):
        return "\t"
    if len(text) != 1 or text in '"#\r\n':
        raise argparse.ArgumentTypeError(
            f"must be one character other than a quote or '#' (or 'tab'), not {text!r}")
    reason = _datafile.check_delimiter(text)
    if reason:
        raise argparse.ArgumentTypeError(f"{reason}: {text!r}")
    return text


def _bandwidth(text):
    """--bandwidth: a rule's name, or a positive finite number."""
    if text in _rules.RULES:
        return text
    try:
        value = float(text)
    except ValueError:
        value = math.nan
    if not (value > 0.0 and math.isfinite(value)):
        raise argparse.ArgumentTypeError(
            f"must be a positive finite number or a rule ({', '.join(_rules.RULES)}), "
            f"not {text!r}")
    return value


def _positive_number(text):
    try:
        value = float(text)
    except ValueError:
        value = math.nan
    if not (value > 0.0 and math.isfinite(value)):
        raise argparse.ArgumentTypeError(f"must be a positive finite number, not {text!r}")
    return value


def _max_values(text):
    try:
        value = int(text)
    except ValueError:
        value = 0
    if not 1 <= value <= _api.MAX_COUNT:
        raise argparse.ArgumentTypeError(f"must be a whole number from 1 to {_api.MAX_COUNT}, "
                                         f"not {text!r}")
    return value


class _Parser(argparse.ArgumentParser):
    """An option error is one line too (argparse would print the usage above it)."""

    def error(self, message):
        if message == "argument --bounds: expected one argument":  # argparse took -1:1 for an option
            message += "; a negative lower bound is written --bounds=-1:1"
        self.exit(2, f"{self.prog}: {_datafile.printable(message)} (--help lists the options)\n")


def _parser():
    parser = _Parser(
        prog="valdor", description="Mode estimation of a sample of doubles, exact to the last bit.")
    parser.add_argument("--version", action="version", version=f"valdor {__version__}")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    summary = commands.add_parser(
        "summary", help="print the one-screen summary of each file",
        description="Prints quartiles, the bandwidth rule, the three mode estimates and the "
                    "skewness sign of each file. A file holds numbers separated by commas, "
                    "semicolons or blanks: one value to a line, one column of them with "
                    "--column, or any number to a line with --all-fields; a first line of "
                    "names above numbers is a header (read it with --column NAME); blank "
                    "lines and lines starting with '#' are skipped; 'NA', "
                    "'NaN' and empty fields are missing values and are left out. A UTF-8 "
                    "byte-order mark is ignored. An infinite value is an error unless "
                    "--keep-infinite. Lines are at most "
                    f"{_datafile.LINE_LIMIT} bytes long.")
    summary.add_argument("files", nargs="+", metavar="FILE", help="a file to read; - reads standard input")
    fields = summary.add_mutually_exclusive_group()
    fields.add_argument("--column", metavar="NAME|N",
                        help="read only this column: a header name (the first line is the "
                             "header), or a number from 1 (a first line that is not a number "
                             "there is taken as a header); every row holds as many fields as "
                             "the first")
    fields.add_argument("--all-fields", action="store_true",
                        help="read every field of every line as one sample (without it or "
                             "--column, a line holds one value)")
    summary.add_argument("--decimal-comma", action="store_true",
                         help="the decimal mark is a comma (1,5 is 1.5); fields are then "
                              "separated by semicolons or blanks")
    summary.add_argument("--delimiter", type=_delimiter, metavar="CHAR",
                         help="the one character that separates fields ('tab' for a tab); "
                              "default: a comma, a semicolon or a run of blanks")
    summary.add_argument("--keep-infinite", action="store_true",
                         help="keep infinite values (in --json the strings \"inf\" and \"-inf\")")
    summary.add_argument("--max-values", type=_max_values, metavar="N",
                         default=_datafile.DEFAULT_MAX_VALUES,
                         help=f"read at most N values from a file (default "
                              f"{_datafile.DEFAULT_MAX_VALUES}, at most {_api.MAX_COUNT})")
    summary.add_argument("--json", action="store_true",
                         help="print the summaries as a JSON list (null where there is no "
                              "estimate)")
    summary.add_argument("--plot", metavar="OUT.png|svg|pdf",
                         help="draw the histogram, the kernel density and the three modes, in "
                              "the format the file name ends in")
    summary.add_argument("--bandwidth", type=_bandwidth, metavar="RULE|H",
                         help="the kernel mode's bandwidth: a positive number, or a rule: "
                              "valdor (the library's, the default), scott, silverman (as "
                              "scipy's gaussian_kde), nrd0, nrd (as R's bw.nrd0, bw.nrd)")
    summary.add_argument("--workers", type=int, default=1, metavar="N",
                         help="threads for the kernel densities (-1: one per CPU; at most the "
                              "number of CPUs; default 1)")
    summary.add_argument("--weights", metavar="COLUMN",
                         help="the column of the values' weights (finite, >= 0; a zero leaves "
                              "the value out), with --column for the values: the bandwidth "
                              "rule, the kernel mode and the window modes are weighted (their "
                              "automatic width needs 39 values of positive weight), and so is "
                              "the list of modes (up to 30,000 values); the quantiles and the "
                              "skewness sign, which have no weighted form here, are not computed")
    summary.add_argument("--bounds", type=_cli_posterior.one_support("the summary has one sample"),
                         metavar="LOW:HIGH",
                         help="the support of the values (an empty side: no bound; a negative "
                              "LOW needs --bounds=LOW:HIGH): the kernel mode is the bounded "
                              "(reflection) one, never outside, and so is the list of modes (up "
                              "to 30,000 values); the window modes take no bounds")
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
    _cli_posterior.add_parser(commands, _positive_number, _max_values, _delimiter)
    _modes_cli.add_command(commands, _delimiter, _max_values, _api.MAX_COUNT, _bandwidth)
    return parser


def _exit_at_once(status):
    """Ends the process without waiting for a library call that runs in a daemon thread."""
    for stream in (sys.stdout, sys.stderr):
        try:
            stream.flush()
        except (OSError, ValueError, AttributeError):  # AttributeError: a closed stdout is None
            pass
    os._exit(status)


def main(argv=None):
    try:
        try:
            args = _parser().parse_args(argv)
        except SystemExit:
            if sys.stdout is not None:  # --help or --version wrote there
                try:
                    sys.stdout.flush()
                except BrokenPipeError:
                    raise
                except OSError as error:
                    raise OutputError(error.strerror or str(error)) from None
            raise
        except BrokenPipeError:
            raise
        except OSError as error:  # writing --help or --version failed
            raise OutputError(error.strerror or str(error)) from None
        if args.command == "posterior":
            if sys.stdout is None:
                return _fail(["cannot write the output: standard output is closed"])
            return _cli_posterior.command(args, _fail, _warn, _write_output, _json_value)
        if args.command == "modes":
            return _modes_cli.run(args, read_sample, _json_value, _warn, _fail, _progress_shown)
        if args.interval and args.seed is None:
            args.seed = int(np.random.SeedSequence().entropy)  # one seed for every sample, printed
        return _summary_command(args)
    except KeyboardInterrupt:
        print("\nvaldor: interrupted", file=sys.stderr)
        _exit_at_once(INTERRUPTED)
    except BrokenPipeError:  # e.g. piped into head: the reader has gone
        _exit_at_once(1)
    except OutputError as error:
        # What is buffered cannot be written either: end without the interpreter's own
        # attempt at exit, which would print a second message.
        _fail([f"cannot write the output: {error}"])
        _exit_at_once(1)
    except MemoryError:
        return _fail(["out of memory"])
    except OSError as error:  # the library was not found
        print(error, file=sys.stderr)
        return 1
    except ValueError as error:  # e.g. --workers 0
        print(f"valdor: {error}", file=sys.stderr)
        return 2
