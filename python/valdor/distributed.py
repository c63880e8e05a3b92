"""The kernel mode, per-group modes and bootstrap intervals on a Dask cluster.

These functions give exactly, bit for bit, what the one-machine functions of
``valdor`` give. They run on the ``distributed`` scheduler (the kernel mode only
where its candidates' densities are much work; otherwise they are computed here,
see ``kernel_mode``): the ``client`` passed, else the current Dask client, else a
``LocalCluster`` of worker processes started for the call and closed after it. Point them at an existing
cluster with ``Client("tcp://scheduler-host:8786")``; every worker needs
``valdor`` importable and the library findable (``VALDOR_LIBRARY`` on the
workers, or a copy installed beside the package).
"""

import contextlib
import inspect
import math
import numbers
import sys
from collections.abc import Hashable

import numpy as np
import pandas as pd
from distributed import Client, LocalCluster, as_completed, get_client
from distributed import progress as _progress_bar

from . import _api, _degenerate, _input, _interval, _kernel_search, _modes, _rules, _warnings, _weighted

# The methods by their names and aliases, as valdor.mode takes them.
METHODS = _api.MODE_METHODS

# A task should do enough work to be worth scheduling: about this many
# exponentials (some tens of milliseconds) at least.
_MIN_TERMS_PER_TASK = 4_000_000
# ...and each thread gets a few tasks, so that a lost worker costs little.
_TASKS_PER_THREAD = 8
# Candidates' densities of fewer terms than this (a few seconds on one thread) are
# computed here: starting or reaching a cluster would cost more than it saves.
_MIN_CLUSTER_TERMS = 1_000_000_000
# Scattered data has no lineage: rounds of scattering again after losing it.
_ROUNDS = 3


@contextlib.contextmanager
def _client_for(client):
    if client is not None:
        yield client
        return
    try:
        yield get_client()
        return
    except ValueError:
        pass  # no current client: start a cluster of this machine for this call
    with LocalCluster(processes=True, dashboard_address=":0") as cluster, Client(cluster) as own:
        yield own


def _threads(client):
    return max(1, sum(client.nthreads().values()))


def _show(futures, progress):
    # Dask's bar redraws a line of standard output: in a pipe or a file it is noise.
    if progress and sys.stdout.isatty():
        _progress_bar(futures)


def _run(count, scatter, submit, progress):
    """The results of ``count`` tasks, in task order.

    ``scatter(indices)`` puts the inputs of those tasks on the cluster;
    ``submit(inputs, indices)`` returns one future per task index. Dask reruns the tasks of a
    worker that dies, but scattered data cannot be recomputed: when a lost
    worker held its last copy, the tasks that need it are cancelled. Their
    inputs are then scattered again and they are submitted again, so that the
    result is the one an undisturbed run gives. A task that raised re-raises.
    """
    results = [None] * count
    pending = list(range(count))
    for _ in range(_ROUNDS):
        futures = submit(scatter(pending), pending)
        index_of = {future.key: i for future, i in zip(futures, pending)}
        _show(futures, progress)
        lost = []
        for future, result in as_completed(futures, with_results=True, raise_errors=False):
            if future.status == "finished":
                results[index_of[future.key]] = result
            elif future.status == "error":
                raise future.exception()
            else:  # cancelled: an input was lost with a worker
                lost.append(index_of[future.key])
        del futures
        pending = sorted(lost)
        if not pending:
            return results
    raise RuntimeError(f"valdor.distributed: the scattered inputs were lost {_ROUNDS} times; "
                       "the cluster keeps losing workers")


# ---------------------------------------------------------------------------
# Kernel mode


def _candidate_range(indices, values, bandwidth):
    """On a worker: the library's kernel densities at values[indices]."""
    return _kernel_search.candidate_densities(values, bandwidth, indices)


def kernel_mode(x, bandwidth=None, *, client=None, chunk=None, nan_policy="propagate",
                assume_sorted=False, progress=False):
    """``valdor.kernel_mode`` on a Dask cluster, with the same result to the last bit.

    The library lists here the candidates: the values its bounded search cannot rule
    out (a bandwidth in [2**-500, 2**500], include/valdor.h), or every value where it
    computes every density one by one (a bandwidth outside that range). Within that
    range, candidates whose densities are a few seconds of work or less (10**9 kernel
    terms: a few hundred candidates on a million values) are computed here and no
    cluster is started or used; flat samples (evenly spaced values), whose candidates
    are nearly every value, and the largest ones go to the cluster. There the
    sample is scattered to every worker once (and again only if lost workers took
    every copy of it); each task computes the library's kernel density at ``chunk``
    candidates; the library then applies the single call's rule to them all
    (strict comparison in index order, so the first of equals stays and a NaN density
    never wins; a NaN density at the first value keeps it). ``chunk=None`` gives each
    thread of the cluster several tasks of some tens of milliseconds at least. A
    worker lost mid-job has its tasks rerun elsewhere, which changes nothing in the
    result. ``progress=True`` shows Dask's progress bar when standard output is a
    terminal.

    ``bandwidth`` is what ``valdor.kernel_mode`` takes, a named rule too, and the same
    warnings come with the same results (an automatic bandwidth of 0 gives a NaN mode).

    Returns ``valdor.ModeResult(mode, bandwidth)``.
    """
    rule, h = _rules.bandwidth_argument(bandwidth)
    values, holds_nan = _input.split_sample(x, nan_policy)
    if holds_nan:  # as valdor.kernel_mode: a NaN mode, and a NaN bandwidth if it was to be chosen
        return _api.ModeResult(math.nan, math.nan if h == 0.0 else h)
    _check_count("chunk", chunk)
    if rule is not None:
        h = _rules.named_bandwidth(_input.ascending(values, assume_sorted), rule, "kernel_mode")
        if not (h > 0.0 and math.isfinite(h)):
            _degenerate.warn_named_rule("distributed.kernel_mode", rule, h)
            return _api.ModeResult(math.nan, h)
    automatic_choice = h == 0.0
    if automatic_choice:
        values = _input.ascending(values, assume_sorted)
        h = library_rule(values)  # what kernestim chooses
    count = values.size
    # The ranked list (the cheaper search of the two); here, its densities by decreasing
    # bound until no bound left reaches the largest found, as the single call's final
    # pass; on the cluster, every one of them.
    indices, bounds = _kernel_search.ranked_candidates(values, h, 1)
    if not _kernel_search.threads_pay(h) and indices.size * count < _MIN_CLUSTER_TERMS:
        taken, dens = _kernel_search.densities_while_bounds_reach(values, h, indices, bounds)
        result = _api.ModeResult(float(values[_kernel_search.pick_of(taken, dens)]), h)
        return _api.checked_kernel("distributed.kernel_mode", values, result, automatic_choice)

    with _client_for(client) as c:
        if chunk is None:
            chunk = max(math.ceil(indices.size / (_TASKS_PER_THREAD * _threads(c))),
                        math.ceil(_MIN_TERMS_PER_TASK / count))
        chunk = int(chunk)
        starts = list(range(0, indices.size, chunk))

        def submit(data, tasks):
            return c.map(_candidate_range, [indices[starts[i]:starts[i] + chunk] for i in tasks],
                         values=data, bandwidth=h, pure=False)

        # Broadcast: a copy on every worker, so that a lost worker seldom loses it.
        results = _run(len(starts), lambda _: c.scatter(values, broadcast=True, hash=False),
                       submit, progress)

    index = _kernel_search.pick_of(indices, np.concatenate(results))
    return _api.checked_kernel("distributed.kernel_mode", values,
                               _api.ModeResult(float(values[index]), h), automatic_choice)


def library_rule(ascending):
    """The library's own bandwidth of an ascending sample, without warnings (the result's
    checks give them)."""
    return _api._rule_bandwidth(ascending, _rules.LIBRARY_RULE, "kernel_mode")


# ---------------------------------------------------------------------------
# Modes by group


def _weighed(options, weights):
    """The options of one group's call, with the group's weights if the frame has them."""
    return options if weights is None else {**options, "weights": weights}


def _split(values, sizes, weights):
    """The groups laid end to end in ``values`` (and ``weights``), ``sizes`` values each:
    pairs of each group's values and weights (None without weights)."""
    cuts = np.cumsum(sizes)[:-1]
    groups = np.split(values, cuts)
    return zip(groups, [None] * len(groups) if weights is None else np.split(weights, cuts))


def _group_result(function, values, options, weights=None):
    """One group: what the one-machine function gives, or NaN and the reason it refused;
    the warnings of a result the data make meaningless are its reason too."""
    try:
        with _warnings.collected() as found:
            result = function(values, **_weighed(options, weights))
    except (ValueError, TypeError) as error:
        return math.nan, math.nan, str(error)
    return result[0], result[1], "; ".join(text for text, _ in found.values())


def _batch(values, sizes, method, options, weights=None):
    """On a worker: the groups laid end to end in ``values`` (their weights in ``weights``,
    or None), ``sizes`` values each."""
    function = METHODS[method][0]
    modes, bandwidths, reasons = [], [], []
    for group, group_weights in _split(values, sizes, weights):
        mode, bandwidth, reason = _group_result(function, group, options, group_weights)
        modes.append(mode)
        bandwidths.append(bandwidth)
        reasons.append(reason)
    return np.array(modes, dtype=np.float64), np.array(bandwidths, dtype=np.float64), reasons


def _column_values(series):
    """The column as a numpy array; pandas' nullable numbers become float64 with NaN."""
    if pd.api.types.is_extension_array_dtype(series.dtype) and pd.api.types.is_numeric_dtype(series.dtype):
        return series.to_numpy(dtype=np.float64, na_value=np.nan)
    return series.to_numpy()


def _grouped(frame, by, column, weights=None):
    """(group keys, the column's values grouped end to end in frame order, group sizes, the
    weights column's values as float64 in the same order or None)."""
    groups = frame.groupby(by, sort=True, dropna=True)
    codes = groups.ngroup().to_numpy()
    order = np.argsort(codes, kind="stable")
    order = order[codes[order] >= 0]  # rows whose key is missing belong to no group
    sizes = groups.size()
    values = _column_values(frame[column])[order]
    if weights is None:
        return sizes.index, values, sizes.to_numpy(), None
    w = np.array(_column_values(frame[weights]), dtype=np.float64)[order]
    # A missing value is a missing value for nan_policy whether or not its weight is given: a
    # missing weight there stands for a positive one (left out under 'omit', making the mode
    # NaN under 'propagate', refused under 'raise'), not for a weight the function refuses.
    w[np.isnan(w) & pd.isna(frame[column]).to_numpy()[order]] = 1.0
    return sizes.index, values, sizes.to_numpy(), w


def _frame(index, modes, bandwidths, sizes, reasons, width_name="bandwidth"):
    columns = {"mode": modes, width_name: bandwidths}
    if width_name != "bandwidth":  # the old name of the half-width, for one release
        columns["bandwidth"] = bandwidths
    return pd.DataFrame({**columns, "size": sizes, "reason": reasons}, index=index)


def _width_name(method):
    return "bandwidth" if _api.method_name(method) == "kernel" else "half_width"


def _empty_result(index, width_name="bandwidth"):
    return _frame(index, np.empty(0), np.empty(0), np.empty(0, dtype=np.int64),
                  np.empty(0, dtype=object), width_name)


def _modes_of_partition(part, by, column, method, options, order_columns, weights=None):
    """One partition of a shuffled Dask frame, whose groups are complete: its groups' rows."""
    part = part.sort_values(order_columns, kind="stable")  # back to the frame's row order
    index, values, sizes, w = _grouped(part, by, column, weights)
    if sizes.size == 0:
        return _empty_result(index, _width_name(method))
    modes, bandwidths, reasons = _batch(values, sizes, method, options, w)
    return _frame(index, modes, bandwidths, sizes, reasons, _width_name(method))


# The method of modes_by_group that gives the report of every mode of each group.
REPORT = "report"
_REPORT_COLUMNS = ("group", "mode", *_modes.COLUMNS, "bandwidth", "reason")


def _report_rows(values, sizes, options, weights=None):
    """On a worker: ``valdor.modes`` of each group laid end to end in ``values`` (their
    weights in ``weights``, or None), as columns of rows (``group`` the group's position,
    ``mode`` the mode's number from 1); a group the function refuses gets one row of NaN and
    the reason, as in ``_group_result``."""
    rows = {name: [] for name in _REPORT_COLUMNS}
    for position, (group, group_weights) in enumerate(_split(values, sizes, weights)):
        try:
            with _warnings.collected() as found:
                result = _modes.modes(group, **_weighed(options, group_weights))
        except (ValueError, TypeError) as error:
            columns, bandwidth, reason = [np.full(1, math.nan)] * len(_modes.COLUMNS), math.nan, str(error)
        else:
            columns = [getattr(result, name) for name in _modes.COLUMNS]
            bandwidth, reason = result.bandwidth, "; ".join(text for text, _ in found.values())
        count = columns[0].size
        rows["group"] += [position] * count
        rows["mode"] += list(range(1, count + 1))
        for name, column in zip(_modes.COLUMNS, columns):
            rows[name] += column.tolist()
        rows["bandwidth"] += [bandwidth] * count
        rows["reason"] += [reason] * count
    return rows


def _report_frame(index, sizes, rows):
    """The rows of ``_report_rows`` indexed by the group keys (``index``, one per group) and
    the mode's number."""
    groups = np.asarray(rows["group"], dtype=np.int64)
    keys = index.take(groups)
    names = list(index.names) + ["mode"]
    levels = [keys.get_level_values(i) for i in range(keys.nlevels)] + \
        [pd.Index(np.asarray(rows["mode"], dtype=np.int64))]
    columns = {name: np.asarray(rows[name], dtype=np.float64) for name in _modes.COLUMNS}
    columns["bandwidth"] = np.asarray(rows["bandwidth"], dtype=np.float64)
    columns["size"] = np.asarray(sizes, dtype=np.int64)[groups]
    columns["reason"] = np.asarray(rows["reason"], dtype=object)
    return pd.DataFrame(columns, index=pd.MultiIndex.from_arrays(levels, names=names))


def _no_report_rows():
    return {name: [] for name in _REPORT_COLUMNS}


def _reports_of_partition(part, by, column, options, order_columns, weights=None):
    """One partition of a shuffled Dask frame, whose groups are complete: its groups' reports."""
    part = part.sort_values(order_columns, kind="stable")
    index, values, sizes, w = _grouped(part, by, column, weights)
    if sizes.size == 0:
        return _report_frame(index, sizes, _no_report_rows())
    return _report_frame(index, sizes, _report_rows(values, sizes, options, w))


def _check_report_options(options, weights):
    try:
        inspect.signature(_modes.modes).bind(np.zeros(1), **options)
    except TypeError as error:
        raise TypeError(f"{REPORT} method: {error}") from None
    if "nan_policy" in options:
        _input.check_nan_policy(options["nan_policy"])
    _check_bandwidth(options, weights)
    _check_bounds(options)
    if "min_prominence" in options:
        _modes._min_prominence(options["min_prominence"])


def _check_bandwidth(options, weights):
    if options.get("bandwidth") is not None:
        rule, _ = _rules.bandwidth_argument(options["bandwidth"])
        if weights is not None:
            _weighted.check_rule_takes_weights(rule)


def _check_bounds(options):
    if options.get("bounds") is not None:
        _weighted.check_bounds(options["bounds"])


def _warn_report_groups(result):
    """One warning for the groups whose report came with a warning on its worker."""
    if len(result):
        first_rows = result[result.index.get_level_values("mode") == 1]
        _warn_groups(first_rows[["reason"]])
    return result


def _taken_columns(keys, column, weights):
    """The columns a group's estimate reads, each once."""
    return list(dict.fromkeys(keys + [column] + ([] if weights is None else [weights])))


def _shuffled_by_group(frame, by, keys, column, weights=None):
    """The key, value (and weights) columns of a Dask frame, each row tagged with its
    partition and its place in it (so that a group's values keep the frame's order),
    shuffled so that every group lies in one partition; with the tag's column names and the
    groups' empty index."""
    order_columns = ["__valdor_partition", "__valdor_row"]
    taken = _taken_columns(keys, column, weights)

    def tag(part, partition_info=None):
        part = part[taken].copy()
        part[order_columns[0]] = partition_info["number"] if partition_info else 0
        part[order_columns[1]] = np.arange(len(part))
        return part

    tagged = frame.map_partitions(tag, meta=_tag_meta(frame, keys, column, order_columns, weights))
    return tagged.shuffle(on=keys), order_columns, frame._meta.groupby(by).size().index


def _scatter_of_batches(c, values, weights, sizes, batches):
    """``scatter(indices)`` for ``_run``: each batch's values and weights (or None) on the
    cluster, as a dict of batch index -> (values, weights)."""
    offsets = np.concatenate([[0], np.cumsum(sizes)])
    columns = [values] if weights is None else [values, weights]

    def scatter(indices):
        pieces = [column[offsets[batches[i][0]]:offsets[batches[i][1]]]
                  for column in columns for i in indices]
        futures = c.scatter(pieces, hash=False)
        by_column = [futures[k * len(indices):(k + 1) * len(indices)] for k in range(len(columns))]
        if weights is None:
            by_column.append([None] * len(indices))
        return {i: pair for i, pair in zip(indices, zip(*by_column))}

    return scatter


def _reports_by_group(frame, by, keys, column, weights, client, tasks, progress, options):
    with _client_for(client) as c:
        if _is_dask_frame(frame):
            shuffled, order_columns, empty_index = _shuffled_by_group(frame, by, keys, column, weights)
            meta = _report_frame(empty_index, np.empty(0, dtype=np.int64), _no_report_rows())
            result = shuffled.map_partitions(_reports_of_partition, by, column, options, order_columns,
                                             weights, meta=meta)
            future = c.compute(result)
            _show(future, progress)
            return _warn_report_groups(future.result().sort_index())

        index, values, sizes, w = _grouped(frame, by, column, weights)
        if sizes.size == 0:
            return _report_frame(index, sizes, _no_report_rows())
        parts = int(tasks) if tasks else _TASKS_PER_THREAD * _threads(c)
        batches = _balanced_batches(sizes, min(parts, sizes.size))

        def submit(data, indices):
            return [c.submit(_report_rows, data[i][0], sizes[batches[i][0]:batches[i][1]], options,
                             data[i][1], pure=False) for i in indices]

        results = _run(len(batches), _scatter_of_batches(c, values, w, sizes, batches), submit, progress)

    rows = _no_report_rows()
    for (first, _), part in zip(batches, results):
        part["group"] = [first + g for g in part["group"]]
        for name in _REPORT_COLUMNS:
            rows[name] += part[name]
    return _warn_report_groups(_report_frame(index, sizes, rows))


def _check_count(name, value):
    if value is not None and (isinstance(value, bool) or not isinstance(value, numbers.Integral)
                              or value < 1):
        raise ValueError(f"{name} must be a positive integer, not {value!r}")


def _check_options(method, options, weights):
    function, width_name = METHODS[_api.method_name(method)]
    try:
        inspect.signature(function).bind(np.zeros(1), **options)
    except TypeError as error:
        raise TypeError(f"{method} method: {error}") from None
    if "nan_policy" in options:
        _input.check_nan_policy(options["nan_policy"])
    # Refused once, not per group.
    if width_name == "bandwidth":
        _check_bandwidth(options, weights)
    elif options.get(width_name) is not None:
        _input.automatic(options[width_name], width_name)
    _check_bounds(options)


def _check_weights_column(frame, column, weights):
    """``weights`` names a column of real numbers other than ``column`` (the KeyError of a
    missing column is the caller's)."""
    if weights is None:
        return
    array_like = hasattr(weights, "__array__") or hasattr(weights, "dtype") or \
        not isinstance(weights, Hashable)
    if array_like and not isinstance(weights, np.generic):  # a numpy number can name a column
        raise TypeError("weights names the frame's column of weights, not an array")
    if weights == column:
        raise ValueError(f"weights names the column of values, {column!r}: name the column of "
                         "the values' weights")
    if weights in frame.columns:
        dtype = frame[weights].dtype
        if not pd.api.types.is_numeric_dtype(dtype) or pd.api.types.is_bool_dtype(dtype) or \
                pd.api.types.is_complex_dtype(dtype):
            raise TypeError(f"the weights column {weights!r} must hold real numbers, not {dtype}")


def _balanced_batches(sizes, parts):
    """Consecutive ranges of groups of about equal cost (size squared plus a fixed cost)."""
    cost = np.cumsum(sizes.astype(np.float64) ** 2 + 64.0)
    cuts = np.searchsorted(cost, cost[-1] * np.arange(1, parts) / parts, side="right")
    bounds = np.unique(np.concatenate([[0], cuts, [sizes.size]]))
    return list(zip(bounds[:-1], bounds[1:]))


def _is_dask_frame(frame):
    try:
        import dask.dataframe as dd
    except ImportError:
        return False
    return isinstance(frame, dd.DataFrame)


def modes_by_group(frame, by, column, method="kernel", *, weights=None, client=None, tasks=None,
                   progress=False, **options):
    """One mode estimate per group of a pandas or Dask DataFrame, computed on a Dask cluster.

    ``by`` names the key column(s), ``column`` the values; ``method`` is
    ``'kernel'`` (``valdor.kernel_mode``), ``'window'`` (``valdor.window_mode``)
    or ``'weighted_window'`` (also spelt ``'weighted'``,
    ``valdor.weighted_window_mode``), and ``options`` are passed to it
    (``bandwidth=``, a named rule too, ``width=``, ``nan_policy=``,
    ``assume_sorted=``). Each group gets exactly what that function gives for
    the group's values in the frame's row order. A group the function refuses
    (for instance one left empty by ``nan_policy='omit'``) gets NaN and the
    reason in its row instead of stopping the job; a group whose estimate the
    data make meaningless (equal quartiles, too few values for the automatic
    width, infinite values) has the function's warning as its reason, and the
    call warns once (``DegenerateDataWarning``) how many groups that is. Rows
    whose key is missing belong to no group, as in pandas.

    ``weights`` names the frame's column of weights, one finite weight >= 0 a row, and
    each group gets the one-machine function with ``weights=`` its rows' weights (every
    method takes them; ``bounds=(low, high)`` is an option of the kernel and report
    methods). A group with a negative weight, a missing weight of a present value, or
    every weight 0 is refused like any group: NaN and the reason. A missing value is
    a missing value for ``nan_policy`` whether or not its weight is given (its weight, if
    given, is passed as it is: a weight 0 takes it out, as on one machine). Weights
    refuse a named bandwidth rule other than the library's (``'valdor'``, or ``None``),
    once, before any work. A column of ones gives the unweighted modes and widths bit for
    bit (a reason may then speak of weighted quartiles or values of positive weight).

    Returns a pandas DataFrame indexed by the group keys in sorted order, with
    the columns ``mode``, ``bandwidth`` for the kernel method or ``half_width``
    for the window methods (as the function returns them; the window methods
    also have the half-width as ``bandwidth``, its old name, for one release),
    ``size`` (rows in the group) and ``reason`` (empty for a group with an
    estimate the data do not put in question).

    ``method='report'`` gives every mode of each group instead: ``valdor.modes``
    of the group's values in the frame's row order (``options``: ``bandwidth=``,
    a named rule too, ``min_prominence=``, ``nan_policy=``), one row per mode,
    indexed by the group keys and ``mode`` (the mode's number from 1, left to
    right), with the columns ``location``, ``density``, ``prominence``,
    ``basin_low``, ``basin_high``, ``mass``, ``bandwidth``, ``size`` and
    ``reason``; a group without a report (refused, or NaN under
    ``nan_policy='propagate'``) has one row of NaN.
    Groups are batched into tasks of about equal work: ``tasks`` of them for a
    pandas frame (default a few per thread); a Dask frame is shuffled so that
    each group lies in one partition, and each partition is one task.
    """
    report = method == REPORT
    if report:
        _check_report_options(options, weights)
    else:
        _check_options(method, options, weights)
    _check_count("tasks", tasks)
    _check_weights_column(frame, column, weights)
    by = list(by) if isinstance(by, (list, tuple)) else by  # a tuple is several keys
    keys = by if isinstance(by, list) else [by]
    missing = [name for name in keys + [column] + ([] if weights is None else [weights])
               if name not in frame.columns]
    if missing:
        raise KeyError(f"no column {', '.join(map(repr, missing))} in the frame")
    if report:
        return _reports_by_group(frame, by, keys, column, weights, client, tasks, progress, options)

    with _client_for(client) as c:
        if _is_dask_frame(frame):
            shuffled, order_columns, empty_index = _shuffled_by_group(frame, by, keys, column, weights)
            result = shuffled.map_partitions(_modes_of_partition, by, column, method, options,
                                             order_columns, weights,
                                             meta=_empty_result(empty_index, _width_name(method)))
            future = c.compute(result)
            _show(future, progress)
            return _warn_groups(future.result().sort_index())

        index, values, sizes, w = _grouped(frame, by, column, weights)
        if sizes.size == 0:
            return _empty_result(index, _width_name(method))
        parts = int(tasks) if tasks else _TASKS_PER_THREAD * _threads(c)
        batches = _balanced_batches(sizes, min(parts, sizes.size))

        def submit(data, indices):
            return [c.submit(_batch, data[i][0], sizes[batches[i][0]:batches[i][1]], method, options,
                             data[i][1], pure=False) for i in indices]

        results = _run(len(batches), _scatter_of_batches(c, values, w, sizes, batches), submit, progress)

    modes = np.concatenate([r[0] for r in results])
    bandwidths = np.concatenate([r[1] for r in results])
    reasons = np.array([reason for r in results for reason in r[2]], dtype=object)
    return _warn_groups(_frame(index, modes, bandwidths, sizes, reasons, _width_name(method)))


def _warn_groups(result):
    """One warning for the groups whose estimate came with a warning on its worker."""
    warned = int(result["reason"].str.startswith("valdor.").sum()) if len(result) else 0
    if warned:
        _warnings.warn("distributed.modes_by_group",
                       f"{warned} group{'s' if warned != 1 else ''} of {len(result)} came with a "
                       "warning about the data (equal quartiles, too few values for the automatic "
                       "width, infinite values or an overflow): see the reason column",
                       _warnings.DegenerateDataWarning)
    return result


def _tag_meta(frame, keys, column, order_columns, weights=None):
    meta = frame._meta[_taken_columns(keys, column, weights)].copy()
    meta[order_columns[0]] = np.zeros(0, dtype=np.int64)
    meta[order_columns[1]] = np.zeros(0, dtype=np.int64)
    return meta


# ---------------------------------------------------------------------------
# Bootstrap intervals


def mode_interval(x, method="kernel", *, confidence_level=0.95, n_resamples=9999,
                  interval="percentile", seed=None, bandwidth=None, nan_policy="propagate",
                  client=None, chunk=None, progress=False):
    """``valdor.mode_interval`` on a Dask cluster, with the same result to the last bit.

    The sample is broadcast to the workers once; each task computes the estimates
    of ``chunk`` consecutive resamples, drawing resample k on the worker from its
    own generator (seed, k), so that no index array is ever shipped and a task
    rerun elsewhere gives the same estimates. The jackknife of ``interval='bca'``
    is spread the same way (leave-one-out indices). The point estimate and the
    interval are computed in the calling process, the interval from the estimates
    in resample order, exactly as the one-machine call forms it. ``chunk=None``
    gives each thread of the cluster several tasks of some tens of milliseconds
    at least; ``progress=True`` shows Dask's progress bar.
    """
    plan = _interval.plan(x, method, confidence_level, n_resamples, interval, seed, bandwidth,
                          nan_policy)
    _check_count("chunk", chunk)
    if plan.values is None:
        return _interval.result(plan, None, None)
    values, count = plan.values, plan.values.size

    with _client_for(client) as c:
        size = chunk
        if size is None:  # an estimate costs at most about count² exponentials (the kernel's)
            size = max(math.ceil(plan.n_resamples / (_TASKS_PER_THREAD * _threads(c))),
                       math.ceil(_MIN_TERMS_PER_TASK / count**2))

        def spread(task, total, **arguments):
            parts = _interval.chunks(total, int(size))

            def submit(data, indices):
                return c.map(task, [parts[i][0] for i in indices], [parts[i][1] for i in indices],
                             values=data, estimator=plan.estimator, pure=False, **arguments)

            results = _run(len(parts), lambda _: c.scatter(values, broadcast=True, hash=False),
                           submit, progress)
            return np.concatenate(results)

        distribution = spread(_interval.resample_estimates, plan.n_resamples, seed=plan.seed)
        jackknife = (spread(_interval.jackknife_estimates, count) if plan.interval == "bca"
                     else None)
    return _interval.result(plan, distribution, jackknife)


# ---------------------------------------------------------------------------
# Tables of posterior draws


def _posterior_row(name, values, method, bandwidth, bounds, weights, interval):
    """On a worker: one parameter's row and the warnings it came with, which the caller issues."""
    from . import _posterior

    with _warnings.collected() as found:
        row = _posterior.parameter_row(name, values, method, bandwidth, bounds, weights, interval)
    return row, {cause: (f"{text} (parameter {name!r})", category)
                 for cause, (text, category) in found.items()}


def posterior_modes(draws, *, bounds=None, weights=None, bandwidth=None, method="kernel",
                    interval=None, client=None, progress=False):
    """``valdor.posterior_modes`` with the parameters spread over a Dask cluster, one task a
    parameter: the same DataFrame, bit for bit, and the same warnings, each naming its
    parameter (the draws, bounds, weights and ``interval`` as there). ``interval``, a dict of
    ``mode_interval``'s options, adds the columns ``low`` and ``high``: each parameter's
    bootstrap runs in its task, on the worker (its ``workers`` option, if any, the threads it
    takes there), and gives the one-machine bits, since each resample is drawn from (seed, k)
    alone; without a ``seed`` in it, each parameter draws its own, as the one-machine call
    does. ``valdor.distributed.mode_interval`` instead spreads one parameter's resamples."""
    from . import _posterior

    plan = _posterior.Plan.of(draws, bounds, weights, bandwidth, method, interval)
    with _client_for(client) as c:
        def scatter(indices):  # each round: the weights on every worker, each parameter's draws
            shared = None if plan.weights is None else \
                c.scatter(plan.weights, broadcast=True, hash=False)
            return shared, c.scatter([plan.table[plan.names[i]] for i in indices], hash=False)

        def submit(inputs, indices):
            shared, pieces = inputs
            return [c.submit(_posterior_row, plan.names[i], values, plan.method, plan.bandwidth,
                             plan.per_parameter.get(plan.names[i]), shared, plan.interval, pure=False)
                    for values, i in zip(pieces, indices)]

        results = _run(len(plan.names), scatter, submit, progress)
    for _, found in results:
        _warnings.issue(found)
    return plan.frame([row for row, _ in results])
