"""``valdor.modes`` with weights and bounds against the report's definition restated here
(the plain weighted, reflected density of test_weighted at every point: the distinct
finite values of positive weight and the finite bounds), against the unweighted report
with unit weights, and its checks, warnings and command line."""

import json
import math
import warnings

import numpy as np
import pytest
from hypothesis import given, settings

import reference
import valdor
from reference import bits
from test_modes import as_rows, plain_rules, same_rows
from test_weighted import as_bounds, plain_density, weighted_cases
from valdor import _cli


def plain_weighted_modes(x, w, low, high, h, min_prominence):
    """The report, point by point: a value of weight 0 is no point, a finite bound that no
    value equals is one (ranked after every value), a basin's mass its weight's share."""
    first = {}
    for i, (v, wi) in enumerate(zip(x, w)):
        if wi > 0.0 and math.isfinite(v) and v not in first:  # 0.0 and -0.0 are one key
            first[v] = i
    order = sorted(first.values(), key=lambda i: x[i])
    points, ranks = [x[i] for i in order], list(order)
    if math.isfinite(low) and points[0] != low:
        points, ranks = [low] + points, [len(x)] + ranks
    if math.isfinite(high) and points[-1] != high:
        points, ranks = points + [high], ranks + [len(x) + 1]
    f = [plain_density(x, w, low, high, p, h) for p in points]
    if any(math.isnan(d) for d in f):
        return [[math.nan] * 6]
    total = 0.0
    for v, wi in zip(x, w):
        if wi > 0.0 and math.isfinite(v):
            total = total + wi

    def mass(a, b):
        held = 0.0
        for v, wi in zip(x, w):
            if wi > 0.0 and math.isfinite(v) and a <= v <= b:
                held = held + wi
        return held / total

    return plain_rules(points, ranks, f, min_prominence, mass)


@settings(max_examples=150)
@given(weighted_cases())
def test_matches_the_definition_with_weights_and_bounds(case):
    x, w, low, high, h = case
    for min_prominence in (0.0, valdor._modes.MIN_PROMINENCE):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            result = valdor.modes(x, h, weights=w, bounds=as_bounds(low, high), min_prominence=min_prominence)
        assert same_rows(as_rows(result), plain_weighted_modes(x, w, low, high, h, min_prominence))
        # A row of NaN from finite weights and values comes with the cause.
        if math.isnan(result.location[0]):
            assert any(issubclass(c.category, valdor.DegenerateDataWarning) for c in caught)
        assert bits(result.bandwidth) == bits(h)
        mode = valdor.kernel_mode(x, h, weights=w, bounds=as_bounds(low, high)).mode
        if math.isfinite(result.density.max()):
            assert any(reference.same(mode, v) for v in result.location.tolist())
        if not math.isnan(result.location[0]):
            assert np.all(result.basin_low >= low) and np.all(result.basin_high <= high)


def mixture(seed, n):
    rng = np.random.default_rng(seed)
    centres = rng.integers(-10, 10, 1 + seed % 4) * 3.0
    return centres[rng.integers(0, centres.size, n)] + rng.standard_normal(n)


@pytest.mark.parametrize("seed", range(6))
def test_unit_weights_without_bounds_are_the_unweighted_report(seed):
    x = mixture(seed, 100 + 150 * seed)
    for bandwidth in (None, 0.4, "scott"):
        plain = valdor.modes(x, bandwidth)
        if bandwidth != "scott":  # the named rules take no weights
            unit = valdor.modes(x, bandwidth, weights=np.ones(x.size))
            assert same_rows(as_rows(unit), as_rows(plain)) and bits(unit.bandwidth) == bits(plain.bandwidth)
        open_ended = valdor.modes(x, bandwidth, bounds=(None, None))
        assert same_rows(as_rows(open_ended), as_rows(plain))


def test_the_automatic_bandwidth_is_kernel_modes_on_a_sorted_copy():
    rng = np.random.default_rng(3)
    x = rng.gamma(1.0, 2.0, 3000)
    w = rng.uniform(0.0, 2.0, x.size)
    result = valdor.modes(x, weights=w, bounds=(0.0, None), min_prominence=0.0)
    chosen = valdor.kernel_mode(x, weights=w, bounds=(0.0, None))
    assert bits(result.bandwidth) == bits(chosen.bandwidth)
    assert chosen.mode in result.location.tolist()
    order = np.argsort(x, kind="stable")
    assert same_rows(as_rows(result), plain_weighted_modes(x[order].tolist(), w[order].tolist(), 0.0,
                                                           math.inf, result.bandwidth, 0.0))
    # The density is piled against 0, and the bound opens the first basin.
    assert result.location[0] == 0.0 and result.basin_low[0] == 0.0
    assert result.mass.sum() == pytest.approx(1.0)


def test_zero_weights_take_values_out_nan_included():
    x = [0.0, 0.1, 0.2, 5.0, 50.0, math.nan, 10.0, 10.1, 10.2]
    w = [1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 2.0, 2.0, 2.0]
    result = valdor.modes(x, 1.0, weights=w)
    assert result.location.tolist() == [0.1, 10.1]
    assert result.mass.tolist() == [3.0 / 10.0, 7.0 / 10.0] and result.basin_high[-1] == 10.2
    w[4] = 1.0  # with a weight, 50 closes the last basin
    assert valdor.modes(x, 1.0, weights=w).basin_high[-1] == 50.0


@pytest.mark.parametrize("arguments, error, words", [
    (dict(weights=[1.0, -1.0, 1.0, 1.0]), ValueError, "negative"),
    (dict(weights=[1.0, math.nan, 1.0, 1.0]), ValueError, "NaN"),
    (dict(weights=[1.0, math.inf, 1.0, 1.0]), ValueError, "infinite"),
    (dict(weights=[1.0, 1.0]), ValueError, "2 elements for 4 values"),
    (dict(weights=[True, False, True, True]), TypeError, "not booleans"),  # numpy would read them as 1 and 0
    (dict(weights=["1", "1", "2", "1"]), TypeError, "not strings"),
    (dict(weights=np.array([1.0, "1", 2.0, 1.0], dtype=object)), TypeError, "element 1 is the string '1'"),
    (dict(weights=[0.0, 0.0, 0.0, 0.0]), ValueError, "all zero"),
    (dict(bounds=(2.0, None)), ValueError, "outside the bounds"),
    (dict(bounds=(3.0, 1.0)), ValueError, "low <= high"),
    (dict(bounds=(math.nan, None)), ValueError, "NaN"),
    (dict(bounds=5.0), TypeError, "pair"),
    (dict(bounds=(None, None), bandwidth="scott", weights=[1.0, 1.0, 1.0, 2.0]), ValueError, "takes no weights"),
])
def test_refuses_weights_and_bounds_nobody_means(arguments, error, words):
    with pytest.raises(error, match=words):
        valdor.modes([1.0, 2.0, 2.5, 7.0], **arguments)


def test_meaningless_densities_give_a_row_of_nan_with_a_warning():
    cases = [
        (dict(bandwidth=1.0, weights=[1e308, 1e308, 1.0]), "total exceeds the largest double .rescale the weights"),
        (dict(weights=[1e308, 1e308, 1.0]), "total exceeds the largest double"),
        (dict(bandwidth=0.25, weights=[5e-324, 5e-324, 0.0]), "underflows to 0"),
        # 1 / (h * n) overflows: the reflected terms make every density NaN.
        (dict(bandwidth=1e-310, bounds=(0.0, None)), r"1 / \(bandwidth \* n\) exceeds .*give a larger bandwidth\)"),
        (dict(bandwidth=1e-320, weights=[2.0, 2.0, 2.0], bounds=(0.0, None)),
         r"1 / \(bandwidth \* total weight\) exceeds .*give a larger bandwidth or larger weights\)"),
        (dict(weights=[1.0, 1.0, 1.0], bounds=(0.0, None), x=[1.0, 2.0, math.inf]), "infinite value"),
    ]
    for arguments, words in cases:
        x = arguments.pop("x", [1.0, 2.0, 3.0])
        with pytest.warns(valdor.DegenerateDataWarning, match=words):
            result = valdor.modes(x, **arguments)
        assert len(result) == 1 and np.isnan(as_rows(result)[0]).all()


def test_densities_that_overflow_warn():
    # fl(h * W) is subnormal: every density is inf.
    with pytest.warns(RuntimeWarning, match="densities overflowed"):
        result = valdor.modes([1.0, 2.0, 3.0], 1e-300, weights=[1e-10, 1e-10, 1e-10])
    assert np.isinf(result.density).all()


def test_nan_policies_with_weights():
    x, w = [1.0, 2.0, math.nan, 2.5, 7.0], [1.0, 2.0, 1.0, 1.0, 1.0]
    assert np.isnan(as_rows(valdor.modes(x, 1.0, weights=w))[0]).all()
    kept = valdor.modes([1.0, 2.0, 2.5, 7.0], 1.0, weights=[1.0, 2.0, 1.0, 1.0])
    assert same_rows(as_rows(valdor.modes(x, 1.0, weights=w, nan_policy="omit")), as_rows(kept))
    with pytest.raises(ValueError, match="NaN"):
        valdor.modes(x, weights=w, nan_policy="raise")
    w[2] = 0.0  # a NaN of weight zero takes no part
    assert same_rows(as_rows(valdor.modes(x, 1.0, weights=w)), as_rows(kept))


def test_command_line_weights_and_bounds(capsys, tmp_path):
    rng = np.random.default_rng(8)
    x, w = rng.gamma(1.0, 1.0, 400), rng.uniform(0.5, 1.5, 400)
    table = tmp_path / "draws.csv"
    table.write_text("sigma,weight\n" + "".join(f"{a!r},{b!r}\n" for a, b in zip(x, w)))
    assert _cli.main(["modes", str(table), "--column", "sigma", "--weights", "weight", "--bounds", "0:",
                      "--json", "--min-prominence", "0"]) == 0
    record = json.loads(capsys.readouterr().out)[0]
    expected = valdor.modes(x, weights=w, bounds=(0.0, None), min_prominence=0.0)
    assert record["bandwidth"] == expected.bandwidth
    assert [m["location"] for m in record["modes"]] == expected.location.tolist()
    assert [m["mass"] for m in record["modes"]] == expected.mass.tolist()
    # Refused in one line naming the data row and the option, as the summary refuses them.
    first_above_1 = int(np.flatnonzero(x > 1.0)[0])
    for options, code, words in [
        (["--bounds", "0:1"], 1, f"the value {x[first_above_1]!r} of data row {first_above_1 + 1} lies outside "
                                 "--bounds 0:1"),
        (["--weights", "weight", "--bounds", "0:1"], 1, f"data row {first_above_1 + 1} lies outside --bounds 0:1"),
        (["--bounds", "1:0"], 2, "--bounds: must have LOW <= HIGH, not '1:0'"),
    ]:
        try:
            status = _cli.main(["modes", str(table), "--column", "sigma", *options])
        except SystemExit as usage:  # argparse's refusal of an option
            status = usage.code
        assert status == code, options
        err = capsys.readouterr().err
        assert err.count("\n") == 1 and words in err, (options, err)
    assert _cli.main(["modes", str(table), "--column", "sigma", "--weights", "mass"]) == 1
    err = capsys.readouterr().err
    assert err.count("\n") == 1 and "mass" in err


@pytest.mark.parametrize("content, options, status, words", [
    # Read as the summary reads a column and its weights.
    ("x;w\n1,5;1\n2,5;2\n", ["--column", "x", "--decimal-comma"], 0, None),
    ("x,w\n1,1\n2,NA\n", ["--column", "x", "--weights", "w"], 1,
     "--weights: column 'w' lacks the weight of 1 value(s), the first in data row 2"),
    ("x,w\n1,1\n2,-3\n", ["--column", "x", "--weights", "w"], 1,
     "column 'w' holds a negative weight (-3.0 in data row 2)"),
    ("x,w\n1,0\n2,0\n", ["--column", "x", "--weights", "w"], 1, "--weights: every value has weight 0"),
    ("x,w\nNA,5\n1,1\n2,1\n", ["--column", "x", "--weights", "w"], 0, None),  # a missing value's weight is ignored
    # Options it cannot take: status 2, as the summary's.
    ("x,w\n1,1\n", ["--weights", "w"], 2, "--weights needs --column"),
    ("x,w\n1,1\n", ["--column", "x", "--weights", "x"], 2, "--weights names the column of the values"),
    ("x,w\n1,1\n", ["--column", "x", "--delimiter", ",", "--decimal-comma"], 2, "the comma is the decimal mark"),
])
def test_command_line_reads_values_and_weights_as_the_summary_does(capsys, tmp_path, content, options, status,
                                                                   words):
    table = tmp_path / "t.csv"
    table.write_text(content)
    assert _cli.main(["modes", str(table), *options, "--json"]) == status
    out, err = capsys.readouterr()
    if words is None:
        assert err == "" and json.loads(out)[0]["modes"]
    else:
        assert out == "" and err.count("\n") == 1 and words in err, err
