#!/usr/bin/env python3
"""Prints the benchmark results as one table, and with --targets the targets.

    bench/table.py RESULTS.json [MORE.json ...] [--targets]

RESULTS.json is the output of valdor_bench --benchmark_out=RESULTS.json
(bench/run writes it); a case in a later file replaces the same case in an
earlier one, so that a part of the suite can be run again. Each row is one case: of its repetitions, each of which
times the library and then the plain reference, the one of median ratio, with
its library time per call, its reference time and their ratio. A reference
time marked ~ was measured on a subset of the centres and scaled. The
kernestim cases follow again in a second table, against today's path (every
density computed, as kernestim did before its bounded search).
"""
import json
import sys

COLUMNS = ("entry", "n", "sample", "order", "width")
ENTRY_ORDER = ("histestim", "distestim", "kernestim", "kernel", "quantile", "smoothPar", "skewcheck")
SAMPLE_ORDER = ("normal", "mixture", "heavy", "duplicates", "uniform", "grid", "equal")
WIDTH_ORDER = ("given", "rule", "auto", "-")


def parse_name(run_name):
    parts = run_name.split("/")
    case = {"entry": parts[0]}
    for part in parts[1:]:
        key, _, value = part.partition(":")
        if key in COLUMNS:
            case[key] = value
    case["n"] = int(case["n"])
    return case


def load(paths):
    """One row per case: the repetition whose ratio is the median (its library
    and reference times were taken one after the other), or for a case
    without reference the median library time."""
    repetitions = {}
    failed = set()
    for path in paths:
        with open(path) as f:
            report = json.load(f)
        found = {}
        for b in report["benchmarks"]:
            name = b.get("run_name", b["name"])
            if b.get("error_occurred"):
                found[name] = None
            elif b.get("run_type", "iteration") == "iteration" and found.get(name, []) is not None:
                found.setdefault(name, []).append(b)
        for name, runs in found.items():
            failed.discard(name)
            repetitions.pop(name, None)
            if runs is None:
                failed.add(name)
            else:
                repetitions[name] = runs
    rows = []
    for name, runs in repetitions.items():
        key = (lambda b: b["ratio"]) if "ratio" in runs[0] else (lambda b: b["lib_ms"])
        chosen = sorted(runs, key=key)[(len(runs) - 1) // 2]
        row = parse_name(name)
        row.update(library_ms=chosen["lib_ms"], reference_ms=chosen.get("ref_ms"), ratio=chosen.get("ratio"),
                   estimated=bool(chosen.get("estimated", 0)), repetitions=len(runs),
                   today_ms=chosen.get("today_ms"), speedup=chosen.get("speedup"))
        rows.append(row)
    for name in failed:
        row = parse_name(name)
        row.update(library_ms=None, reference_ms=None, ratio=None, estimated=False, failed=True)
        rows.append(row)

    def rank(sequence, value):
        return sequence.index(value) if value in sequence else len(sequence)

    return sorted(
        rows,
        key=lambda r: (rank(ENTRY_ORDER, r["entry"]), r["n"], rank(SAMPLE_ORDER, r["sample"]),
                       rank(("shuffled", "sorted"), r["order"]), rank(WIDTH_ORDER, r["width"])))


def duration(ms):
    if ms is None:
        return "-"
    if ms >= 1000:
        return f"{ms / 1000:.3g} s"
    if ms >= 1:
        return f"{ms:.3g} ms"
    return f"{ms * 1000:.3g} µs"


def ratio(r):
    if r.get("failed"):
        return "DIFFERENT BITS"
    if r["ratio"] is None:
        return "-"
    return f"{r['ratio']:.3g}" if r["ratio"] < 100 else f"{r['ratio']:,.0f}"


def print_table(rows):
    print("| entry | n | sample | order | width | library | reference | ratio |")
    print("|---|---:|---|---|---|---:|---:|---:|")
    for r in rows:
        reference = duration(r["reference_ms"])
        if r["estimated"]:
            reference = "~" + reference
        print(f"| {r['entry']} | {r['n']:,} | {r['sample']} | {r['order']} | {r['width']} | "
              f"{duration(r['library_ms'])} | {reference} | {ratio(r)} |")


def print_today_table(rows):
    selected = [r for r in rows if r["entry"] == "kernestim" and not r.get("failed")]
    if not selected:
        return
    print()
    print("kernestim against today's path:")
    print()
    print("| n | sample | order | width | library | today's path | speedup |")
    print("|---:|---|---|---|---:|---:|---:|")
    for r in selected:
        speedup = "-" if r["speedup"] is None else (
            f"{r['speedup']:.3g}" if r["speedup"] < 100 else f"{r['speedup']:,.0f}")
        print(f"| {r['n']:,} | {r['sample']} | {r['order']} | {r['width']} | {duration(r['library_ms'])} | "
              f"{duration(r['today_ms'])} | {speedup} |")


def find(rows, **want):
    return [r for r in rows if all(r[k] == v for k, v in want.items())]


def print_targets(rows):
    def at_least(label, selected, floor):
        ratios = [r["ratio"] for r in selected if r["ratio"] is not None]
        if not ratios:
            print(f"| {label} | at least {floor} | not run | |")
            return
        worst = min(ratios)
        verdict = "met" if worst >= floor else f"short by {floor / worst:.2g}x"
        print(f"| {label} | at least {floor} | {worst:.3g} (worst of {len(ratios)}) | {verdict} |")

    print("| target | wanted | measured | |")
    print("|---|---|---|---|")
    for entry in ("histestim", "distestim"):
        at_least(f"{entry}, 10,000 shuffled, given width (normal)",
                 find(rows, entry=entry, n=10000, order="shuffled", width="given", sample="normal"), 8)
        at_least(f"{entry}, 10,000 shuffled, given width (all four samples)",
                 find(rows, entry=entry, n=10000, order="shuffled", width="given"), 8)
        at_least(f"{entry}, 30,000 sorted, automatic width (all four samples)",
                 find(rows, entry=entry, n=30000, order="sorted", width="auto"), 100)
        small = find(rows, entry=entry, n=10000, order="sorted", width="auto", sample="normal")
        large = find(rows, entry=entry, n=1000000, order="sorted", width="auto", sample="normal")
        if small and large:
            growth = large[0]["library_ms"] / small[0]["library_ms"]
            verdict = "met" if growth <= 300 else f"over by {growth / 300:.2g}x"
            print(f"| {entry}, sorted normal, automatic width: t(10^6) / t(10^4) | at most 300 "
                  f"| {growth:.0f} | {verdict} |")
    at_least("kernel, 1,000 centres over 100,000 shuffled values, rule-of-thumb bandwidth (normal)",
             find(rows, entry="kernel", n=100000, order="shuffled", width="rule", sample="normal"), 3)
    at_least("kernestim, 30,000 shuffled, rule-of-thumb bandwidth (normal)",
             find(rows, entry="kernestim", n=30000, order="shuffled", width="rule", sample="normal"), 3)
    at_least("kernestim, 30,000 sorted, automatic bandwidth (normal)",
             find(rows, entry="kernestim", n=30000, order="sorted", width="auto", sample="normal"), 1.3)
    at_least("kernestim, 1,000 and 10,000, never slower (every case)",
             [r for r in rows if r["entry"] == "kernestim" and r["n"] in (1000, 10000)], 1)

    def speedup_at_least(label, selected, floor):
        at_least(label, [dict(r, ratio=r["speedup"]) for r in selected if r.get("speedup") is not None], floor)

    three = ("normal", "mixture", "heavy")
    speedup_at_least("kernestim against today's path, 30,000, normal / mixture / heavy (every order and bandwidth)",
                     [r for r in find(rows, entry="kernestim", n=30000) if r["sample"] in three], 50)
    speedup_at_least("kernestim against today's path, never slower than 1.1x (every case)",
                     find(rows, entry="kernestim"), round(1 / 1.1, 3))
    speedup_at_least("kernestim against today's path, 1,000 values, no slower (every case)",
                     find(rows, entry="kernestim", n=1000), 1)
    growths = []
    for sample in three:
        for order, width in (("sorted", "auto"), ("shuffled", "rule")):
            small = find(rows, entry="kernestim", n=30000, sample=sample, order=order, width=width)
            large = find(rows, entry="kernestim", n=1000000, sample=sample, order=order, width=width)
            if small and large and small[0]["library_ms"] and large[0]["library_ms"]:
                growths.append(large[0]["library_ms"] / small[0]["library_ms"])
    if growths:
        worst = max(growths)
        verdict = "met" if worst <= 60 else f"over by {worst / 60:.2g}x"
        print(f"| kernestim, t(10^6) / t(3 * 10^4), normal / mixture / heavy, sorted auto and shuffled rule "
              f"| at most 60 | {worst:.0f} (worst of {len(growths)}) | {verdict} |")


def main(argv):
    paths = [a for a in argv[1:] if not a.startswith("--")]
    if not paths:
        sys.exit(__doc__)
    rows = load(paths)
    if "--targets" in argv[1:]:
        print_targets(rows)
    else:
        print_table(rows)
        print_today_table(rows)


if __name__ == "__main__":
    main(sys.argv)
