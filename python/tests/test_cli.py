import io
import json
import math
import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest

import reference
import valdor
from valdor import _cli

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


@pytest.mark.parametrize("content, argv, message", [
    (b"1.5\n2.5\nabc\n4\n", [], "{f}:3: not a number: 'abc'"),
    (b"1.5\n1_000\n", [], "{f}:2: not a number: '1_000'"),
    (b"1.5\n2.5, 3\n", [], "{f}:2: not a number: '2.5, 3'"),
    (b"1.5\n\xff\xfe\n", [], "{f}:2: not UTF-8 text"),
    (b"", [], "{f}: no values"),
    (b"NA\nnan\n", [], "{f}: no values (only missing ones)"),
    (b"a,b\n1,2\n", ["--column", "c"], "{f}:1: no column named 'c' in the header (a, b)"),
    (b"a,b\n1,2\n3\n", ["--column", "2"], "{f}:3: no column 2 (the line has 1 fields)"),
    (b"a,b\n1,2\n3,x\n", ["--column", "b"], "{f}:3: not a number: 'x'"),
    (b"a,b\n1," + b"2" * 200_000 + b"\n", ["--column", "b"], "{f}: not a valid CSV file"),
    (None, [], "{f}: cannot read: No such file or directory"),
])
def test_bad_files_name_the_file_and_line(tmp_path, capsys, content, argv, message):
    bad = tmp_path / "bad.txt"
    if content is not None:
        bad.write_bytes(content)
    good = tmp_path / "good.txt"
    good.write_text("a,b,c\n1,2,3\n2,3,4\n4,5,6\n" if argv else "1\n2\n2\n3\n")
    code, out, err = run(capsys, "summary", str(good), str(bad), *argv)
    assert (code, out) == (1, "")  # nothing printed for the good file either
    assert err.startswith("valdor: " + message.format(f=bad))


def test_bad_options_exit_non_zero(capsys):
    assert run(capsys, "summary", "--workers", "0", str(SAMPLES[0]))[0] == 2
    with pytest.raises(SystemExit) as raised:
        _cli.main(["summary"])
    assert raised.value.code == 2


def test_plot(tmp_path, capsys):
    pytest.importorskip("matplotlib")
    small = tmp_path / "small.txt"
    small.write_text("1\n5\n9\n")  # the weighted window mode is NaN: no estimate
    out = tmp_path / "plot.png"
    code, text, _ = run(capsys, "summary", str(SAMPLES[0]), str(small), "--plot", str(out))
    assert code == 0 and text.startswith("sample")
    assert out.read_bytes().startswith(b"\x89PNG\r\n\x1a\n")
    code, _, err = run(capsys, "summary", str(small), "--plot", str(tmp_path / "no" / "p.png"))
    assert code == 1 and "cannot write the plot" in err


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


def test_interval_progress_is_shown_on_a_terminal_only():
    class Terminal(io.StringIO):
        def isatty(self):
            return True

    assert _cli._progress_bar("x.txt", "kernel", io.StringIO()) is None
    stream = Terminal()
    show = _cli._progress_bar("x.txt", "kernel", stream)
    show(3, 10)
    show(10, 10)
    assert stream.getvalue() == ("\rx.txt: kernel interval, resample 3 of 10"
                                 "\rx.txt: kernel interval, resample 10 of 10\r\033[K")


@pytest.mark.parametrize("argv, message", [
    (["--resamples", "0"], "n_resamples"),
    (["--confidence-level", "95"], "confidence_level"),
    (["--seed", "-3"], "seed"),
])
def test_interval_refuses_bad_options(capsys, argv, message):
    code, out, err = run(capsys, "summary", "--interval", *argv, str(reference.DATA / "galaxies.txt"))
    assert code == 2 and out == "" and message in err
