"""The plot of ``valdor summary --plot``: histogram, kernel density and the three modes."""

import math

import numpy as np
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.figure import Figure

from . import _api

# The density curve is drawn through the density at (at most) this many sample
# values, evenly spaced in sorted order: each costs one pass over the sample.
CURVE_POINTS = 2000


def _density_curve(values, bandwidth, workers):
    """Sorted sample values and the library's kernel density there."""
    finite = np.sort(values[np.isfinite(values)], kind="stable")
    if finite.size == 0 or not math.isfinite(bandwidth) or bandwidth <= 0.0:
        return None
    if finite.size > CURVE_POINTS:
        # The density of the whole sample, evaluated at a subset of its values.
        at = np.unique(np.linspace(0, finite.size - 1, CURVE_POINTS).round().astype(np.int64))
    else:
        at = np.arange(finite.size)
    dens = _api.densities_at(finite, bandwidth, at, workers)
    return finite[at], dens


def _panel(ax, name, values, result, workers):
    finite = values[np.isfinite(values)]
    bins = int(np.clip(round(math.sqrt(finite.size)), 10, 80))
    ax.hist(finite, bins=bins, density=True, color="#c6d4e1", edgecolor="#8da5bb",
            linewidth=0.5, label=f"histogram ({finite.size} values)")
    curve = _density_curve(finite, result.kernel_bandwidth, workers)
    if curve is not None:
        ax.plot(*curve, color="#1f3b57", linewidth=1.6,
                label=f"kernel density at the values (bandwidth {result.kernel_bandwidth:.4g})")
    for label, mode, colour, style in (
            ("kernel mode", result.kernel_mode, "#d1495b", "-"),
            ("window mode", result.window_mode, "#edae49", "--"),
            ("weighted window mode", result.weighted_mode, "#00798c", ":")):
        if math.isfinite(mode):
            ax.axvline(mode, color=colour, linestyle=style, linewidth=2.0, label=f"{label} {mode:.6g}")
        else:
            ax.plot([], [], " ", label=f"{label}: no estimate")
    ax.set_title(name)
    ax.set_xlabel("value")
    ax.set_ylabel("density")
    ax.legend(fontsize="small", frameon=False, loc="best")


# No creation date or software version in the file: the same input gives the same bytes.
_METADATA = {"png": {"Software": None}, "svg": {"Creator": None, "Date": None},
             "pdf": {"Creator": None, "Producer": None, "CreationDate": None}}


def save(summaries, out, workers=1, file_format="png"):
    """Writes one panel per (name, values, Summary) to ``out``, a png, svg or pdf file."""
    figure = Figure(figsize=(8.0, 3.8 * len(summaries)), layout="constrained")
    FigureCanvasAgg(figure)
    axes = figure.subplots(len(summaries), 1, squeeze=False)[:, 0]
    for ax, (name, values, result) in zip(axes, summaries):
        _panel(ax, name, values, result, workers)
    figure.savefig(out, format=file_format, dpi=100, metadata=_METADATA[file_format])
