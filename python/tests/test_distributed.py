import concurrent.futures
import faulthandler
import math
import os
import signal
import sys
import time
import warnings

import numpy as np
import pytest

pytest.importorskip("dask")
pytest.importorskip("distributed")
pd = pytest.importorskip("pandas")
dd = pytest.importorskip("dask.dataframe")
from distributed import Client, LocalCluster  # noqa: E402

import reference  # noqa: E402
from forced_threads import threads_forced  # noqa: E402
import valdor  # noqa: E402
import valdor.distributed as vd  # noqa: E402
from reference import bits  # noqa: E402

# No test of this file may hang the suite: past this, dump the stacks and exit.
TEST_TIME_LIMIT = 180


@pytest.fixture(autouse=True)
def time_limit():
    faulthandler.dump_traceback_later(TEST_TIME_LIMIT, exit=True)
    yield
    faulthandler.cancel_dump_traceback_later()


@pytest.fixture(scope="module")
def client():
    """One cluster of two worker processes on loopback for the whole module."""
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=":0") as cluster, Client(cluster) as c:
        yield c


def result_bits(result):
    return bits(result.mode), bits(result.bandwidth)


def outcome(call):
    """The result's bits, or the class and message of what it raised."""
    try:
        return result_bits(call())
    except (TypeError, ValueError) as error:
        return type(error), str(error)


@pytest.mark.parametrize("x, h", reference.ADVERSARIAL)
def test_kernel_mode_equals_the_single_call_on_adversarial_samples(client, x, h):
    # Bandwidths the public functions refuse are refused alike; the search below them
    # is tested against kernestim itself in test_api.py.
    expected = outcome(lambda: valdor.kernel_mode(x, h))
    assert outcome(lambda: vd.kernel_mode(x, h, client=client)) == expected
    with threads_forced():
        for chunk in (1, 2, None):  # one centre per task: every tie crosses a task boundary
            assert outcome(lambda: vd.kernel_mode(x, h, client=client, chunk=chunk)) == expected


@pytest.mark.parametrize("name", ["faithful-eruptions.txt", "quakes-depth.txt"])
def test_kernel_mode_equals_the_single_call_on_real_samples(client, name):
    x = np.loadtxt(reference.DATA / name)
    with threads_forced():
        for h in (None, 0.5):
            assert (result_bits(vd.kernel_mode(x, h, client=client, chunk=37))
                    == result_bits(valdor.kernel_mode(x, h)))
        # With no client given, the current one is used.
        assert result_bits(vd.kernel_mode(x)) == result_bits(valdor.kernel_mode(x))


class NoCluster:
    def __getattr__(self, name):
        raise AssertionError(f"the cluster was used: client.{name}")


@pytest.mark.parametrize("h, tasks", [(None, False), (0.5, False), (2.0 ** -600, True)])
def test_only_bandwidths_the_library_does_not_search_go_to_the_cluster(client, h, tasks):
    x = np.loadtxt(reference.DATA / "faithful-eruptions.txt")
    expected = result_bits(valdor.kernel_mode(x, h))
    assert result_bits(vd.kernel_mode(x, h, client=client if tasks else NoCluster())) == expected


@pytest.mark.parametrize("name, tasks", [("normal", False), ("evenly spaced", True)])
def test_candidates_of_much_work_go_to_the_cluster(client, monkeypatch, name, tasks):
    # A smaller threshold of terms than the library's, so that small samples show the rule:
    # the few candidates of a smooth sample are computed here, the nearly every value of
    # an evenly spaced one on the cluster.
    monkeypatch.setattr(vd, "_MIN_CLUSTER_TERMS", 10**6)
    x = {"normal": np.random.default_rng(8).normal(size=3000), "evenly spaced": np.arange(3000) * 0.5}[name]
    expected = result_bits(valdor.kernel_mode(x))
    mapped, real_map = [], type(client).map

    def counting_map(self, *args, **kwargs):
        mapped.append(None)
        return real_map(self, *args, **kwargs)

    monkeypatch.setattr(type(client), "map", counting_map)
    assert result_bits(vd.kernel_mode(x, client=client if tasks else NoCluster())) == expected
    assert bool(mapped) == tasks


@pytest.mark.parametrize("terminal", [False, True])
def test_the_progress_bar_is_drawn_only_on_a_terminal(client, capsys, monkeypatch, terminal):
    monkeypatch.setattr(sys.stdout, "isatty", lambda: terminal)
    x = np.loadtxt(reference.DATA / "faithful-eruptions.txt")
    with threads_forced():
        vd.kernel_mode(x, client=client, chunk=100, progress=True)
    assert ("Completed" in capsys.readouterr().out) == terminal


def test_kernel_mode_refuses_what_the_single_call_refuses(client):
    with pytest.raises(ValueError, match="empty"):
        vd.kernel_mode([], client=client)
    with pytest.raises(ValueError, match="chunk"):
        vd.kernel_mode([1.0, 2.0], client=client, chunk=0)
    with pytest.raises(ValueError, match="tasks"):
        vd.modes_by_group(grouped_frame(groups=3), "key", "value", client=client, tasks=0)


def grouped_frame(groups=3000, seed=11):
    """Groups of 1 to 12 values; many drawn from a few integers, so that ties are
    common and the order of a group's rows decides its estimate; one group all
    NaN; keys interleaved over the whole frame."""
    rng = np.random.default_rng(seed)
    sizes = rng.integers(1, 13, groups)
    keys = np.repeat(np.arange(groups), sizes)
    rng.shuffle(keys)
    values = np.where(rng.random(keys.size) < 0.5, rng.integers(0, 4, keys.size).astype(float),
                      rng.normal(size=keys.size))
    values[keys == 5] = np.nan
    values[rng.random(keys.size) < 0.02] = np.nan
    return pd.DataFrame({"key": keys, "half": keys % 2, "value": values})


def one_machine_options(group, options, weights):
    """The options of the one-machine call of a group, with its rows' weights if ``weights``
    names their column; a missing value's missing weight stands for a positive one (the row
    is a missing value for nan_policy)."""
    if weights is None:
        return options
    w = group[weights].to_numpy(dtype=np.float64, copy=True)
    w[np.isnan(w) & group["value"].isna().to_numpy()] = 1.0
    return {**options, "weights": w}


def expected_rows(frame, by, method, options, weights=None):
    function = vd.METHODS[method][0]
    rows = {}
    for key, group in frame.groupby(by):
        try:
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                result = function(group["value"].to_numpy(), **one_machine_options(group, options, weights))
            # A group whose data make the estimate meaningless has the warning as its reason.
            reason = "; ".join(str(w.message) for w in caught
                               if issubclass(w.category, RuntimeWarning))
            rows[key] = (bits(result[0]), bits(result[1]), len(group), reason)
        except ValueError as error:
            rows[key] = (bits(math.nan), bits(math.nan), len(group), str(error))
    return rows


def actual_rows(result):
    return {key: (bits(row.mode), bits(row.bandwidth), row.size, row.reason)
            for key, row in zip(result.index, result.itertuples())}


@pytest.mark.parametrize("method, options", [
    ("kernel", {"bandwidth": 0.8}),
    ("kernel", {"nan_policy": "omit"}),
    ("kernel", {"bandwidth": 0.8, "bounds": (-1.0, 3.0)}),
    ("window", {"width": 1.0, "nan_policy": "omit"}),
    ("weighted_window", {"width": 1.5}),
])
def test_modes_by_group_gives_each_group_the_one_machine_result(client, method, options):
    frame = grouped_frame()
    expected = expected_rows(frame, "key", method, options)
    for given in (frame, dd.from_pandas(frame, npartitions=6)):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            result = vd.modes_by_group(given, "key", "value", method, client=client, **options)
        # The half-width under its own name, and its old name for one release.
        width = ["bandwidth"] if method == "kernel" else ["half_width", "bandwidth"]
        assert list(result.columns) == ["mode", *width, "size", "reason"]
        assert result[width[0]].equals(result["bandwidth"])
        warned = sum(reason.startswith("valdor.") for _, _, _, reason in expected.values())
        summaries = [str(w.message) for w in caught if w.category is valdor.DegenerateDataWarning]
        assert summaries == ([f"valdor.distributed.modes_by_group: {warned} group{'s' * (warned != 1)} of "
                              f"{len(expected)} came with a warning about the data (equal "
                              "quartiles, too few values for the automatic width, infinite "
                              "values or an overflow): see the reason column"] if warned else [])
        assert list(result.index) == sorted(expected)
        assert actual_rows(result) == expected
    if options.get("nan_policy") == "omit":
        assert "no values left after omitting NaN" in result.loc[5, "reason"]


def test_modes_by_group_with_two_keys_and_missing_keys(client):
    frame = grouped_frame(groups=200)
    frame.loc[frame.index[::50], "half"] = np.nan  # rows of no group
    expected = expected_rows(frame, ["half", "key"], "kernel", {})
    for given in (frame, dd.from_pandas(frame, npartitions=3)):
        assert actual_rows(vd.modes_by_group(given, ("half", "key"), "value", client=client)) == expected


def expected_reports(frame, by, options, weights=None):
    """valdor.modes of each group in the frame's row order: {(key, mode number): row}."""
    rows = {}
    for key, group in frame.groupby(by):
        values = group["value"].to_numpy()
        try:
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                result = valdor.modes(values, **one_machine_options(group, options, weights))
            reason = "; ".join(str(w.message) for w in caught if issubclass(w.category, RuntimeWarning))
            columns = [getattr(result, name) for name in valdor._modes.COLUMNS]
            bandwidth = result.bandwidth
        except ValueError as error:
            columns, bandwidth, reason = [np.full(1, math.nan)] * 6, math.nan, str(error)
        keys = key if isinstance(key, tuple) else (key,)
        for m in range(columns[0].size):
            rows[keys + (m + 1,)] = (tuple(bits(c[m]) for c in columns), bits(bandwidth), len(group), reason)
    return rows


def actual_reports(result):
    assert list(result.columns) == [*valdor._modes.COLUMNS, "bandwidth", "size", "reason"]
    return {key: (tuple(bits(getattr(row, name)) for name in valdor._modes.COLUMNS), bits(row.bandwidth),
                  row.size, row.reason) for key, row in zip(result.index, result.itertuples())}


@pytest.mark.parametrize("by, options", [
    ("key", {"bandwidth": 0.8}),
    ("key", {"min_prominence": 0.0}),
    ("key", {"nan_policy": "omit", "bandwidth": "nrd0"}),
    (["half", "key"], {}),
])
def test_the_report_by_group_is_each_group_s_one_machine_report(client, by, options):
    frame = grouped_frame(groups=400)
    expected = expected_reports(frame, by, options)
    for given in (frame, dd.from_pandas(frame, npartitions=4)):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            result = vd.modes_by_group(given, by, "value", "report", client=client, **options)
        assert list(result.index.names) == (by if isinstance(by, list) else [by]) + ["mode"]
        assert actual_reports(result) == expected
        assert list(result.index) == sorted(expected)


def test_the_report_by_group_refuses_bad_options_before_any_work(client):
    for options, error in (({"min_prominence": -1.0}, ValueError), ({"width": 1.0}, TypeError),
                           ({"bandwidth": "bw"}, ValueError)):
        with pytest.raises(error):
            vd.modes_by_group(grouped_frame(groups=10), "key", "value", "report", client=client, **options)


@pytest.mark.parametrize("call, error, message", [
    (lambda f, c: vd.modes_by_group(f, "key", "value", "median", client=c), ValueError, "method"),
    (lambda f, c: vd.modes_by_group(f, "key", "value", "window", bandwidth=1.0, client=c),
     TypeError, "bandwidth"),
    (lambda f, c: vd.modes_by_group(f, "key", "value", nan_policy="drop", client=c), ValueError, "nan_policy"),
    (lambda f, c: vd.modes_by_group(f, "key", "value", width="2", method="window", client=c),
     TypeError, "width"),
    (lambda f, c: vd.modes_by_group(f, "key", "values", client=c), KeyError, "values"),
])
def test_modes_by_group_refuses_bad_calls_before_any_work(client, call, error, message):
    with pytest.raises(error, match=message):
        call(grouped_frame(groups=10), client)


def weighted_frame(groups=400, seed=12):
    """grouped_frame with a column of weights: mostly 0 to 3 (a zero weight takes its value out),
    missing beside some missing values, a few groups with a negative weight, a missing weight
    of a present value or every weight 0."""
    frame = grouped_frame(groups=groups, seed=seed)
    rng = np.random.default_rng(seed)
    w = rng.choice([0.0, 0.5, 1.0, 2.5, 3.0], len(frame), p=[0.15, 0.2, 0.3, 0.2, 0.15])
    missing = frame["value"].isna().to_numpy()
    w[missing & (rng.random(len(frame)) < 0.5)] = np.nan
    key = frame["key"].to_numpy()
    w[np.flatnonzero(key == 7)[:1]] = -1.0
    w[np.flatnonzero((key == 8) & ~missing)[:1]] = np.nan
    w[key == 9] = 0.0
    return frame.assign(w=w)


@pytest.mark.parametrize("method, options", [
    ("kernel", {}),
    ("kernel", {"bandwidth": 0.8, "bounds": (-1.0, None)}),
    ("kernel", {"nan_policy": "omit", "assume_sorted": False}),
    ("window", {"width": 1.0, "nan_policy": "omit"}),
    ("weighted_window", {}),
    ("report", {"bounds": (-1.0, 4.0), "nan_policy": "omit"}),
    ("report", {"min_prominence": 0.0}),
])
def test_each_weighted_group_is_the_one_machine_function_with_its_weights(client, method, options):
    frame = weighted_frame()
    report = method == "report"
    expected = (expected_reports(frame, "key", options, "w") if report
                else expected_rows(frame, "key", method, options, "w"))
    assert any(reason.startswith("weights") for *_, reason in expected.values())
    for given in (frame, dd.from_pandas(frame, npartitions=4)):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            result = vd.modes_by_group(given, "key", "value", method, weights="w", client=client, **options)
        assert (actual_reports(result) if report else actual_rows(result)) == expected


@pytest.mark.parametrize("method, options", [("kernel", {}), ("window", {"width": 1.0}),
                                             ("weighted_window", {}), ("report", {})])
def test_a_column_of_ones_gives_the_unweighted_groups(client, method, options):
    frame = grouped_frame(groups=300).assign(one=1)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        unweighted = vd.modes_by_group(frame, "key", "value", method, client=client, **options)
        for given in (frame, dd.from_pandas(frame, npartitions=3)):
            weighted = vd.modes_by_group(given, "key", "value", method, weights="one", client=client,
                                         **options)
            # The reasons may speak of weighted quartiles or values of positive weight.
            assert weighted.drop(columns="reason").equals(unweighted.drop(columns="reason"))
            assert (weighted["reason"] == "").equals(unweighted["reason"] == "")


@pytest.mark.parametrize("weights, options, error, message", [
    (np.ones(3), {}, TypeError, "names the frame's column of weights, not an array"),
    ([1.0, 2.0], {}, TypeError, "not an array"),
    (pd.Series([1.0, 2.0]), {}, TypeError, "not an array"),
    ("mass", {}, KeyError, "mass"),
    ("value", {}, ValueError, "column of values"),
    ("flag", {}, TypeError, "real numbers"),
    ("w", {"bandwidth": "nrd0"}, ValueError, "takes no weights"),
    ("w", {"method": "report", "bandwidth": "scott"}, ValueError, "takes no weights"),
    ("w", {"bounds": (2.0, 1.0)}, ValueError, "low <= high"),
    ("w", {"method": "window", "bounds": (0.0, 1.0)}, TypeError, "bounds"),
])
def test_weights_refuse_bad_calls_before_any_work(weights, options, error, message):
    frame = weighted_frame(groups=10).assign(flag=True)
    for given in (frame, dd.from_pandas(frame, npartitions=2)):
        with pytest.raises(error, match=message):
            vd.modes_by_group(given, "key", "value", weights=weights, client=NoCluster(), **options)


def despite_a_killed_worker(client, call):
    """call()'s result when one of the two workers is killed while both are busy with it."""
    pids = client.run(os.getpid)
    with concurrent.futures.ThreadPoolExecutor(1) as pool:
        job = pool.submit(call)
        victim = None
        deadline = time.monotonic() + 60
        while victim is None and time.monotonic() < deadline:
            busy = [address for address, keys in client.processing().items() if keys]
            victim = busy[0] if len(busy) == 2 else None
            time.sleep(0.01)
        assert victim is not None and not job.done()
        os.kill(pids[victim], signal.SIGKILL)
        result = job.result(timeout=TEST_TIME_LIMIT / 2)
    client.wait_for_workers(2, timeout=60)  # the nanny restarts the worker
    assert pids[victim] not in client.run(os.getpid).values()
    return result


def test_a_worker_killed_mid_job_changes_nothing(client):
    # Evenly spaced values: nearly every one is a candidate, so there are hundreds of
    # tasks, enough to keep both workers busy when one is killed.
    x = np.random.default_rng(3).permutation(np.arange(9000) * 0.25)
    expected = result_bits(valdor.kernel_mode(x, workers=2))
    with threads_forced():
        result = despite_a_killed_worker(client, lambda: vd.kernel_mode(x, client=client, chunk=30))
    assert result_bits(result) == expected


@pytest.fixture
def losing_client(client, monkeypatch):
    """The cluster's client, except that a third of the tasks of the first round come
    back cancelled, as the tasks whose scattered input died with a worker do."""
    cls = type(client)
    scatter, map_, submit = cls.scatter, cls.map, cls.submit
    rounds, counter = [], iter(range(10**9))

    def counting_scatter(self, *args, **kwargs):
        rounds.append(None)
        return scatter(self, *args, **kwargs)

    def losing(futures):
        if len(rounds) == 1:
            self_client = futures[0].client
            self_client.cancel([f for f in futures if next(counter) % 3 == 1])
        return futures

    monkeypatch.setattr(cls, "scatter", counting_scatter)
    monkeypatch.setattr(cls, "map", lambda self, *a, **k: losing(map_(self, *a, **k)))
    monkeypatch.setattr(cls, "submit", lambda self, *a, **k: losing([submit(self, *a, **k)])[0])
    yield client
    assert len(rounds) == 2  # the lost tasks were run again, once


def test_tasks_that_lost_their_scattered_input_are_run_again(losing_client):
    x = np.random.default_rng(4).permutation(np.arange(300) * 0.5)  # nearly every value a candidate
    with threads_forced():
        result = vd.kernel_mode(x, 1.5, client=losing_client, chunk=10)
    assert result_bits(result) == result_bits(valdor.kernel_mode(x, 1.5))


@pytest.mark.parametrize("weights", [None, "w"])
def test_groups_whose_batch_was_lost_are_run_again(losing_client, weights):
    frame = weighted_frame(groups=300)
    result = vd.modes_by_group(frame, "key", "value", "window", weights=weights, client=losing_client,
                               tasks=12, width=1.0)
    assert actual_rows(result) == expected_rows(frame, "key", "window", {"width": 1.0}, weights)


# ---------------------------------------------------------------------------
# Bootstrap intervals


def interval_bits(r):
    return (bits(r.mode), bits(r.bandwidth), bits(r.confidence_interval.low),
            bits(r.confidence_interval.high), bits(r.standard_error),
            r.bootstrap_distribution.tobytes(), r.seed)


@pytest.mark.parametrize("name", sorted(p.name for p in reference.DATA.glob("*.txt")))
def test_interval_of_each_estimate_is_the_same_on_threads_and_on_the_cluster(client, name):
    x = np.loadtxt(reference.DATA / name)
    n = 24 if x.size > 500 else 80
    for method in ("kernel", "window", "weighted"):
        expected = interval_bits(valdor.mode_interval(x, method, n_resamples=n, seed=2026))
        assert interval_bits(valdor.mode_interval(x, method, n_resamples=n, seed=2026,
                                                  workers=-1)) == expected
        assert interval_bits(vd.mode_interval(x, method, n_resamples=n, seed=2026, client=client,
                                              chunk=7)) == expected, method


@pytest.mark.parametrize("method, options", [
    ("window", {"interval": "bca", "bandwidth": "fixed"}),
    ("kernel", {"interval": "bca", "chunk": None}),
    ("weighted", {"interval": "basic", "bandwidth": 3000.0, "confidence_level": 0.8}),
])
def test_interval_options_on_the_cluster(client, method, options):
    if options["interval"] == "bca":
        pytest.importorskip("scipy")
    x = np.loadtxt(reference.DATA / "galaxies.txt")
    chunk = options.pop("chunk", 5)
    expected = valdor.mode_interval(x, method, n_resamples=50, seed=8, **options)
    assert interval_bits(vd.mode_interval(x, method, n_resamples=50, seed=8, client=client,
                                          chunk=chunk, **options)) == interval_bits(expected)


def test_interval_refuses_bad_calls_before_any_work(client):
    with pytest.raises(ValueError, match="chunk"):
        vd.mode_interval([1.0, 2.0], client=client, chunk=0)
    with pytest.raises(ValueError, match="interval"):
        vd.mode_interval([1.0, 2.0], client=client, interval="normal")
    nan = vd.mode_interval([1.0, math.nan, 2.0], n_resamples=3, client=client)
    assert math.isnan(nan.confidence_interval.low) and nan.bootstrap_distribution.size == 3


def test_a_worker_killed_mid_interval_changes_nothing(client):
    x = np.loadtxt(reference.DATA / "faithful-eruptions.txt")
    expected = interval_bits(valdor.mode_interval(x, n_resamples=3000, seed=5, workers=4))
    result = despite_a_killed_worker(
        client, lambda: vd.mode_interval(x, n_resamples=3000, seed=5, client=client, chunk=10))
    assert interval_bits(result) == expected


def test_resamples_whose_sample_was_lost_are_run_again(losing_client):
    x = np.loadtxt(reference.DATA / "rivers.txt")
    result = vd.mode_interval(x, "window", n_resamples=90, seed=3, client=losing_client, chunk=4)
    assert interval_bits(result) == interval_bits(valdor.mode_interval(x, "window", n_resamples=90,
                                                                       seed=3))


def test_the_weighted_method_by_either_name_and_named_rules_on_the_cluster(client):
    frame = grouped_frame(groups=40)
    one, other = (vd.modes_by_group(frame, "key", "value", method, width=1.5, client=client)
                  for method in ("weighted", "weighted_window"))
    assert actual_rows(one) == actual_rows(other)
    with warnings.catch_warnings(record=True):
        warnings.simplefilter("always")
        named = vd.modes_by_group(frame, "key", "value", bandwidth="nrd0", nan_policy="omit",
                                  client=client)
    assert actual_rows(named) == expected_rows(frame, "key", "kernel",
                                               {"bandwidth": "nrd0", "nan_policy": "omit"})


@pytest.mark.parametrize("bandwidth", [None, "nrd0", "nrd"])
def test_the_cluster_s_kernel_mode_follows_the_one_machine_rule(client, bandwidth):
    x = np.array([1.0, 2, 3, 3, 3, 3, 3, 3, 3, 4, 5])
    with warnings.catch_warnings(record=True) as here:
        warnings.simplefilter("always")
        expected = valdor.kernel_mode(x, bandwidth)
    with warnings.catch_warnings(record=True) as there:
        warnings.simplefilter("always")
        result = vd.kernel_mode(x, bandwidth, client=client)
    assert bits(result.mode) == bits(expected.mode) and bits(result.bandwidth) == bits(expected.bandwidth)
    assert [w.category for w in there] == [w.category for w in here]
    assert all(w.filename == __file__ for w in there)


def test_posterior_modes_on_the_cluster_equal_the_one_machine_table(client):
    rng = np.random.default_rng(29)
    draws = {"mu": rng.normal(size=3000), "sigma": rng.gamma(1.1, size=3000),
             "equal": np.ones(3000)}
    w = np.resize([1.0, 0.0, 2.5], 3000)
    for options in ({}, {"bounds": {"sigma": (0.0, None)}, "weights": w},
                    {"method": "weighted_window", "bandwidth": 0.5, "weights": w}):
        with warnings.catch_warnings(record=True) as local:
            warnings.simplefilter("always")
            expected = valdor.posterior_modes(draws, **options)
        with warnings.catch_warnings(record=True) as spread:
            warnings.simplefilter("always")
            got = valdor.distributed.posterior_modes(draws, client=client, **options)
        assert list(got.index) == list(expected.index)
        assert got.to_numpy().tobytes() == expected.to_numpy().tobytes()
        # The one machine's warnings come back from the workers, naming the parameter.
        assert [str(w.message) + " (parameter 'equal')" for w in local] == \
            [str(w.message) for w in spread]
        if not options:  # the equal parameter's kernel mode is undefined: the list is not empty
            assert any("quartiles are equal" in str(w.message) for w in spread)
    with pytest.raises(ValueError, match="parameter 'mu': .* outside the bounds"):
        valdor.distributed.posterior_modes(draws, bounds={"mu": (0.0, None)}, client=client)


def test_posterior_intervals_on_the_cluster_equal_the_one_machine_table(client):
    rng = np.random.default_rng(31)
    draws = np.column_stack([rng.normal(size=400), rng.gamma(1.1, size=400), np.round(rng.normal(size=400))])
    for options in ({"interval": {"seed": 7, "n_resamples": 199}},
                    {"interval": {"seed": 8, "n_resamples": 99, "interval": "bca", "workers": 2},
                     "method": "window"},
                    {"interval": {"seed": 9, "n_resamples": 99, "confidence_level": 0.8},
                     "method": "weighted", "bandwidth": 0.5}):
        with warnings.catch_warnings(record=True) as local:
            warnings.simplefilter("always")
            expected = valdor.posterior_modes(draws, **options)
        with warnings.catch_warnings(record=True) as spread:
            warnings.simplefilter("always")
            got = valdor.distributed.posterior_modes(draws, client=client, **options)
        assert list(got.columns) == ["mode", "bandwidth", "count", "low", "high"]
        assert list(got.index) == list(expected.index)
        assert got.to_numpy().tobytes() == expected.to_numpy().tobytes(), options
        assert len(local) == len(spread)
        # Each parameter's interval is its own seed's, as valdor.mode_interval draws it.
        one = valdor.mode_interval(draws[:, 1], options.get("method", "kernel"), bandwidth=options.get("bandwidth"),
                                   **options["interval"])
        assert bits(got.loc[1, "low"]) == bits(one.confidence_interval.low)
    with pytest.raises(TypeError, match="interval takes neither weights nor bounds"):
        valdor.distributed.posterior_modes(draws, interval={"seed": 1}, bounds={0: (None, 5.0)}, client=client)
