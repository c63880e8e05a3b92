"""``valdor.modes`` against the report's definition restated here from the package's own
``kernel_density`` (the library's densities, bit for bit), its NaN and bandwidth rules, and
the ``valdor modes`` command."""

import json
import math
import warnings

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import reference
import valdor
from valdor import _cli


def plain_rules(values, ranks, f, min_prominence, mass):
    """The report's rules in plain loops on ascending points ``values`` and their densities
    ``f``: peaks, prominences, modes (a top plateau located at its smallest rank), basins;
    ``mass(low, high)`` the mass of the basin from the point ``low`` to the point ``high``."""
    k, highest = len(f), max(f)
    rows, peaks = [], []
    for i in range(k):
        if not ((i == 0 or f[i] > f[i - 1]) and (i == k - 1 or f[i] >= f[i + 1])):
            continue
        bases = []
        for step in (-1, 1):
            j, lowest, base = i + step, f[i], 0.0
            while 0 <= j < k:
                if f[j] > f[i]:
                    base = lowest
                    break
                lowest = min(lowest, f[j])
                j += step
            bases.append(base)
        prominence = f[i] - max(bases)
        if f[i] == highest or prominence >= min_prominence * highest:
            at = i
            j = i
            while f[i] == highest and j < k and f[j] == highest:
                if ranks[j] < ranks[at]:
                    at = j
                j += 1
            peaks.append((i, at, prominence))
    begin = 0
    for m, (peak, at, prominence) in enumerate(peaks):
        end = k
        if m + 1 < len(peaks):
            end = min(range(peak + 1, peaks[m + 1][0]), key=lambda j: (f[j], j))
        low, high = values[begin], values[end - 1]
        rows.append([values[at], f[at], prominence, low, high, mass(low, high)])
        begin = end
    return rows


def plain_modes(x, h, min_prominence):
    """The report at the first index of each distinct finite value of ``x`` (as given), with
    the package's ``kernel_density`` (the library's densities, bit for bit)."""
    x = np.asarray(x, dtype=np.float64)
    density = valdor.kernel_density(x, h)
    first = {}
    for i, v in enumerate(x.tolist()):
        if math.isfinite(v) and v not in first:  # 0.0 and -0.0 are one key
            first[v] = i
    order = sorted(first.values(), key=lambda i: x[i])
    finite = int(np.isfinite(x).sum())
    return plain_rules([x[i] for i in order], order, [float(density[i]) for i in order], min_prominence,
                       lambda low, high: int(((x >= low) & (x <= high) & np.isfinite(x)).sum()) / finite)


def as_rows(result):
    return [[float(getattr(result, c)[i]) for c in valdor._modes.COLUMNS] for i in range(len(result))]


def same_rows(a, b):
    return len(a) == len(b) and all(
        len(r) == len(s) and all(reference.same(u, v) for u, v in zip(r, s)) for r, s in zip(a, b))


def mixture(seed, n, components):
    rng = np.random.default_rng(seed)
    centres = rng.integers(-10, 10, components) * 3.0
    x = centres[rng.integers(0, components, n)] + rng.standard_normal(n)
    return np.round(x, 1) if seed % 3 == 0 else x


@pytest.mark.parametrize("seed", range(12))
def test_matches_the_definition_on_mixtures(seed):
    x = mixture(seed, 50 + 40 * seed, 1 + seed % 5)
    if seed % 2:
        x[::17] = -0.0
    for h, min_prominence in ((0.5, 0.0), (0.3, valdor._modes.MIN_PROMINENCE), (2.0, 0.3)):
        result = valdor.modes(x, h, min_prominence=min_prominence)
        assert same_rows(as_rows(result), plain_modes(x, h, min_prominence))
        assert result.bandwidth == h
        mode = valdor.kernel_mode(x, h).mode
        assert any(reference.same(mode, v) for v in result.location.tolist())


@settings(max_examples=60)
@given(st.lists(st.sampled_from([0.0, -0.0, 1.0, 1.5, 2.0, 2.25, 7.0, 1e6, math.inf]),
                min_size=1, max_size=30),
       st.sampled_from([0.1, 0.5, 1.0, 3.0]), st.sampled_from([0.0, 0.05, 0.5]))
def test_matches_the_definition_on_ties_and_zeros(values, h, min_prominence):
    if not any(math.isfinite(v) for v in values):
        assert len(valdor.modes(values, h)) == 0
        return
    result = valdor.modes(values, h, min_prominence=min_prominence)
    assert same_rows(as_rows(result), plain_modes(values, h, min_prominence))


def test_automatic_bandwidth_is_that_of_a_sorted_copy():
    x = mixture(5, 300, 3)
    result = valdor.modes(x)
    ordered = np.sort(x, kind="stable")
    h = valdor.bandwidth(x)
    assert result.bandwidth == h
    assert same_rows(as_rows(result), plain_modes(ordered, h, valdor._modes.MIN_PROMINENCE))
    assert valdor.kernel_mode(x).mode in result.location.tolist()


def test_nan_rules():
    x = [1.0, 2.0, 2.0, 3.0, math.nan, 9.0]
    nan_row = valdor.modes(x)
    assert len(nan_row) == 1 and all(math.isnan(v) for v in as_rows(nan_row)[0])
    assert math.isnan(nan_row.bandwidth)
    assert valdor.modes(x, 1.0).bandwidth == 1.0
    assert same_rows(as_rows(valdor.modes(x, 1.0, nan_policy="omit")),
                     as_rows(valdor.modes([1.0, 2.0, 2.0, 3.0, 9.0], 1.0)))
    with pytest.raises(ValueError, match="NaN"):
        valdor.modes(x, nan_policy="raise")


def test_a_zero_automatic_bandwidth_gives_nan_with_a_warning():
    with pytest.warns(RuntimeWarning, match="automatic bandwidth is 0"):
        result = valdor.modes([0.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 100.0])
    assert result.bandwidth == 0.0 and len(result) == 1 and math.isnan(result.location[0])


@pytest.mark.parametrize("rule", ["scott", "silverman", "nrd0", "nrd"])
def test_a_named_rule_is_its_bandwidth_given(rule):
    x = np.loadtxt(reference.DATA / "faithful-waiting.txt", comments="#")[::-1].copy()
    h = valdor.bandwidth(x, rule=rule)
    assert same_rows(as_rows(valdor.modes(x, rule)), plain_modes(x, h, valdor._modes.MIN_PROMINENCE))
    assert valdor.modes(x, rule).bandwidth == h
    assert same_rows(as_rows(valdor.modes(x, "valdor")), as_rows(valdor.modes(x)))


def test_a_named_rule_of_bandwidth_zero_gives_nan_with_a_warning():
    with pytest.warns(valdor.DegenerateDataWarning, match="rule 'scott' is 0.0 .*no mode"):
        result = valdor.modes([2.0, 2.0, 2.0], "scott")
    assert result.bandwidth == 0.0 and len(result) == 1 and math.isnan(result.location[0])


@pytest.mark.parametrize("arguments, error, words", [
    (dict(bandwidth=-1.0), ValueError, "positive finite"),
    (dict(bandwidth=math.inf), ValueError, "positive finite"),
    (dict(bandwidth="bw.nrd0"), ValueError, "rule"),
    (dict(min_prominence=-0.1), ValueError, "min_prominence"),
    (dict(min_prominence=math.nan), ValueError, "min_prominence"),
    (dict(min_prominence=True), TypeError, "min_prominence"),
    (dict(workers=0), ValueError, "workers"),
    (dict(nan_policy="drop"), ValueError, "nan_policy"),
])
def test_refuses_arguments_nobody_means(arguments, error, words):
    with pytest.raises(error, match=words):
        valdor.modes([1.0, 2.0, 2.5, 7.0], **arguments)


def test_to_frame():
    pd = pytest.importorskip("pandas")
    result = valdor.modes([0.0, 0.1, 0.2, 5.0, 10.0, 10.1, 10.1, 10.2], 1.0)
    frame = result.to_frame()
    assert isinstance(frame, pd.DataFrame)
    assert list(frame.columns) == list(valdor._modes.COLUMNS)
    assert frame["location"].tolist() == [0.1, 10.1]
    assert frame["mass"].sum() == 1.0


def test_bundled_samples_show_their_known_modes():
    """Old Faithful's eruptions and waiting times have two modes, the quakes' depths a shallow
    and a deep one, the rivers' lengths one, the galaxies' velocities three clusters."""
    expected = {"faithful-eruptions": 2, "faithful-waiting": 2, "quakes-depth": 2, "rivers": 1,
                "galaxies": 3}
    for name, count in expected.items():
        values = np.loadtxt(reference.DATA / f"{name}.txt", comments="#")
        result = valdor.modes(values)
        assert len(result) == count, (name, as_rows(result))
        assert reference.same(float(result.mass.sum()), 1.0) or abs(result.mass.sum() - 1.0) < 1e-12


def test_command_line_table_and_json(capsys):
    sample = str(reference.DATA / "faithful-eruptions.txt")
    assert _cli.main(["modes", sample]) == 0
    out = capsys.readouterr().out
    assert "2 mode(s)" in out and "prominence" in out and "4.417" in out
    assert _cli.main(["modes", "--json", "--min-prominence", "0", sample]) == 0
    records = json.loads(capsys.readouterr().out)
    values = np.loadtxt(sample, comments="#")
    result = valdor.modes(values, min_prominence=0.0)
    assert records[0]["bandwidth"] == result.bandwidth
    assert [m["location"] for m in records[0]["modes"]] == result.location.tolist()


def test_command_line_errors_are_one_line(capsys, tmp_path):
    empty = tmp_path / "empty.txt"
    empty.write_text("# nothing\n")
    assert _cli.main(["modes", str(empty)]) == 1
    err = capsys.readouterr().err
    assert err.count("\n") == 1 and "no values" in err
