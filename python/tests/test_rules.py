"""The binding rules shared with the R package: every row of tests/bindings/rules.tsv, with
the outcome its ``python`` column states (the R suite reads the ``r`` column)."""

import csv
import math
import pathlib
import warnings

import numpy as np
import pytest

import valdor
from reference import bits

RULES = pathlib.Path(__file__).resolve().parents[2] / "tests" / "bindings" / "rules.tsv"

FUNCTIONS = {
    "quantile": valdor.quantile,
    "bandwidth": valdor.bandwidth,
    "kernel_density": valdor.kernel_density,
    "kernel_mode": valdor.kernel_mode,
    "window_mode": valdor.window_mode,
    "weighted_window_mode": valdor.weighted_window_mode,
    "leans_right": valdor.leans_right,
    "mode": valdor.mode,
    # The summary's kernel mode and bandwidth stand for the whole summary.
    "summary": lambda x, **kw: _kernel_of(valdor.summary(x, **kw)),
    # A report stands for its locations and bandwidth.
    "modes": lambda x, **kw: _locations_of(valdor.modes(x, **kw)),
    # An interval stands for its bounds.
    "mode_interval": lambda x, **kw: list(valdor.mode_interval(x, **kw).confidence_interval),
}
def _locations_of(report):
    return report.location.tolist() + [report.bandwidth]


def _kernel_of(summary):
    return valdor.ModeResult(summary.kernel_mode, summary.kernel_bandwidth)


# The table's neutral argument names, where Python's differ.
ARGUMENTS = {"missing": "nan_policy", "sorted": "assume_sorted"}


class _Missing:
    """NA of the table: NaN in a plain list, pd.NA in a pandas nullable array."""


NA = _Missing()


def _plain(values):
    return [math.nan if v is NA else v for v in values]


def _generator(*values):
    return (v for v in values)


def _nullable(dtype):
    def build(values):
        pd = pytest.importorskip("pandas")
        return pd.Series([None if v is NA else v for v in values], dtype=dtype)
    return build


NOTATION = {
    "nan": math.nan, "inf": math.inf, "NA": NA, "true": True, "false": False, "None": None,
    "masked": lambda values, mask: np.ma.array(_plain(values), mask=mask),
    "matrix": lambda *rows: [_plain(r) for r in rows],
    "set": lambda *values: set(values),
    "generator": _generator,
    "Float64": _nullable("Float64"),
    "Int64": _nullable("Int64"),
}


def parse(text):
    """A value of the table's notation: Python literals with nan, inf, NA, true, false and
    the constructors above; a plain list with NA holds NaN there."""
    value = eval(text, {"__builtins__": {}}, NOTATION)  # the table is this repository's own
    return _plain(value) if isinstance(value, list) and not any(
        isinstance(v, list) for v in value) else (math.nan if value is NA else value)


def parse_arguments(text):
    arguments = {}
    for item in filter(None, (part.strip() for part in text.split(";"))):
        name, value = item.split("=", 1)
        name = name.strip()
        value = value.strip()
        if name == "missing":
            arguments[ARGUMENTS[name]] = value
        else:
            arguments[ARGUMENTS.get(name, name)] = parse(value)
    return arguments


def call(function, x, arguments):
    """The result and the package's warnings: (message, whether it is about the data)."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = FUNCTIONS[function](x, **arguments)
    messages = [(str(w.message), issubclass(w.category, valdor.DegenerateDataWarning))
                for w in caught if issubclass(w.category, RuntimeWarning)]
    return result, messages


def comparable(result):
    """A result as a list of floats (a mode result as [mode, bandwidth]), or itself."""
    if isinstance(result, (valdor.ModeResult, valdor.WindowModeResult)):
        return [result[0], result[1]]
    if isinstance(result, np.ndarray):
        return result.tolist()
    return result


def same_value(actual, expected):
    """Bits equal (sign of zero included), any NaN equal to any NaN, bools and None as is."""
    if isinstance(expected, list):
        return (isinstance(actual, list) and len(actual) == len(expected)
                and all(same_value(a, e) for a, e in zip(actual, expected)))
    if expected is None or isinstance(expected, bool):
        return actual is expected
    if isinstance(actual, bool) or actual is None:
        return False
    if math.isnan(expected):
        return math.isnan(actual)
    return bits(actual) == bits(float(expected))


def rows():
    with open(RULES, newline="") as table:
        return [row for row in csv.DictReader(table, delimiter="\t", quoting=csv.QUOTE_NONE)]


@pytest.mark.parametrize("row", [pytest.param(r, id=r["id"]) for r in rows()])
def test_rule(row):
    expectation = row["python"]
    if expectation == "n/a":
        pytest.skip("not a Python case")
    x, arguments = parse(row["x"]), parse_arguments(row["args"])
    if expectation.startswith("raises "):
        error, words = expectation[len("raises "):].split(": ", 1)
        with pytest.raises((TypeError, ValueError)) as raised:
            call(row["function"], x, arguments)
        assert type(raised.value).__name__ == error
        assert words in str(raised.value)
        return
    expectation, _, warns = expectation.partition(" warns ")
    kind, _, literal = expectation.partition(" ")
    result, messages = call(row["function"], x, arguments)
    if kind == "value":
        expected = parse(literal)
    else:
        assert kind == "like", f"unknown expectation {row['python']!r}"
        other, _, other_arguments = literal.partition(";")
        like = {k: v for k, v in arguments.items() if k != "nan_policy"}
        like.update(parse_arguments(other_arguments))
        expected, _ = call(row["function"], parse(other), like)
        expected = comparable(expected)
    assert same_value(comparable(result), expected), (comparable(result), expected)
    if warns:
        assert any(warns in m for m, _ in messages), messages
        # An overflow warning suggests rescaling; a warning about the data is its own class.
        assert all(about_data or "Rescale the sample" in m for m, about_data in messages), messages
    else:
        assert messages == []
