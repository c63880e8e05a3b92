"""The modes of a table of posterior draws, one parameter at a time."""

import numbers
from concurrent.futures import ThreadPoolExecutor

import numpy as np

from . import _api, _weighted
from ._input import worker_count


def _name(base, index):
    return f"{base}[{','.join(map(str, index))}]" if index else str(base)


def _from_xarray(draws):
    """Parameters of an xarray Dataset or DataArray with ``chain`` and ``draw`` dimensions;
    the other dimensions become parameters named like ``theta[0,1]``."""
    variables = draws.data_vars.items() if hasattr(draws, "data_vars") else [(draws.name or "x", draws)]
    table = {}
    for name, array in variables:
        missing = {"chain", "draw"} - set(array.dims)
        if missing:
            raise ValueError(f"{name} lacks the dimensions {sorted(missing)} (it has {list(array.dims)})")
        others = [d for d in array.dims if d not in ("chain", "draw")]
        values = np.asarray(array.transpose("chain", "draw", *others).values, dtype=np.float64)
        flat = values.reshape(values.shape[0] * values.shape[1], *values.shape[2:])
        for index in np.ndindex(*values.shape[2:]):
            table[_name(name, index)] = flat[(slice(None),) + index]
    return table


def _table(draws):
    """An ordered dict from parameter name to its 1-D draws (chains one after the other)."""
    module = type(draws).__module__.split(".")[0]
    if module == "xarray":
        return _from_xarray(draws)
    if module == "pandas" and hasattr(draws, "columns"):
        return {column: np.asarray(draws[column], dtype=np.float64) for column in draws.columns}
    if isinstance(draws, dict):
        table = {}
        for name, values in draws.items():
            arr = np.asarray(values, dtype=np.float64)
            if arr.ndim <= 1:
                table[name] = arr.ravel()
            else:  # chains x draws [x parameter dimensions]
                flat = arr.reshape(arr.shape[0] * arr.shape[1], *arr.shape[2:])
                for index in np.ndindex(*arr.shape[2:]):
                    table[_name(name, index)] = flat[(slice(None),) + index]
        return table
    arr = np.asarray(draws)
    if arr.dtype == object or not np.issubdtype(arr.dtype, np.number) or np.issubdtype(arr.dtype, np.complexfloating):
        raise TypeError(f"draws must be a 2-D or 3-D array of real numbers, a pandas DataFrame, a dict "
                        f"of arrays or an xarray object, not {type(draws).__name__}")
    arr = arr.astype(np.float64)
    if arr.ndim == 3:  # chains x draws x parameters
        arr = arr.reshape(arr.shape[0] * arr.shape[1], arr.shape[2])
    if arr.ndim != 2:
        raise ValueError(f"draws must be 2-D (draws x parameters) or 3-D (chains x draws x "
                         f"parameters), not {arr.ndim}-D")
    return {j: arr[:, j] for j in range(arr.shape[1])}


def _bounds_of(bounds, names):
    if bounds is None:
        return {}
    if not isinstance(bounds, dict):
        raise TypeError("bounds must be a dict from parameter name to (low, high), "
                        f"not {type(bounds).__name__}")
    unknown = [name for name in bounds if name not in names]
    if unknown:
        raise KeyError(f"bounds name parameters that the draws lack: {unknown}")
    return {name: _weighted.check_bounds(pair, f"bounds[{name!r}]") for name, pair in bounds.items()}


def _weights_of(weights, draws, count):
    """One weight per draw, the same for every parameter (chains x draws flattened as the draws)."""
    if weights is None:
        return None
    w = np.asarray(weights, dtype=np.float64)
    return _weighted.check_weights(w.reshape(-1), count)


def _one(values, method, bandwidth, bounds, weights, interval):
    if method == "kernel":
        if bounds is not None or weights is not None:
            mode, h = _weighted.kernel_mode(values, bandwidth, weights=weights, bounds=bounds)
        else:
            mode, h = _api.kernel_mode(values, bandwidth)
    else:
        mode, h = _api.mode(values, method, width=bandwidth, weights=weights)
    count = int(np.count_nonzero(weights > 0.0)) if weights is not None else int(values.size)
    row = {"mode": mode, "bandwidth": h, "count": count}
    if interval is not None:
        from ._interval import mode_interval
        result = mode_interval(values, method, bandwidth=bandwidth, **interval)
        row["low"], row["high"] = result.confidence_interval
    return row


def posterior_modes(draws, *, bounds=None, weights=None, bandwidth=None, method="kernel",
                    interval=None, workers=1):
    """The mode of every parameter of a table of posterior draws, exactly.

    ``draws`` is a 2-D array (draws x parameters), a 3-D array (chains x draws x
    parameters, the chains taken one after the other), a pandas DataFrame (a column a
    parameter), a dict from name to draws (1-D, or chains x draws [x dimensions]), or
    an xarray Dataset or DataArray with ``chain`` and ``draw`` dimensions, whose other
    dimensions become parameters named like ``theta[0,1]``.

    ``bounds`` maps a parameter's name (the column index for an array) to ``(low,
    high)``, either None for no bound: that parameter's mode is the bounded
    (reflection) kernel mode, never outside. ``weights`` is one weight per draw (the
    chains x draws shape, or its flattening), shared by every parameter: importance
    weights, say. ``bandwidth`` is None (each parameter's own automatic bandwidth) or a
    number used for all. ``method`` is ``'kernel'``, ``'window'`` or ``'weighted_window'``
    (the window methods take weights, not bounds). ``interval``, a dict of
    ``mode_interval``'s options (``{'seed': 1}``, say), adds its bounds as the columns
    ``low`` and ``high``. ``workers`` threads share the parameters (-1: one per CPU);
    the result does not depend on it, and ``valdor.distributed.posterior_modes`` spreads
    them over a Dask cluster with the same result.

    Returns a pandas DataFrame indexed by parameter with the columns ``mode``,
    ``bandwidth`` and ``count`` (the draws that took part).
    """
    workers = worker_count(workers)
    plan = Plan.of(draws, bounds, weights, bandwidth, method, interval)
    if workers == 1 or len(plan.names) == 1:
        rows = [plan.row(name) for name in plan.names]
    else:
        with ThreadPoolExecutor(max_workers=min(workers, len(plan.names))) as pool:
            rows = list(pool.map(plan.row, plan.names))
    return plan.frame(rows)


# The options of mode_interval that interval= may hold; its method and bandwidth are the call's own.
INTERVAL_OPTIONS = ("confidence_level", "n_resamples", "interval", "seed", "workers", "nan_policy")


def _check_interval_options(interval):
    """Refuses, before any work, what mode_interval would refuse in each parameter's task."""
    for key in interval or {}:
        if key in ("method", "bandwidth"):
            raise TypeError(f"interval cannot hold {key!r}: the bootstrap takes posterior_modes' own "
                            f"{key}= (pass it there)")
        if key not in INTERVAL_OPTIONS:
            raise TypeError(f"interval has no option {key!r}; mode_interval's options are "
                            f"{', '.join(INTERVAL_OPTIONS)}")


class Plan:
    """The checked work of a call: the parameters' draws, bounds and the shared weights;
    ``row(name)`` is one parameter's row, ``frame(rows)`` the result (valdor.distributed
    runs the rows on a cluster)."""

    def __init__(self, names, table, per_parameter, weights, bandwidth, method, interval):
        self.names, self.table, self.per_parameter = names, table, per_parameter
        self.weights, self.bandwidth, self.method, self.interval = weights, bandwidth, method, interval

    @classmethod
    def of(cls, draws, bounds, weights, bandwidth, method, interval):
        method = _api.method_name(method)
        if method != "kernel" and bounds is not None:
            raise TypeError(f"bounds belong to the kernel method, not the {method} method")
        if interval is not None and (bounds is not None or weights is not None):
            raise TypeError("interval takes neither weights nor bounds: the bootstrap resamples the "
                            "draws alone")
        if interval is not None and not isinstance(interval, dict):
            raise TypeError(f"interval must be a dict of mode_interval's options, not {interval!r}")
        _check_interval_options(interval)
        if bandwidth is not None and not isinstance(bandwidth, numbers.Real):
            raise TypeError(f"bandwidth must be None or a number, not {bandwidth!r}")
        table = _table(draws)
        if not table:
            raise ValueError("draws hold no parameter")
        names = list(table)
        counts = {values.size for values in table.values()}
        if len(counts) != 1:
            raise ValueError(f"the parameters have different numbers of draws: {sorted(counts)}")
        per_parameter = _bounds_of(bounds, names)
        w = _weights_of(weights, draws, counts.pop())
        return cls(names, table, per_parameter, w, bandwidth, method, interval)

    def row(self, name):
        return parameter_row(name, self.table[name], self.method, self.bandwidth,
                             self.per_parameter.get(name), self.weights, self.interval)

    def frame(self, rows):
        import pandas as pd

        return pd.DataFrame(rows, index=pd.Index(self.names, name="parameter"))


def parameter_row(name, values, method, bandwidth, bounds, weights, interval):
    """One parameter's row, its errors naming it in place of the function's 'x'."""
    try:
        return _one(values, method, bandwidth, bounds, weights, interval)
    except ValueError as error:
        raise ValueError(f"parameter {name!r}: {error}") from None
