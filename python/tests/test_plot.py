import math

import numpy as np
import pytest

import reference
import valdor

pytest.importorskip("matplotlib")
from matplotlib.backends.backend_agg import FigureCanvasAgg  # noqa: E402
from matplotlib.collections import LineCollection  # noqa: E402
from matplotlib.figure import Figure  # noqa: E402

from valdor import _plot  # noqa: E402

RIVERS = np.loadtxt(reference.DATA / "rivers.txt")


def test_the_curve_is_the_kernel_density_on_a_grid_spanning_the_data():
    h = valdor.bandwidth(RIVERS)
    grid, density = _plot.density_curve(RIVERS, h)
    assert grid[0] == RIVERS.min() - 3 * h and grid[-1] == pytest.approx(RIVERS.max() + 3 * h)
    assert np.sum(density) * (grid[1] - grid[0]) == pytest.approx(1.0, abs=1e-3)
    # The longest empty stretch of the sample (2533 to 3710) shows as empty:
    # a curve through the sample values alone would cross it as a straight line.
    gap = (grid > 2533 + 4 * h) & (grid < 3710 - 4 * h)
    assert gap.any() and density[gap].max() < 1e-3 * density.max()
    # Where it has a value, the curve agrees with the library's density there.
    at = int(np.argmin(np.abs(grid - 1000.0)))
    one = np.append(RIVERS, grid[at])
    assert density[at] == pytest.approx(
        (valdor.kernel_density(one, h)[-1] * one.size - _self_term(h)) / RIVERS.size, rel=1e-9)


def _self_term(h):
    """The term of the appended point itself in its own density, times the count."""
    return 1.0 / (h * math.sqrt(2.0 * math.pi))


@pytest.mark.parametrize("values, bandwidth", [
    (np.array([math.nan, math.inf]), 1.0),
    (RIVERS, 0.0),
    (RIVERS, math.nan),
    (RIVERS, -1.0),
])
def test_nothing_to_draw(values, bandwidth):
    assert _plot.density_curve(values, bandwidth) is None


def _drawn(name, values):
    figure = Figure(figsize=(10.0, 3.8), layout="constrained")
    canvas = FigureCanvasAgg(figure)
    ax = figure.subplots()
    _plot._panel(ax, name, values, valdor.summary(values))
    canvas.draw()
    return ax


@pytest.mark.parametrize("name, values, label, rug", [
    ("data/rivers.txt", RIVERS, "rivers", True),
    ("-", RIVERS, "standard input", True),
    ("data/quakes-depth.txt", np.loadtxt(reference.DATA / "quakes-depth.txt"), "quakes-depth", False),
])
def test_the_panel_names_the_sample_keeps_the_legend_off_the_data_and_rugs_small_samples(
        name, values, label, rug):
    ax = _drawn(name, values)
    assert ax.get_xlabel() == label and label in ax.get_ylabel()
    renderer = ax.figure.canvas.get_renderer()
    assert not ax.get_legend().get_window_extent(renderer).overlaps(ax.get_window_extent(renderer))
    assert any(isinstance(c, LineCollection) for c in ax.collections) is rug
    # The rug leaves the scale to the data: the top is about the histogram's top bar.
    assert ax.get_ylim()[1] < 2 * max(p.get_height() for p in ax.patches if p.get_gid() != "basin")


def test_every_mode_is_marked_and_the_basins_shaded():
    values = np.loadtxt(reference.DATA / "faithful-eruptions.txt")
    ax = _drawn("data/faithful-eruptions.txt", values)
    assert "2 modes of the kernel density" in ax.get_title()
    report = valdor.modes(values)
    marks = [line for line in ax.lines if line.get_label().startswith("modes: ")]
    assert len(marks) == 1 and marks[0].get_xdata().tolist() == report.location.tolist()
    assert marks[0].get_ydata().tolist() == report.density.tolist()
    assert len([p for p in ax.patches if p.get_gid() == "basin"]) == 2
    rivers = _drawn("data/rivers.txt", RIVERS)
    assert "modes of the kernel density" not in rivers.get_title()
    assert not [line for line in rivers.lines if line.get_label().startswith("modes: ")]
