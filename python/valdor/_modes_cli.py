"""``valdor modes FILE...``: the report of every mode of each file's kernel density."""

import json
import sys
import warnings

from . import _cli_posterior, _datafile, _modes, _weighted_file

HEADINGS = ("mode", "location", "density", "prominence", "basin_low", "basin_high", "mass")


def add_command(commands, delimiter, max_values, max_count, bandwidth):
    """The ``modes`` subcommand, with the reading options of ``summary``."""
    parser = commands.add_parser(
        "modes", help="list every mode of each file's kernel density",
        description="Lists the modes of the kernel density of each file, left to right: the "
                    "location, its density, its prominence (how far it rises above the valley "
                    "towards higher ground), its basin (the values between the lowest "
                    "densities to the neighbouring modes) and the share of the values in it. "
                    "Files are read as by 'valdor summary'; missing values are left out.")
    parser.add_argument("files", nargs="+", metavar="FILE", help="a file to read; - reads standard input")
    parser.add_argument("--column", metavar="NAME|N", help="read only this column (as in 'summary')")
    parser.add_argument("--delimiter", type=delimiter, metavar="CHAR",
                        help="the one character that separates fields ('tab' for a tab)")
    parser.add_argument("--decimal-comma", action="store_true",
                        help="read 1,5 as 1.5 (fields then separated by semicolons or blanks)")
    parser.add_argument("--keep-infinite", action="store_true",
                        help="keep infinite values (they count in the densities' 1 / (h n) only)")
    parser.add_argument("--max-values", type=max_values, metavar="N", default=_datafile.DEFAULT_MAX_VALUES,
                        help=f"read at most N values from a file (default {_datafile.DEFAULT_MAX_VALUES}, "
                             f"at most {max_count})")
    parser.add_argument("--bandwidth", type=bandwidth, metavar="RULE|H",
                        help="the kernel bandwidth: a positive number, or a rule as in 'summary' "
                             "(default: the library's rule of thumb on each file)")
    parser.add_argument("--min-prominence", type=float, default=_modes.MIN_PROMINENCE, metavar="P",
                        help=f"report a peak when it rises at least P times the highest density "
                             f"above the valley towards higher ground (0: every peak; default "
                             f"{_modes.MIN_PROMINENCE})")
    parser.add_argument("--weights", metavar="NAME|N",
                        help="the column of each value's weight (finite, >= 0; 0 leaves the value "
                             "out), read from the same file as the values; needs --column")
    parser.add_argument("--bounds", type=_cli_posterior.one_support("an empty side: no bound"),
                        metavar="LOW:HIGH",
                        help="the support of the density (reflected in each finite bound, which is "
                             "then searched as a mode too); an empty side is no bound: --bounds 0:")
    parser.add_argument("--json", action="store_true",
                        help="print the reports as a JSON list (null where there is no estimate)")
    return parser


def _table(name, result):
    g = lambda v: format(v, ".10g")  # noqa: E731
    rows = [HEADINGS] + [
        (str(i + 1),) + tuple(g(float(getattr(result, c)[i])) for c in _modes.COLUMNS)
        for i in range(len(result))]
    widths = [max(len(row[j]) for row in rows) for j in range(len(HEADINGS))]
    lines = [f"{name}: bandwidth {g(result.bandwidth)}, {len(result)} mode(s)"]
    lines += ["  ".join(cell.rjust(w) for cell, w in zip(row, widths)) for row in rows]
    return "\n".join(lines)


def _usage(message):
    """An option the command cannot take: one line, status 2, as the summary's."""
    print(f"valdor: {message} (--help lists the options)", file=sys.stderr)
    return 2


def run(args, read_sample, json_value, warn, fail, progress_shown):
    """Runs ``valdor modes``; the helpers are those of the command line's ``summary``."""
    from ._datafile import InputError

    if args.weights is not None and args.column is None:
        return _usage("--weights needs --column: the values are one column, the weights another")
    if args.weights is not None and args.weights == args.column:
        return _usage(f"--weights names the column of the values ({args.column})")
    if args.delimiter is not None:
        reason = _datafile.check_delimiter(args.delimiter, args.decimal_comma)
        if reason:
            return _usage(f"argument --delimiter: {reason}: {args.delimiter!r}")
    args.all_fields = False  # a file is one sample, as in the summary without --all-fields
    samples, errors = [], []
    for name in args.files:
        try:
            # As the summary reads them: a present value's missing or negative weight is an
            # error, a missing value's weight is ignored, a value outside --bounds is refused.
            samples.append((name, *_weighted_file.read_weighted(name, args)))
        except InputError as error:
            errors.append(str(error))
    if errors:
        return fail(errors)

    reports = []
    for name, values, weights in samples:
        with progress_shown(f"valdor: {name}"), warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always", RuntimeWarning)
            try:
                result = _modes.modes(values, args.bandwidth, weights=weights, bounds=args.bounds,
                                      min_prominence=args.min_prominence, nan_policy="omit")
            except (ValueError, TypeError) as error:
                return fail([f"{name}: {error.args[0] if error.args else error}"])
        warn(name, caught)
        reports.append((name, result))

    if args.json:
        records = [{"sample": name, "bandwidth": json_value(result.bandwidth),
                    "modes": [{c: json_value(float(getattr(result, c)[i])) for c in _modes.COLUMNS}
                              for i in range(len(result))]}
                   for name, result in reports]
        print(json.dumps(records, indent=2, allow_nan=False))
    else:
        print("\n\n".join(_table(name, result) for name, result in reports))
    sys.stdout.flush()
    return 0
