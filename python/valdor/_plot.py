"""The plot of ``valdor summary --plot``: histogram, kernel density, the three mode estimates,
and every mode of the kernel density with its basin."""

import math
import os

import numpy as np
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.collections import LineCollection
from matplotlib.figure import Figure

# The density curve is drawn through this many evenly spaced points, from
# three bandwidths below the smallest value to three above the largest.
GRID_POINTS = 512
# Samples up to this size get a rug: one tick per value under the histogram.
RUG_LIMIT = 500
# Values summed at once for the curve: bounds its memory to CHUNK * GRID_POINTS doubles.
CHUNK = 4096


def density_curve(values, bandwidth, points=GRID_POINTS):
    """(grid, density): the Gaussian kernel density of the finite ``values`` on an even grid.

    For drawing only. numpy sums the terms in its own order, so these numbers
    are not the library's to the last bit (the library evaluates its density
    only at sample values, by ``kernel``); the curve is for the eye, and the
    mode lines drawn over it are the library's exact results. None when
    there is nothing to draw (no finite value, or a bandwidth that is not a
    positive finite number).

    >>> grid, density = density_curve(np.array([0.0]), 1.0, points=3)
    >>> grid.tolist(), bool(np.isclose(density[1], 1 / math.sqrt(2 * math.pi)))
    ([-3.0, 0.0, 3.0], True)
    """
    finite = values[np.isfinite(values)]
    if finite.size == 0 or not math.isfinite(bandwidth) or bandwidth <= 0.0:
        return None
    grid = np.linspace(finite.min() - 3.0 * bandwidth, finite.max() + 3.0 * bandwidth, points)
    total = np.zeros_like(grid)
    for start in range(0, finite.size, CHUNK):
        u = (finite[start:start + CHUNK, None] - grid[None, :]) / bandwidth
        total += np.exp(-0.5 * u * u).sum(axis=0)
    return grid, total / (finite.size * bandwidth * math.sqrt(2.0 * math.pi))


def sample_label(name):
    """The sample's name for the axis: the file name without its directory and extension."""
    if name == "-":
        return "standard input"
    base = os.path.basename(name)
    stem, extension = os.path.splitext(base)
    return stem if stem and extension else base


def axis_label(name, column=None):
    """What the axis measures: the column read (its header name, or its number), else the
    sample's name."""
    if column is None:
        return sample_label(name)
    return f"column {column}" if column.isdigit() else column


def _modes_and_basins(ax, values, result):
    """Every mode of the kernel density marked at its exact density, and the basins shaded in
    turn, when the summary lists more than one mode."""
    if len(result.modes) < 2:
        return
    from . import _modes
    report = _modes.report(np.sort(values[~np.isnan(values)], kind="stable"), result.kernel_bandwidth)
    # Each basin reaches the first value of the next (its boundary, where the next begins).
    ends = list(report.basin_low[1:]) + [report.basin_high[-1]]
    for i, (low, high) in enumerate(zip(report.basin_low, ends)):
        ax.axvspan(low, high, color="#e8e3d3" if i % 2 == 0 else "#d6cfb8", alpha=0.5, linewidth=0,
                   zorder=0, label="basins of the modes" if i == 0 else None, gid="basin")
    ax.plot(report.location, report.density, "o", color="#6b4c9a", markersize=6, zorder=3,
            label="modes: " + ", ".join(f"{m:.6g}" for m in report.location))


def _panel(ax, name, values, result, column=None):
    label = sample_label(name)
    axis = axis_label(name, column)
    finite = values[np.isfinite(values)]
    bins = int(np.clip(round(math.sqrt(finite.size)), 10, 80))
    ax.hist(finite, bins=bins, density=True, color="#c6d4e1", edgecolor="#8da5bb",
            linewidth=0.5, label=f"histogram ({finite.size} values)")
    curve = density_curve(finite, result.kernel_bandwidth)
    if curve is not None:
        ax.plot(*curve, color="#1f3b57", linewidth=1.6,
                label=f"kernel density (bandwidth {result.kernel_bandwidth:.4g})")
    if 0 < finite.size <= RUG_LIMIT:
        # Vertically in axes coordinates, so that the ticks keep their length
        # whatever the scale, and left out of the autoscaling, which would
        # take their heights for densities.
        ticks = [((v, 0.0), (v, 0.03)) for v in finite]
        ax.add_collection(LineCollection(ticks, transform=ax.get_xaxis_transform(), colors="#1f3b57",
                                         linewidths=0.6, alpha=0.6, label="values"), autolim=False)
    _modes_and_basins(ax, values, result)
    for what, mode, colour, style in (
            ("kernel mode", result.kernel_mode, "#d1495b", "-"),
            ("window mode", result.window_mode, "#edae49", "--"),
            ("weighted window mode", result.weighted_mode, "#00798c", ":")):
        if math.isfinite(mode):
            ax.axvline(mode, color=colour, linestyle=style, linewidth=2.0, label=f"{what} {mode:.6g}")
        else:
            ax.plot([], [], " ", label=f"{what}: no estimate")
    title = f"{label}: {finite.size} values" if column is None else \
        f"{label}, {axis}: {finite.size} values"
    if len(result.modes) > 1:
        title += f"\n{len(result.modes)} modes of the kernel density, their basins shaded"
    ax.set_title(title, fontsize="medium")
    ax.set_xlabel(axis)
    ax.set_ylabel(f"density of {axis}")
    # Beside the axes, so that it hides nothing of the data.
    ax.legend(fontsize="small", frameon=False, loc="upper left", bbox_to_anchor=(1.01, 1.0),
              borderaxespad=0.0)


# No creation date or software version in the file: the same input gives the same bytes.
_METADATA = {"png": {"Software": None}, "svg": {"Creator": None, "Date": None},
             "pdf": {"Creator": None, "Producer": None, "CreationDate": None}}


def save(summaries, out, file_format="png", column=None):
    """Writes one panel per (name, values, Summary) to ``out``, a png, svg or pdf file;
    ``column`` (the command line's --column) names the axes.

    The summaries hold every exact result the plot shows, and the curve is numpy's."""
    figure = Figure(figsize=(10.0, 3.8 * len(summaries)), layout="constrained")
    FigureCanvasAgg(figure)
    axes = figure.subplots(len(summaries), 1, squeeze=False)[:, 0]
    for ax, (name, values, result) in zip(axes, summaries):
        _panel(ax, name, values, result, column)
    figure.savefig(out, format=file_format, dpi=100, metadata=_METADATA[file_format])
