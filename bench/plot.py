#!/usr/bin/python3
"""Draws the cost of the four estimators as n grows, from the results table.

    /usr/bin/python3 bench/plot.py bench/RESULTS.md bench/cost-per-entry.png

It reads the markdown table that bench/table.py prints (the one committed in
bench/RESULTS.md) and plots, for the normal sample, the time per call of the
library (solid) and of the plain reference (dashed) against the number of
values, on log-log axes; for kernestim also today's path (dotted), every
density computed as before the bounded search, from the second table. Needs
matplotlib (Debian: python3-matplotlib).
"""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

UNITS = {"µs": 1e-3, "ms": 1.0, "s": 1e3}
PANELS = ("histestim", "distestim", "kernestim", "kernel")
SETTINGS = (("shuffled", "given", "tab:blue"), ("sorted", "given", "tab:green"),
            ("shuffled", "rule", "tab:purple"), ("sorted", "rule", "tab:olive"),
            ("sorted", "auto", "tab:red"))


def milliseconds(cell):
    cell = cell.strip().lstrip("~")
    if cell in ("", "-"):
        return None
    value, unit = cell.split()
    return float(value) * UNITS[unit]


def read_today(path):
    """The rows of the table of kernestim against today's path."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if len(cells) != 7 or not cells[0].replace(",", "").isdigit():
                continue
            n, sample, order, width, library, today, _ = cells
            rows.append({"entry": "kernestim", "n": int(n.replace(",", "")), "sample": sample, "order": order,
                         "width": width, "today": milliseconds(today)})
    return rows


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if len(cells) != 8 or cells[0] in ("entry", "") or cells[0].startswith("---"):
                continue
            entry, n, sample, order, width, library, reference, _ = cells
            if not n.replace(",", "").isdigit():
                continue
            rows.append({"entry": entry, "n": int(n.replace(",", "")), "sample": sample, "order": order,
                         "width": width, "library": milliseconds(library), "reference": milliseconds(reference)})
    return rows


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    rows = [r for r in read_table(argv[1]) if r["sample"] == "normal"]
    today = [r for r in read_today(argv[1]) if r["sample"] == "normal" and r["today"] is not None]
    figure, axes = plt.subplots(2, 2, figsize=(11, 8.5))
    for axis, entry in zip(axes.flat, PANELS):
        for order, width, colour in SETTINGS:
            selected = sorted((r for r in rows if r["entry"] == entry and r["order"] == order
                               and r["width"] == width), key=lambda r: r["n"])
            if not selected:
                continue
            noun = "width" if entry in ("histestim", "distestim") else "bandwidth"
            label = f"{order}, {width} {noun}"
            axis.plot([r["n"] for r in selected], [r["library"] for r in selected], "o-", color=colour,
                      label=f"library, {label}")
            timed = [r for r in selected if r["reference"] is not None]
            axis.plot([r["n"] for r in timed], [r["reference"] for r in timed], "x--", color=colour, alpha=0.6,
                      label=f"reference, {label}")
            before = sorted((r for r in today if r["entry"] == entry and r["order"] == order
                             and r["width"] == width), key=lambda r: r["n"])
            if before:
                axis.plot([r["n"] for r in before], [r["today"] for r in before], "+:", color=colour, alpha=0.8,
                          label=f"today's path, {label}")
        axis.set_xscale("log")
        axis.set_yscale("log")
        axis.set_title(entry + (" (1,000 centres)" if entry == "kernel" else ""))
        axis.set_xlabel("values (n)")
        axis.set_ylabel("time per call (ms)")
        axis.grid(True, which="both", alpha=0.3)
        if entry == "kernestim":
            # Three lines a setting: room above them for the legend.
            low, high = axis.get_ylim()
            axis.set_ylim(low, high * 1e4)
            axis.legend(fontsize=6, ncol=2, loc="upper left")
        else:
            axis.legend(fontsize=7)
    figure.suptitle("valdor: time per call against the plain reference, normal sample")
    figure.tight_layout()
    figure.savefig(argv[2], dpi=110)


if __name__ == "__main__":
    main(sys.argv)
