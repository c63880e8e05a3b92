import contextlib
import io
import json
import math
import os
import pathlib
import subprocess
import sys
import tempfile

import numpy as np
import pytest
from hypothesis import example, given, settings
from hypothesis import strategies as st

import reference
import valdor
from valdor import _cli, _datafile

SAMPLES = sorted(reference.DATA.glob("*.txt"))
PACKAGE_ROOT = pathlib.Path(valdor.__file__).resolve().parents[1]


def run(capsys, *argv):
    code = _cli.main(list(argv))
    out, err = capsys.readouterr()
    return code, out, err


def expected_record(values):
    ordered = np.sort(values[~np.isnan(values)], kind="stable")
    record = {"count": ordered.size, "missing": int(np.isnan(values).sum()),
              "min": ordered[0], "max": ordered[-1]}
    for key, p in (("q1", 0.25), ("median", 0.5), ("q3", 0.75), ("q025", 0.025), ("q975", 0.975)):
        record[key] = reference.quantile(ordered, p)
    record["bandwidth_rule"] = reference.smooth_par(ordered)
    for prefix, half, entry in (("kernel", "kernel_bandwidth", "kernestim"),
                                ("window", "window_half_width", "histestim"),
                                ("weighted", "weighted_half_width", "distestim")):
        record[f"{prefix}_mode"], record[half] = reference.estimator(entry, ordered, 0.0)
    record["leans_right"] = reference.skewcheck(ordered)
    # Where the data leave an estimate undefined, it is null and the reason says why.
    reasons = {}
    if record["kernel_bandwidth"] == 0.0:
        reasons["kernel_mode"] = ("the automatic bandwidth is 0 because the quartiles are equal"
                                  if record["q1"] == record["q3"] else
                                  "the automatic bandwidth underflowed to 0 (the quartile range "
                                  "is nearly 0)")
        record["kernel_mode"] = math.nan
    if ordered.size < 39:
        for key in ("window_mode", "weighted_mode"):
            reasons[key] = "the automatic width needs at least 39 values"
            record[key] = math.nan
    elif math.isnan(record["weighted_mode"]):
        reasons["weighted_mode"] = "the fullest window's members all equal its centre"
    record["reasons"], record["kernel_rule"] = reasons, "valdor"
    record["modes"] = [] if "kernel_mode" in reasons else \
        valdor.modes(ordered, record["kernel_bandwidth"]).location.tolist()
    return {k: (None if isinstance(v, float) and math.isnan(v) else v) for k, v in record.items()}


def test_json_summaries_of_the_bundled_samples(capsys):
    code, out, err = run(capsys, "summary", "--json", *map(str, SAMPLES))
    assert (code, err) == (0, "")
    records = json.loads(out)
    assert [r.pop("sample") for r in records] == list(map(str, SAMPLES))
    for path, record in zip(SAMPLES, records):
        assert record == expected_record(np.loadtxt(path)), path.name


@pytest.mark.skipif(not os.environ.get("VALDOR_SUMMARY_PROGRAM"),
                    reason="VALDOR_SUMMARY_PROGRAM (the C example program) is not set")
@pytest.mark.parametrize("path", SAMPLES, ids=lambda p: p.name)
def test_text_summary_is_the_one_of_the_c_example(capsys, path):
    c_program = subprocess.run([os.environ["VALDOR_SUMMARY_PROGRAM"], str(path)],
                               capture_output=True, text=True, check=True).stdout
    code, out, _ = run(capsys, "summary", str(path))
    assert (code, out) == (0, c_program)


def test_csv_columns_and_missing_values(tmp_path, capsys, monkeypatch):
    plain = [3.6, 1.8, 3.333, 2.283, 4.533, 2.883, 4.7, 3.6, 1.95, 4.35]
    rows = ["id,eruptions,note"] + [f"{i},{v},x" for i, v in enumerate(plain)]
    rows[3] = "3,NA,x"
    rows[6] = "6,,x"
    rows[8] = '8," nan ",x'
    table = tmp_path / "table.csv"
    table.write_text("\n".join(rows) + "\n")
    values = np.array(plain)
    values[[2, 5, 7]] = np.nan
    expected = dict(expected_record(values), sample=str(table))
    assert expected["missing"] == 3
    for column in ("eruptions", "2"):  # by header name, or by number with the header skipped
        code, out, _ = run(capsys, "summary", "--json", "--column", column, str(table))
        assert (code, json.loads(out)) == (0, [expected])
    # Standard input, one number per line; blank lines are skipped.
    monkeypatch.setattr(sys, "stdin", io.TextIOWrapper(io.BytesIO(b"1\n\n2\n2\nNA\n7\n")))
    code, out, _ = run(capsys, "summary", "--json", "-")
    assert (code, json.loads(out)) == (0, [dict(expected_record(np.array([1, 2, 2, np.nan, 7.0])),
                                                sample="-")])
    code, out, _ = run(capsys, "summary", str(table), "--column", "eruptions")
    assert out.splitlines()[:3] == [f"sample          {table}", "count           7",
                                    "missing         3"]


C_PROGRAM = os.environ.get("VALDOR_SUMMARY_PROGRAM")
needs_c_program = pytest.mark.skipif(not C_PROGRAM, reason="VALDOR_SUMMARY_PROGRAM (the C example "
                                                         "program) is not set")
LONG_LINE = b"1" * (_datafile.LINE_LIMIT + 1)
MANY_LINES = 300_000  # more than one block of reading

# Bad inputs: content (None: no such file), options, the one-line message after the program's
# name, and whether the C example program (which has no --column) reads it too.
BAD_INPUTS = [
    (b"1.5\n2.5\nabc\n4\n", [], "{f}:3: not a number: 'abc'", True),
    (b"1.5\n1_000\n", [], "{f}:2: not a number: '1_000'", True),
    (b"1.5\n2.5, 3x\n", ["--all-fields"], "{f}:2: not a number: '3x'", True),
    (b"0x10\n", [], "{f}:1: not a number: '0x10'", True),
    (b"1\n" + b"y" * 50 + b"\n", [], "{f}:2: not a number: '" + "y" * 40 + "...'", True),
    (b"1\n2 \"3\n", [], "{f}:2: a quote is not closed", True),
    (b"1\ninf\n", [], "{f}:2: infinite value: 'inf' (--keep-infinite keeps it)", True),
    (b"1\n-1e999\n", [], "{f}:2: infinite value: '-1e999' (--keep-infinite keeps it)", True),
    (b"1.5\n\xff\xfe\n", [], "{f}:2: not UTF-8 text", True),
    (b"1\n\xed\xa0\x80\n", [], "{f}:2: not UTF-8 text", True),  # a surrogate
    (b"1\n2\x00\n", [], "{f}:2: not text (a NUL byte)", True),
    (b"1\n" + LONG_LINE, [], f"{{f}}:2: line longer than {_datafile.LINE_LIMIT} bytes", True),
    (b"1\nabc\n\x00\n", [], "{f}:2: not a number: 'abc'", True),  # the first bad line
    (b"1.5\r\n" * MANY_LINES + b"x\r\n", [], f"{{f}}:{MANY_LINES + 1}: not a number: 'x'", True),
    (b"", [], "{f}: no values", True),
    (b"\xef\xbb\xbf# only a comment\n\n", [], "{f}: no values", True),
    (b"NA\nnan\n, ;\n", ["--all-fields"], "{f}: no values (only missing ones)", True),
    (b"1 2\n3 NA\n", ["--max-values", "3", "--all-fields"],
     "{f}: more than 3 values (--max-values raises the bound)", True),
    (None, [], "{f}: cannot read: No such file or directory", True),
    (b"a,b\n1,2\n", ["--column", "c"], "{f}:1: no column named 'c' in the header (a, b)", False),
    (b"a,b\n1,2\n3\n", ["--column", "2"], "{f}:3: no column 2 (the line has 1 fields)", False),
    (b"a,b\n1,2\n3,x\n", ["--column", "b"], "{f}:3: not a number: 'x'", False),
    # One sample is one column: several fields on a line need --column or --all-fields.
    (b"1 2\n", [], "{f}:1: 2 fields on one line (--all-fields reads every field; valdor summary "
     "--column N reads one)", True),
    (b"1,5\n2,5\n2,7\n", [], "{f}:1: 2 fields on one line (--all-fields reads every field; "
     "valdor summary --column N reads one; --decimal-comma reads 1,5 as 1.5)", True),
    (b"1.5\n2.5\n" * MANY_LINES + b"3 4\n", [], f"{{f}}:{2 * MANY_LINES + 1}: 2 fields on one "
     "line (--all-fields reads every field; valdor summary --column N reads one)", True),
    # A first line of names above numbers is a header.
    (b"id,value\n1,2.5\n", [], "{f}:1: not a number: 'id' (a header line? valdor summary "
     "--column NAME reads one column)", True),
    (b"# depths\neruptions\r\n\n3.6\n", ["--all-fields"], "{f}:2: not a number: 'eruptions' "
     "(a header line? valdor summary --column NAME reads one column)", True),
    (b"abc\n", [], "{f}:1: not a number: 'abc'", True),
    (b"abc\ndef\n", [], "{f}:1: not a number: 'abc'", True),
    (b"abc\n\x00\n", [], "{f}:1: not a number: 'abc'", True),
    (b"1,x\n2,3\n", ["--all-fields"], "{f}:1: not a number: 'x'", True),
    # Under --decimal-comma the comma is the mark, and a point is no number.
    (b"1,5\n2.5\n", ["--decimal-comma"], "{f}:2: not a number: '2.5'", True),
    (b"1,5;2,5\n", ["--decimal-comma"], "{f}:1: 2 fields on one line (--all-fields reads every "
     "field; valdor summary --column N reads one)", True),
    # Every row of a column holds as many fields as the first.
    (b"a;b\n1;2\n3;4;5\n", ["--column", "a"], "{f}:3: 3 fields, where line 1 has 2", False),
    (b"1,2\n3,4,5\n", ["--column", "1"], "{f}:2: 3 fields, where line 1 has 2", False),
    (b"a;b\n1,5;2,5\n", ["--column", "a"], "{f}:2: 4 fields, where line 1 has 2 (--decimal-comma reads 1,5 "
     "as 1.5)", False),  # decimal commas between semicolons
    # A file's control characters reach a message as escapes.
    (b"1\n2\x1b[2J\n", [], "{f}:2: not a number: '2\\x1b[2J'", True),
    (b"1\n2\r3\n", [], "{f}:2: not a number: '2\\x0d3'", True),
    (b"1\n2\x7f\xc2\x9b\n", [], "{f}:2: not a number: '2\\x7f\\u009b'", True),
]


@pytest.mark.parametrize("content, argv, message, _", BAD_INPUTS,
                         ids=[repr(row[0][:20]) if row[0] else "missing" for row in BAD_INPUTS])
def test_bad_files_name_the_file_and_line(tmp_path, capsys, content, argv, message, _):
    bad = tmp_path / "bad.txt"
    if content is not None:
        bad.write_bytes(content)
    good = tmp_path / "good.txt"
    good.write_text("a,b,c\n1,2,3\n2,3,4\n4,5,6\n" if "--column" in argv else "1\n2\n2\n")
    code, out, err = run(capsys, "summary", str(good), str(bad), *argv)
    assert (code, out) == (1, "")  # nothing printed for the good file either
    assert err == "valdor: " + message.format(f=bad) + "\n"


@needs_c_program
@pytest.mark.parametrize("content, argv, message", [row[:3] for row in BAD_INPUTS if row[3]],
                         ids=[repr(row[0][:20]) if row[0] else "missing"
                              for row in BAD_INPUTS if row[3]])
def test_the_c_program_gives_the_same_messages(tmp_path, content, argv, message):
    bad = tmp_path / "bad.txt"
    if content is not None:
        bad.write_bytes(content)
    done = subprocess.run([C_PROGRAM, *argv, str(bad)], capture_output=True, text=True)
    assert (done.returncode, done.stdout) == (1, "")
    assert done.stderr == "valdor-summary: " + message.format(f=bad) + "\n"


# Bounded samples that the C example program summarises as valdor summary --bounds does: one
# value a line, so the two read the same sample (with --weights the command reads a second
# column, which the C program has none of). Each fixture: content, the --bounds text.
_rng = np.random.default_rng(23)
BOUNDED_FIXTURES = {
    "zeros at a bound of 0": (b"0\n-0\n0.5\n1\n1\n2\n", "0:2"),
    "a gamma sample at 0": ("\n".join(map(repr, _rng.gamma(1.0, size=300).tolist())).encode(), "0:"),
    "missing values, an upper bound": (b"1\nNA\n2\n2\n3\n" * 10, ":3"),
    "one value": (b"4\n", "4:4"),
    "both sides empty": (b"1\n2\n2\n3\n", ":"),
    "too many values for the report": ("\n".join(map(repr, np.abs(_rng.standard_normal(30_001))
                                                        .tolist())).encode(), "0:"),
}


@needs_c_program
@pytest.mark.parametrize("content, bounds", list(BOUNDED_FIXTURES.values()) +
                         [(path, "0:") for path in SAMPLES],
                         ids=list(BOUNDED_FIXTURES) + [p.name for p in SAMPLES])
def test_the_c_program_summarises_a_bounded_sample_as_the_command(tmp_path, capsys, content, bounds):
    if isinstance(content, pathlib.Path):
        path = content
    else:
        path = tmp_path / "sample.txt"
        path.write_bytes(content)
    argv = [f"--bounds={bounds}", str(path)]
    c_program = subprocess.run([C_PROGRAM, *argv], capture_output=True, text=True)
    code, out, _ = run(capsys, "summary", *argv)
    assert (c_program.returncode, c_program.stdout) == (code, out) == (0, out)
    assert "\nbounds          " in out


@needs_c_program
@pytest.mark.parametrize("content, bounds, message", [
    (b"1\nNA\n2\n1e-7\n3\n", "1:3", "the value 1e-07 of data row 4 lies outside --bounds 1:3"),
    (b"1\n2\n30\n", "-1.5:2.5", "the value 30.0 of data row 3 lies outside --bounds -1.5:2.5"),
    (b"0.1\n-0\n", "0.1:", "the value -0.0 of data row 2 lies outside --bounds 0.10000000000000001:"),
    (b"1e20\n", ":1", "the value 1e+20 of data row 1 lies outside --bounds :1"),
    (b"5\ninf\n", "0:10", "the value inf of data row 2 lies outside --bounds 0:10"),
])
def test_the_c_program_refuses_a_value_outside_the_bounds_as_the_command(tmp_path, capsys, content, bounds,
                                                                       message):
    path = tmp_path / "sample.txt"
    path.write_bytes(content)
    argv = [f"--bounds={bounds}", "--keep-infinite", str(path)]
    code, out, err = run(capsys, "summary", *argv)
    assert (code, out, err) == (1, "", f"valdor: {path}: {message}\n")
    done = subprocess.run([C_PROGRAM, *argv], capture_output=True, text=True)
    assert (done.returncode, done.stdout, done.stderr) == (1, "", f"valdor-summary: {path}: {message}\n")


@needs_c_program
@pytest.mark.parametrize("bounds", ["3:2", "x:1", "0:inf", "12", "0:nan"])
def test_the_c_program_refuses_bad_bounds(tmp_path, bounds):
    path = tmp_path / "sample.txt"
    path.write_text("1\n2\n")
    done = subprocess.run([C_PROGRAM, f"--bounds={bounds}", str(path)], capture_output=True, text=True)
    assert (done.returncode, done.stdout) == (2, "")
    assert done.stderr.startswith("valdor-summary: --bounds ") and f"'{bounds}'" in done.stderr


NAN = math.nan
# Good inputs: content, options, the values read (NaN: missing), whether the C program reads it.
GOOD_INPUTS = [
    (b"\xef\xbb\xbf1.5\n2\n2\n3\n", ["--column", "1"], [1.5, 2, 2, 3], False),
    (b"\xef\xbb\xbf1.5\n2\n2\n3\n", [], [1.5, 2, 2, 3], True),
    (b"# eruptions\n 1, 2;3\t4  5\n\n  # more\n6,,7\r\n8 ,9 ; 10\n", ["--all-fields"],
     [1, 2, 3, 4, 5, 6, NAN, 7, 8, 9, 10], True),
    (b'"1.5", " nan ",2\n"3" 4\n', ["--all-fields"], [1.5, NAN, 2, 3, 4], True),
    (b"1;2;;3\n4; 5\n", ["--delimiter", ";", "--all-fields"], [1, 2, NAN, 3, 4, 5], True),
    (b"1 2  3\n", ["--delimiter", " ", "--all-fields"], [1, 2, NAN, 3], True),
    (b"1\t2\t\t3\n", ["--delimiter", "tab", "--all-fields"], [1, 2, NAN, 3], True),
    (b"NA\n+NaN\n-nan\nna\n1\n2\n", [], [NAN, NAN, NAN, NAN, 1, 2], True),
    (b"1e308\n1.\n.5\n-0\n+2E-3\n1e-400\n007\n", [],
     [1e308, 1.0, 0.5, -0.0, 2e-3, 0.0, 7.0], True),
    (b"1,5\n2,5\n2,7\n", ["--decimal-comma"], [1.5, 2.5, 2.7], True),
    (b'1,5;2\n-0,25e1 "3,"\n,5\n', ["--decimal-comma", "--all-fields"],
     [1.5, 2, -2.5, 3, 0.5], True),
    (b"a;b\n1,5;x\n2;y\n", ["--decimal-comma", "--column", "a"], [1.5, 2], False),
    (b"x\n1\n2\n", ["--column", "1"], [1, 2], False),
]


@pytest.mark.parametrize("content, argv, values, _", GOOD_INPUTS,
                         ids=[repr(row[0][:20]) for row in GOOD_INPUTS])
def test_input_format(tmp_path, capsys, content, argv, values, _):
    path = tmp_path / "sample.txt"
    path.write_bytes(content)
    code, out, err = run(capsys, "summary", "--json", str(path), *argv)
    assert code == 0
    assert all(": warning: " in line for line in err.splitlines())  # 1e308 overflows the cubes
    assert json.loads(out) == [dict(expected_record(np.array(values, dtype=float)),
                                    sample=str(path))]


@needs_c_program
@pytest.mark.parametrize("content, argv", [row[:2] for row in GOOD_INPUTS if row[3]],
                         ids=[repr(row[0][:20]) for row in GOOD_INPUTS if row[3]])
def test_the_c_program_reads_the_same_format(tmp_path, capsys, content, argv):
    path = tmp_path / "sample.txt"
    path.write_bytes(content)
    c_program = subprocess.run([C_PROGRAM, *argv, str(path)], capture_output=True, text=True,
                               check=True).stdout
    code, out, _ = run(capsys, "summary", str(path), *argv)
    assert (code, out) == (0, c_program)


@pytest.mark.parametrize("line", [b"0.1 -2e-3", b"0.1 -2e-3\r", b"0.1, -2e-3", b"\"0.1\" -2e-3"])
def test_blocks_of_lines_read_as_the_lines_do(line):
    """Many lines are read a block at a time (plain numbers at once, anything else line by
    line); the values are the same either way, across block ends, with a final line
    without its LF."""
    content = b"\n".join([line] * MANY_LINES)
    values = _datafile.read(io.BytesIO(content), "x", all_fields=True)
    assert np.array_equal(np.frombuffer(values), np.tile([0.1, -2e-3], MANY_LINES))


# Pieces of input that each rule of the format reacts to.
ATOMS = [b"1", b"2.5", b"-3e2", b" ", b"\t", b",", b";", b'"', b"NA", b"-nan", b"#", b"\n",
         b"\r\n", b"\r", b"inf", b"1e999", b"x", b"\xef\xbb\xbf", b"\xff", b"\x00", b".", b"e",
         b"+", b"\xc3\xa9", b"0x1", b"1_0", b"Infinity", b"1,5", b"\x1b", b"\xc2\x85"]


@needs_c_program
@settings(max_examples=150)
@given(content=st.lists(st.sampled_from(ATOMS), max_size=12).map(b"".join),
       bom=st.booleans(),
       argv=st.sampled_from([[], ["--delimiter", ";"], ["--delimiter", " "], ["--keep-infinite"],
                             ["--max-values", "2"], ["--all-fields"], ["--decimal-comma"],
                             ["--decimal-comma", "--all-fields", "--delimiter", ";"]]))
# An infinite value read with a decimal comma is quoted as the file writes it.
@example(content=b",1e999", bom=False, argv=["--decimal-comma"])
def test_both_programs_agree_on_any_input(content, bom, argv):
    with tempfile.TemporaryDirectory() as work:
        path = pathlib.Path(work) / "sample.txt"
        path.write_bytes(b"\xef\xbb\xbf" * bom + content)
        c_program = subprocess.run([C_PROGRAM, *argv, str(path)], capture_output=True)
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            code = _cli.main(["summary", *argv, str(path)])
    assert c_program.returncode == code
    assert c_program.stdout.decode() == out.getvalue()
    # The warnings differ in words (the C example has no overflow checks and names no
    # function); the errors are the same.
    def errors(text):
        return "".join(line for line in text.splitlines(keepends=True) if ": warning: " not in line)
    assert errors(c_program.stderr.decode()).replace("valdor-summary: ", "valdor: ") == \
        errors(err.getvalue())


def test_kept_infinite_values_are_strings_in_json(tmp_path, capsys):
    path = tmp_path / "sample.txt"
    path.write_text("1\ninf\n-Infinity\n2\n")
    code, out, err = run(capsys, "summary", "--json", "--keep-infinite", str(path))
    record = json.loads(out)[0]
    assert code == 0
    # The quantiles at the infinite ends are NaN: kept, but never silently; so are the
    # infinite values themselves, and the four values' window modes are undefined.
    lines = err.splitlines()
    assert lines[0].startswith(f"valdor: {path}: warning: valdor.quantile: ")
    assert all(line.startswith(f"valdor: {path}: warning: valdor.") for line in lines)
    assert any("the sample holds 2 infinite values" in line for line in lines)
    assert any("needs at least 39 values" in line for line in lines) and len(lines) == 3
    assert (record["count"], record["min"], record["max"]) == (4, "-inf", "inf")
    assert record["bandwidth_rule"] is None  # NaN: no estimate
    if C_PROGRAM:
        text = subprocess.run([C_PROGRAM, "--keep-infinite", str(path)], capture_output=True,
                              text=True, check=True).stdout
        assert text == run(capsys, "summary", "--keep-infinite", str(path))[1]


def test_overflow_is_a_warning_line_naming_the_file(tmp_path, capsys):
    path = tmp_path / "sample.txt"
    path.write_text("0\n0\n0\n3e103\n")  # the cubes of the deviations overflow
    code, out, err = run(capsys, "summary", str(path))
    assert code == 0 and "leans right     no" in out
    lines = err.splitlines()
    assert all(line.startswith(f"valdor: {path}: warning: valdor.") for line in lines)
    assert [line for line in lines if "Rescale" in line] == [
        line for line in lines if "cubed deviations" in line] and len(lines) == 2


def test_endless_input_stops_at_the_first_line(capsys):
    code, out, err = run(capsys, "summary", "/dev/zero")
    assert (code, out, err) == (1, "", "valdor: /dev/zero:1: not text (a NUL byte)\n")
    if C_PROGRAM:
        done = subprocess.run([C_PROGRAM, "/dev/zero"], capture_output=True, text=True, timeout=60)
        assert (done.returncode, done.stderr) == (1, "valdor-summary: /dev/zero:1: not text "
                                                     "(a NUL byte)\n")


def test_version(capsys):
    with pytest.raises(SystemExit) as done:
        _cli.main(["--version"])
    assert (done.value.code, capsys.readouterr().out) == (0, f"valdor {valdor.__version__}\n")
    if C_PROGRAM:
        out = subprocess.run([C_PROGRAM, "--version"], capture_output=True, text=True,
                             check=True).stdout
        assert out == f"valdor-summary {valdor.__version__}\n"


@pytest.mark.parametrize("argv, message", [
    (["summary"], "valdor summary: the following arguments are required: FILE"),
    (["summary", "--delimiter", "ab", "x"], "valdor summary: argument --delimiter: must be one "
     "character other than a quote or '#' (or 'tab'), not 'ab'"),
    (["summary", "--max-values", "0", "x"], "valdor summary: argument --max-values: must be a "
     "whole number from 1 to 2147483647, not '0'"),
])
def test_bad_options_are_one_line_and_status_2(capsys, argv, message):
    with pytest.raises(SystemExit) as raised:
        _cli.main(argv)
    assert (raised.value.code, capsys.readouterr().err) == (
        2, message + " (--help lists the options)\n")


@pytest.mark.parametrize("argv", [
    ["--delimiter", c] for c in ("1", ".", "-", "+", "e", "E", "n", "I", "a")
] + [["--delimiter", ",", "--decimal-comma"], ["--column", "1", "--all-fields"]])
def test_options_that_would_split_numbers_are_refused(tmp_path, capsys, argv):
    path = tmp_path / "sample.txt"
    path.write_text("1.5e1\n-2\n+3\n")
    try:
        code = _cli.main(["summary", *argv, str(path)])
    except SystemExit as done:
        code = done.code
    out, err = capsys.readouterr()
    assert code == 2, argv
    assert out == "" and err.startswith("valdor") and err.count("\n") == 1
    if C_PROGRAM and "--column" not in argv:
        done = subprocess.run([C_PROGRAM, *argv, str(path)], capture_output=True, text=True)
        assert (done.returncode, done.stdout, done.stderr.count("\n")) == (2, "", 1)


def test_control_characters_of_a_file_name_are_escaped(tmp_path, capsys):
    path = tmp_path / "bad\x1b]0;owned\x07.txt"
    path.write_bytes(b"x\n")
    shown = str(path).replace("\x1b", "\\x1b").replace("\x07", "\\x07")
    code, out, err = run(capsys, "summary", str(path))
    assert (code, err) == (1, f"valdor: {shown}:1: not a number: 'x'\n")
    if C_PROGRAM:
        done = subprocess.run([C_PROGRAM, str(path)], capture_output=True, text=True)
        assert done.stderr == f"valdor-summary: {shown}:1: not a number: 'x'\n"


@pytest.mark.parametrize("redirect, reason", [(">&-", "standard output is closed"),
                                              (">/dev/full", "No space left on device")])
@pytest.mark.parametrize("argv", [["summary", str(SAMPLES[0])],
                                  ["summary", "--json", str(SAMPLES[0])], ["--version"]])
def test_output_that_cannot_be_written_is_one_message(redirect, reason, argv):
    if redirect == ">/dev/full" and not os.path.exists("/dev/full"):
        pytest.skip("no /dev/full")
    if argv == ["--version"] and redirect == ">&-":
        pytest.skip("argparse writes --version to stderr when stdout is closed")
    env = dict(os.environ, PYTHONPATH=str(PACKAGE_ROOT))
    done = subprocess.run(["sh", "-c", f'exec "$@" {redirect}', "sh", sys.executable, "-m",
                           "valdor", *argv], capture_output=True, text=True, env=env)
    assert done.returncode == 1
    assert done.stderr == f"valdor: cannot write the output: {reason}\n"


def test_the_plot_names_the_column(tmp_path, capsys, monkeypatch):
    pytest.importorskip("matplotlib")
    from valdor import _plot
    table = tmp_path / "table.csv"
    table.write_text("id,eruptions\n" + "".join(f"{i},{v}\n" for i, v in
                                               enumerate([1.5, 2, 2, 3, 4.5])))
    labels = []
    drawn = _plot._panel
    monkeypatch.setattr(_plot, "_panel", lambda ax, *a: (drawn(ax, *a),
                                                         labels.append(ax.get_xlabel())))
    for column, label in (("eruptions", "eruptions"), ("2", "column 2")):
        code, _, _ = run(capsys, "summary", "--column", column, str(table),
                         "--plot", str(tmp_path / "p.png"))
        assert code == 0
    run(capsys, "summary", "--all-fields", str(table), "--plot", str(tmp_path / "p.png"))
    assert labels == ["eruptions", "column 2"]


def test_bad_workers_exit_2(capsys):
    assert run(capsys, "summary", "--workers", "0", str(SAMPLES[0])) == (
        2, "", "valdor: workers must be a positive integer or -1 (every CPU), not 0\n")


@pytest.mark.parametrize("name, signature", [("plot.png", b"\x89PNG\r\n\x1a\n"),
                                             ("plot.svg", b"<?xml"), ("PLOT.PDF", b"%PDF-")])
def test_plot_is_written_in_the_format_its_name_asks_for(tmp_path, capsys, name, signature):
    pytest.importorskip("matplotlib")
    small = tmp_path / "small.txt"
    small.write_text("1\n5\n9\n")  # the weighted window mode is NaN: no estimate
    out = tmp_path / name
    code, text, _ = run(capsys, "summary", str(SAMPLES[0]), str(small), "--plot", str(out))
    assert code == 0 and text.startswith("sample")
    assert out.read_bytes().startswith(signature)


@pytest.mark.parametrize("name, message", [
    ("no/p.png", "{p}: cannot write the plot: No such file or directory"),
    ("p.jpg", "{p}: cannot write the plot: the name must end in .png, .svg or .pdf"),
])
def test_a_plot_that_cannot_be_written_stops_before_the_work(tmp_path, capsys, name, message):
    pytest.importorskip("matplotlib")
    plot = tmp_path / name
    code, out, err = run(capsys, "summary", str(SAMPLES[0]), "--plot", str(plot))
    assert (code, out, err) == (1, "", "valdor: " + message.format(p=plot) + "\n")
    assert list(tmp_path.iterdir()) == []  # and nothing is left behind


def test_a_missing_matplotlib_says_how_to_install_it(tmp_path):
    script = ("import sys\n"
              "sys.modules['matplotlib'] = None  # import matplotlib raises ImportError\n"
              "from valdor._cli import main\n"
              f"sys.exit(main(['summary', {str(SAMPLES[0])!r}, '--plot', {str(tmp_path / 'p.png')!r}]))\n")
    env = dict(os.environ, PYTHONPATH=str(PACKAGE_ROOT))
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=env)
    assert (done.returncode, done.stdout) == (1, "")
    assert done.stderr == ("valdor: --plot needs matplotlib, which is not installed: apt-get "
                           "install python3-matplotlib (Debian), or pip install matplotlib\n")


def test_module_entry_point_does_not_import_matplotlib_without_plot():
    script = ("import runpy, sys\n"
              f"sys.argv = ['valdor', 'summary', {str(SAMPLES[0])!r}]\n"
              "try:\n    runpy.run_module('valdor', run_name='__main__')\n"
              "except SystemExit as done:\n    code = done.code\n"
              "sys.exit(3 if 'matplotlib' in sys.modules else code)\n")
    env = dict(os.environ, PYTHONPATH=str(PACKAGE_ROOT))
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith(f"sample          {SAMPLES[0]}\ncount           272\n")


def test_interval_adds_each_estimate_s_interval_from_one_seed(capsys):
    paths = [str(reference.DATA / "galaxies.txt"), str(reference.DATA / "rivers.txt")]
    options = ["--resamples", "40", "--seed", "11", "--confidence-level", "0.9"]
    code, out, err = run(capsys, "summary", "--json", "--interval", *options, *paths)
    assert (code, err) == (0, "")  # no progress bar off a terminal
    text_code, text, _ = run(capsys, "summary", "--interval", "--interval-method", "basic",
                             "--workers", "2", *options, paths[0])
    assert text_code == 0
    for path, record in zip(paths, json.loads(out)):
        got = record["interval"]
        assert {k: got[k] for k in ("confidence_level", "method", "n_resamples", "seed")} == \
            {"confidence_level": 0.9, "method": "percentile", "n_resamples": 40, "seed": 11}
        for key in ("kernel", "window", "weighted"):
            r = valdor.mode_interval(np.loadtxt(path), key, n_resamples=40, seed=11,
                                     confidence_level=0.9)
            assert got[key] == {"low": r.confidence_interval.low,
                                "high": r.confidence_interval.high,
                                "standard_error": r.standard_error}, (path, key)
            if path == paths[0]:
                b = valdor.mode_interval(np.loadtxt(path), key, n_resamples=40, seed=11,
                                         confidence_level=0.9, interval="basic")
                low, high = (format(v, ".10g") for v in b.confidence_interval)
                assert f"\n{key + ' CI':<16}{low} / {high}   (standard error" in text
    assert "\ninterval        90% basic, 40 resamples, seed 11\n" in text


def test_interval_without_a_seed_prints_the_one_it_drew(capsys):
    code, out, _ = run(capsys, "summary", "--interval", "--resamples", "5",
                       str(reference.DATA / "galaxies.txt"))
    seed = int(out.split("resamples, seed ")[1].split()[0])
    _, again, _ = run(capsys, "summary", "--interval", "--resamples", "5", "--seed", str(seed),
                      str(reference.DATA / "galaxies.txt"))
    assert code == 0 and again == out


@pytest.mark.parametrize("argv, message", [
    (["--resamples", "0"], "n_resamples"),
    (["--confidence-level", "95"], "confidence_level"),
    (["--seed", "-3"], "seed"),
])
def test_interval_refuses_bad_options(capsys, argv, message):
    code, out, err = run(capsys, "summary", "--interval", *argv, str(reference.DATA / "galaxies.txt"))
    assert code == 2 and out == "" and message in err


# Samples whose estimates the data leave undefined: the lines both programs print for them.
UNDEFINED = [
    ("\n".join("1 2 3 3 3 3 3 3 3 4 5".split()) + "\n", [
        "quartiles       Q1 3  median 3  Q3 3  (type 6)",
        "bandwidth rule  0   (the quartiles are equal)",
        "kernel mode     undefined (the automatic bandwidth is 0 because the quartiles are equal)",
        "window mode     undefined (the automatic width needs at least 39 values)",
        "weighted mode   undefined (the automatic width needs at least 39 values)"],
     ["the automatic bandwidth is 0 because the quartiles are equal; give a bandwidth or a "
      "named rule", "needs at least 39 values"]),
    ("1\n2\n2\n3\n", ["window mode     undefined (the automatic width needs at least 39 values)"],
     ["needs at least 39 values"]),
    # 39 values: the automatic width is the rule's; all but one equal: the quartiles too.
    ("5\n" * 38 + "9\n", [
        "kernel mode     undefined (the automatic bandwidth is 0 because the quartiles are equal)",
        "window mode     5   (half-width 0.3202563076)",
        "weighted mode   undefined (the fullest window's members all equal its centre)"],
     ["quartiles are equal"]),
]


@pytest.mark.parametrize("content, lines, warned", UNDEFINED, ids=["likert", "four", "thirty-nine"])
def test_undefined_estimates_say_why_and_note_nothing(tmp_path, capsys, content, lines, warned):
    path = tmp_path / "sample.txt"
    path.write_text(content)
    code, out, err = run(capsys, "summary", str(path))
    assert code == 0
    printed = out.splitlines()
    assert all(line in printed for line in lines), printed
    assert not any(line.startswith("note") for line in printed)
    assert all(line.startswith(f"valdor: {path}: warning: ") for line in err.splitlines())
    assert all(any(words in line for line in err.splitlines()) for words in warned), err
    if C_PROGRAM:
        c_program = subprocess.run([C_PROGRAM, str(path)], capture_output=True, text=True, check=True)
        assert c_program.stdout == out
        assert all(line.startswith(f"valdor-summary: {path}: warning: ")
                   for line in c_program.stderr.splitlines())
        assert all(any(words in line for line in c_program.stderr.splitlines()) for words in warned)


def test_the_bandwidth_option_takes_a_rule_or_a_number(tmp_path, capsys):
    path = tmp_path / "sample.txt"
    path.write_text("\n".join("1 2 3 3 3 3 3 3 3 4 5".split()) + "\n")
    code, out, _ = run(capsys, "summary", "--json", "--bandwidth", "nrd0", str(path))
    record = json.loads(out)[0]
    expected = valdor.kernel_mode(np.array([1.0, 2, 3, 3, 3, 3, 3, 3, 3, 4, 5]), "nrd0")
    assert code == 0 and (record["kernel_mode"], record["kernel_bandwidth"]) == tuple(expected)
    assert record["kernel_rule"] == "nrd0" and "kernel_mode" not in record["reasons"]
    code, out, _ = run(capsys, "summary", "--bandwidth", "0.5", str(path))
    assert code == 0 and "kernel mode     3   (bandwidth 0.5, given)" in out.splitlines()
    for bad in ("0", "-1", "nan", "Scott"):
        with pytest.raises(SystemExit) as done:
            _cli.main(["summary", "--bandwidth", bad, str(path)])
        out, err = capsys.readouterr()
        assert (done.value.code, out) == (2, "")
        assert "--bandwidth: must be a positive finite number or a rule" in err


def test_the_readme_synopsis_names_every_option():
    readme = PACKAGE_ROOT / "README.md"
    if not readme.exists():
        pytest.skip("the package's README is not beside it (an installed package)")
    text = readme.read_text()
    synopsis = text.split("## Command line", 1)[1].split("```text\n", 1)[1].split("```", 1)[0]
    summary = next(action for action in _cli._parser()._subparsers._group_actions[0].choices
                   .values() if action.prog.endswith("summary"))
    options = {option for action in summary._actions for option in action.option_strings
               if option.startswith("--") and option != "--help"}
    assert options and {o for o in options if o not in synopsis} == set()


def test_an_interval_s_warning_is_a_line_naming_the_file(tmp_path, capsys):
    path = tmp_path / "near-its-end.txt"
    path.write_text("1\n2\n2.5\n3\n4\n4.5\n4.8\n4.9\n5\n5\n5.05\n5.1\n")
    code, out, err = run(capsys, "summary", "--interval", "--interval-method", "basic",
                         "--resamples", "199", "--seed", "3", str(path))
    assert code == 0 and "kernel CI" in out
    assert f"valdor: {path}: kernel interval: warning: valdor.mode_interval: the basic interval ends at " in err
    assert all(line.startswith(f"valdor: {path}: ") for line in err.splitlines())


# ---- valdor posterior --------------------------------------------------------------------

def test_posterior_prints_each_column_s_mode_as_posterior_modes_does(tmp_path, capsys):
    rng = np.random.default_rng(5)
    table = {"mu": rng.normal(size=300), "sigma": rng.gamma(1.2, size=300),
             "w": np.resize([1.0, 0.0, 2.5], 300)}
    path = tmp_path / "draws.csv"
    lines = ["mu,sigma,w"] + [f"{a!r},{b!r},{c!r}" for a, b, c in zip(*table.values())]
    path.write_text("\n".join(lines) + "\n")
    draws = {"mu": table["mu"], "sigma": table["sigma"]}
    cases = [
        ([], dict(draws, w=table["w"]), {}),
        (["--bounds", "sigma=0:", "--weights", "w"], draws,
         dict(bounds={"sigma": (0.0, None)}, weights=table["w"])),
        (["--bounds=-10:", "--bounds", "sigma=0:1e9", "--weights", "w"], draws,
         dict(bounds={"mu": (-10.0, None), "sigma": (0.0, 1e9)}, weights=table["w"])),
        (["--method", "window", "--bandwidth", "0.5", "--weights", "w"], draws,
         dict(method="window", bandwidth=0.5, weights=table["w"])),
    ]
    for argv, columns, options in cases:
        code, out, err = run(capsys, "posterior", "--json", *argv, str(path))
        assert (code, err) == (0, ""), argv
        expected = valdor.posterior_modes(columns, **options)
        width = "bandwidth" if options.get("method", "kernel") == "kernel" else "half_width"
        assert [(r["parameter"], r["mode"], r[width], r["count"]) for r in json.loads(out)] == \
            [(p, row["mode"], row["bandwidth"], row["count"]) for p, row in expected.iterrows()]
    code, out, _ = run(capsys, "posterior", "--bounds", "sigma=0:", str(path))
    assert code == 0 and out.splitlines()[0].split() == ["parameter", "mode", "bandwidth", "count"]
    assert [line.split()[0] for line in out.splitlines()[1:]] == ["mu", "sigma", "w"]


@pytest.mark.parametrize("content, argv, status, message", [
    ("a,b\n1,2\n3,NA\n", [], 1, "column 'b' has 1 missing value"),
    ("a,b\n1,2\n3,4\n", ["--bounds", "c=0:"], 1, "--bounds: no parameter 'c'"),
    ("a,b\n1,2\n3,4\n", ["--weights", "c"], 1, "--weights: no column 'c'"),
    ("a,w\n1,2\n3,-1\n", ["--weights", "w"], 1, "column 'w' holds a negative weight (-1.0 in data row 2)"),
    ("a,w\n1,2\n3,inf\n", ["--weights", "w"], 1,
     "column 'w' holds an infinite weight (inf in data row 2); weights are finite and >= 0"),
    ("a,b\n1,2\n-inf,4\n", [], 1, "column 'a' holds an infinite draw (-inf in data row 2); draws are finite"),
    ("a,b\n1,2\n3,4\n", ["--bounds", "2:"], 1, "parameter 'a': the draw 1.0 of data row 1 lies outside --bounds a=2:"),
    ("a,w\n1,0\n3,1\n0,1\n", ["--bounds", "a=2:", "--weights", "w"], 1,
     "parameter 'a': the draw 0.0 of data row 3 lies outside --bounds a=2:"),  # a zero weight takes 1 out
    ("a,b\n1,2\n3,4\n", ["--bounds", "b=:3.5"], 1, "parameter 'b': the draw 4.0 of data row 2 lies outside "
     "--bounds b=:3.5"),
    ("a,b\n1,2\n3,4\n", ["--bounds", "0-1"], 2, "must be LOW:HIGH or NAME=LOW:HIGH"),
    ("a,b\n1,2\n3,4\n", ["--bounds", "a=x:1"], 2, "a bound must be a finite number"),
    ("a,b\n1,2\n3,4\n", ["--bounds", "a=1:0"], 2, "must have LOW <= HIGH, not 'a=1:0'"),
    ("a,b\n1,2\n3,4\n", ["--method", "window", "--bounds", "0:"], 1, "bounds belong to the kernel"),
    ("a,a\n1,2\n", [], 1, "the header names a column twice"),
])
def test_posterior_refuses_bad_tables_and_options_in_one_line(tmp_path, capsys, content, argv,
                                                               status, message):
    path = tmp_path / "draws.csv"
    path.write_text(content)
    try:
        code = _cli.main(["posterior", *argv, str(path)])
    except SystemExit as done:
        code = done.code
    out, err = capsys.readouterr()
    assert (code, out) == (status, "")
    assert message in err and len(err.strip().splitlines()) == 1 and "Traceback" not in err


def test_posterior_reads_numbered_columns_from_standard_input(capsys, monkeypatch):
    import io
    data = b"1 10\n2 11\n2 11\n3 12\n"
    monkeypatch.setattr("sys.stdin", io.TextIOWrapper(io.BytesIO(data)))
    code, out, err = run(capsys, "posterior", "--json", "--bandwidth", "1", "-")
    assert (code, err) == (0, "")
    expected = valdor.posterior_modes(np.array([[1.0, 10], [2, 11], [2, 11], [3, 12]]), bandwidth=1.0)
    assert [(r["parameter"], r["mode"]) for r in json.loads(out)] == \
        [(str(k + 1), m) for k, m in enumerate(expected["mode"])]


# ---- valdor summary --weights / --bounds ---------------------------------------------------

def _weighted_expected(values, weights, bounds, bandwidth=None):
    """The summary's weighted numbers from the public functions, on the stable-sorted values
    that take part (missing values left out with their weights) and their weights."""
    kept = ~np.isnan(values)
    order = np.argsort(values[kept], kind="stable")
    x = values[kept][order]
    w = None if weights is None else weights[kept][order]
    options = {} if w is None else {"weights": w}
    kernel = valdor.kernel_mode(x, bandwidth, bounds=bounds, **options) if bounds is not None or w is not None \
        else valdor.kernel_mode(x, bandwidth)
    return {"kernel_mode": kernel.mode, "kernel_bandwidth": kernel.bandwidth,
            "window_mode": valdor.window_mode(x, **options).mode,
            "window_half_width": valdor.window_mode(x, **options).half_width,
            "weighted_mode": valdor.weighted_window_mode(x, **options).mode,
            "weighted_half_width": valdor.weighted_window_mode(x, **options).half_width,
            "bandwidth_rule": valdor.bandwidth(x, **options),
            "modes": valdor.modes(x, kernel.bandwidth, bounds=bounds, **options).location.tolist()}


def _table_file(tmp_path, values, weights):
    path = tmp_path / "weighted.csv"
    rows = ["x,w"] + [f"{'NA' if math.isnan(v) else repr(v)},{w!r}" for v, w in zip(values, weights)]
    path.write_text("\n".join(rows) + "\n")
    return path


_RNG = np.random.default_rng(23)
_GAMMA = _RNG.gamma(1.1, size=400)
_GAMMA[[7, 100]] = np.nan  # missing values: left out with their weights
WEIGHTED_SUMMARIES = [
    # id, weights, --bounds, --bandwidth
    ("weights", np.resize([1.0, 0.0, 2.5, 0.25], 400), None, None),
    ("weights and a lower bound", np.resize([1.0, 0.0, 2.5, 0.25], 400), (0.0, None), None),
    ("a lower bound", None, (0.0, None), None),
    ("both bounds, a given bandwidth", None, (0.0, 50.0), 0.3),
    ("tiny and huge weights", np.resize([1e-100, 1e100, 1.0], 400), None, None),
    ("weights, a given bandwidth", np.resize([3.0, 0.0], 400), (None, 40.0), 0.05),
]


@pytest.mark.parametrize("weights, bounds, bandwidth", [row[1:] for row in WEIGHTED_SUMMARIES],
                         ids=[row[0] for row in WEIGHTED_SUMMARIES])
def test_weighted_and_bounded_summaries_take_the_weighted_functions_bits(tmp_path, capsys, weights,
                                                                          bounds, bandwidth):
    path = _table_file(tmp_path, _GAMMA, np.ones(_GAMMA.size) if weights is None else weights)
    argv = ["summary", "--json", "--column", "x", str(path)]
    if weights is not None:
        argv += ["--weights", "w"]
    if bounds is not None:
        argv.append("--bounds=" + ":".join("" if b is None else repr(b) for b in bounds))
    if bandwidth is not None:
        argv += ["--bandwidth", repr(bandwidth)]
    code, out, err = run(capsys, *argv)
    assert (code, err) == (0, "")
    record = json.loads(out)[0]
    expected = _weighted_expected(_GAMMA, weights, bounds, bandwidth)
    assert {key: record[key] for key in expected} == expected
    taking_part = ~np.isnan(_GAMMA) & (True if weights is None else weights > 0.0)
    assert (record["count"], record["missing"], record["zero_weight"]) == \
        (int(taking_part.sum()), 2, int((~np.isnan(_GAMMA) & ~taking_part).sum()))
    assert (record["min"], record["max"]) == (_GAMMA[taking_part].min(), _GAMMA[taking_part].max())
    assert record["weighted"] == (weights is not None) and record["bounds"] == \
        (None if bounds is None else list(bounds))
    if bounds is not None:
        low, high = (-math.inf if bounds[0] is None else bounds[0]), (math.inf if bounds[1] is None else bounds[1])
        assert low <= record["kernel_mode"] <= high
    # What has no weighted or bounded form is null with its reason, never the unweighted number.
    missing_forms = {"q1", "median", "q3", "q025", "q975", "leans_right"} if weights is not None else set()
    assert set(record["unavailable"]) == missing_forms
    unweighted = expected_record(_GAMMA)
    for key in missing_forms:
        assert record[key] is None
    for key in {"q1", "median", "q3", "q025", "q975", "leans_right"} - missing_forms:
        assert record[key] == unweighted[key]  # bounds leave the sample's quantiles as they are


def test_unit_weights_and_far_bounds_give_the_unweighted_estimates(tmp_path, capsys):
    x = np.loadtxt(reference.DATA / "faithful-eruptions.txt")
    path = _table_file(tmp_path, x, np.ones(x.size))
    code, out, _ = run(capsys, "summary", "--json", "--column", "x", "--weights", "w",
                       "--bounds=-1e6:1e6", str(path))
    record, plain = json.loads(out)[0], expected_record(x)
    assert code == 0
    for key in ("count", "min", "max", "bandwidth_rule", "kernel_mode", "kernel_bandwidth", "window_mode",
                "window_half_width", "weighted_mode", "weighted_half_width", "reasons"):
        assert record[key] == plain[key], key


def test_the_weighted_text_marks_every_line_and_prints_no_unweighted_number(tmp_path, capsys):
    x = np.loadtxt(reference.DATA / "faithful-eruptions.txt")
    weights = np.where(x < 3.0, 5.0, 0.0)  # only the short eruptions count
    path = _table_file(tmp_path, x, weights)
    code, out, err = run(capsys, "summary", "--column", "x", "--weights", "w", "--bounds", "1.5:",
                         str(path))
    assert (code, err) == (0, "")
    lines = out.splitlines()
    short = np.sort(x[x < 3.0], kind="stable")
    kernel = valdor.kernel_mode(short, weights=np.full(short.size, 5.0), bounds=(1.5, None))
    g = lambda v: format(v, ".10g")  # noqa: E731
    assert lines[1:4] == [f"count           {short.size}   (of positive weight)",
                          f"zero weight     {x.size - short.size}   (left out)", "bounds          1.5 / inf"]
    assert f"kernel mode     {g(kernel.mode)}   (bandwidth {g(kernel.bandwidth)}, weighted, bounded)" in lines
    assert "quartiles       not computed (weighted quantiles are not offered)" in lines
    assert "leans right     not computed (a weighted skewness sign is not offered)" in lines
    weighted_modes = valdor.modes(short, weights=np.full(short.size, 5.0), bounds=(1.5, None)).location
    assert weighted_modes.size == 1 and not any(line.startswith("modes") for line in lines)  # one mode: no list
    assert all(line.endswith("weighted)") for line in lines if line.startswith(("window", "weighted mode")))
    unweighted = valdor.summary(x)
    printed = set(out.replace(",", " ").split())
    for number in (unweighted.kernel_mode, unweighted.median, unweighted.q1, unweighted.window_mode,
                   unweighted.bandwidth_rule, *unweighted.modes):
        assert g(number) not in printed


@pytest.mark.parametrize("options, density", [
    ([], "kernel density; their basins: valdor modes FILE)"),
    (["--weights", "w"], "weighted kernel density; their basins: valdor modes FILE with the same options)"),
    (["--bounds", "0:"], "bounded kernel density; their basins: valdor modes FILE with the same options)"),
    (["--weights", "w", "--bounds", "0:"],
     "weighted, bounded kernel density; their basins: valdor modes FILE with the same options)"),
])
def test_the_line_of_modes_says_which_report_lists_their_basins(tmp_path, capsys, options, density):
    x = np.loadtxt(reference.DATA / "faithful-eruptions.txt")  # two modes, however weighed or bounded
    path = _table_file(tmp_path, x, np.resize([1.0, 2.0], x.size))
    code, out, err = run(capsys, "summary", "--column", "x", *options, str(path))
    assert (code, err) == (0, "")
    line, = [line for line in out.splitlines() if line.startswith("modes")]
    assert line.endswith(f"(every mode of the {density}"), line


def test_weighted_estimates_the_data_leave_undefined_say_why(tmp_path, capsys):
    # 40 values, 30 of positive weight: too few for the automatic width; equal weighted quartiles.
    values = np.r_[np.full(30, 2.0), np.arange(10.0)]
    path = _table_file(tmp_path, values, np.r_[np.ones(30), np.zeros(10)])
    code, out, err = run(capsys, "summary", "--column", "x", "--weights", "w", str(path))
    assert code == 0
    lines = out.splitlines()
    assert "kernel mode     undefined (the automatic bandwidth is 0 because the weighted quartiles are " \
           "equal (or their range underflows))" in lines
    assert "window mode     undefined (the automatic width needs at least 39 values of positive weight)" \
        in lines
    assert all(line.startswith(f"valdor: {path}: warning: ") for line in err.splitlines())
    assert "and the sample has 30 of positive weight" in err and "weighted quartiles are equal" in err


def test_weights_from_standard_input(capsys, monkeypatch):
    monkeypatch.setattr(sys, "stdin", io.TextIOWrapper(io.BytesIO(b"x w\n1 1\n2 3\n2 0\nNA NA\n7 1\n")))
    code, out, err = run(capsys, "summary", "--json", "--column", "x", "--weights", "w", "-")
    record = json.loads(out)[0]
    expected = valdor.kernel_mode([1.0, 2, 2, 7], weights=[1.0, 3, 0, 1])
    assert code == 0 and (record["kernel_mode"], record["kernel_bandwidth"]) == tuple(expected)
    assert "the sample has 3 of positive weight" in err
    assert (record["count"], record["missing"], record["zero_weight"]) == (3, 1, 1)


VALUES = ["--column", "x"]


@pytest.mark.parametrize("content, argv, status, message", [
    ("x,w\n1,1\n", ["--weights", "w"], 2, "--weights needs --column"),  # and no --column
    ("x,w\n1,1\n", [*VALUES, "--weights", "x"], 2, "--weights names the column of the values"),
    ("x,w\n1,1\n", [*VALUES, "--weights", "w", "--bandwidth", "nrd0"], 2, "the bandwidth rule nrd0 takes no --weights"),
    ("x,w\n1,1\n", [*VALUES, "--weights", "w", "--interval"], 2, "--interval takes no --weights"),
    ("x,w\n1,1\n", [*VALUES, "--bounds", "0:", "--interval"], 2, "--interval takes no --bounds"),
    ("x,w\n1,1\n", [*VALUES, "--bounds", "0:", "--plot", "out.png"], 2, "--plot draws the unweighted, unbounded"),
    ("x,w\n1,1\n", [*VALUES, "--bounds", "x=0:"], 2, "--bounds: must be LOW:HIGH (the summary has one sample)"),
    ("x,w\n1,1\n", [*VALUES, "--bounds", "2:1"], 2, "--bounds: must have LOW <= HIGH"),
    ("x,w\n1,1\n", [*VALUES, "--bounds", "0"], 2, "--bounds: must be LOW:HIGH"),
    ("x,w\n1,1\n", [*VALUES, "--bounds", "-1:1"], 2, "a negative lower bound is written --bounds=-1:1"),
    ("x,w\n1,1\n", [*VALUES, "--weights", "v"], 1, "{f}:1: no column named 'v' in the header (x, w)"),
    ("x,w\n1,1\n2,-3\n", [*VALUES, "--weights", "w"], 1,
     "{f}: --weights: column 'w' holds a negative weight (-3.0 in data row 2); weights are >= 0"),
    ("x,w\n1,1\n2,inf\n", [*VALUES, "--weights", "w"], 1,
     "{f}:3: infinite value: 'inf' in the --weights column 'w': weights are finite"),
    ("x,w\n1,1\n2,NA\n", [*VALUES, "--weights", "w"], 1,
     "{f}: --weights: column 'w' lacks the weight of 1 value(s), the first in data row 2"),
    ("x,w\n1,0\n2,0\nNA,4\n", [*VALUES, "--weights", "w"], 1, "{f}: --weights: every value has weight 0"),
    ("x,w\n1,1\n-2,1\n", [*VALUES, "--bounds", "0:"], 1, "{f}: the value -2.0 of data row 2 lies outside --bounds 0:"),
    ("x,w\n1,1\n-2,0\n", [*VALUES, "--bounds", "0:", "--weights", "w"], 0, None),  # a zero weight takes it out
])
def test_weights_and_bounds_refuse_what_they_cannot_do_in_one_line(tmp_path, capsys, monkeypatch, content,
                                                                   argv, status, message):
    monkeypatch.chdir(tmp_path)
    path = tmp_path / "t.csv"
    path.write_text(content)
    try:
        code = _cli.main(["summary", *argv, str(path)])
    except SystemExit as done:
        code = done.code
    out, err = capsys.readouterr()
    assert code == status, err
    if message is None:
        assert "kernel mode" in out
        return
    assert out == "" and len(err.strip().splitlines()) == 1 and "Traceback" not in err
    assert message.format(f=path) in err
    assert not (tmp_path / "out.png").exists()


def test_weights_from_an_endless_input_stop_at_its_first_bad_line():
    """Standard input is read once, as it comes, also with --weights: an endless input stops at
    its first bad line, as without them."""
    with open("/dev/zero", "rb") as endless:
        done = subprocess.run([sys.executable, "-m", "valdor", "summary", "--column", "x", "--weights", "w",
                               "-"], stdin=endless, capture_output=True, timeout=60,
                              env=dict(os.environ, PYTHONPATH=str(PACKAGE_ROOT)))
    assert (done.returncode, done.stdout, done.stderr) == (1, b"", b"valdor: -:1: not text (a NUL byte)\n")
