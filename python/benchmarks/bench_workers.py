"""Speed-up of valdor.kernel_mode(workers=N) over workers=1, and the Python front end
beside the raw library call.

usage: python3 python/benchmarks/bench_workers.py [WORKERS] [--quick]   (default 8)

Workers: workers=1 is one kernestim call; workers=N lists the candidates kernestim's
bounded search cannot rule out, ranked by a bound on their densities (from 10**6 sorted
values the N threads build the list's first level in ranges, and the rest is one call on
one thread), and the N threads take their densities in turn, the list ending at the
first candidate whose bound is below the largest density found. The last column is the
plain list (every candidate's density computed in N threads), the path before the ranked
list. Cases: a sorted normal sample of 10**7 values with the automatic bandwidth,
an exactly evenly spaced sample of 3 * 10**4 values (0.125 k: every interior density
equal to within rounding, so nearly every value is a candidate), and a bandwidth outside
[2**-500, 2**500] on 20,000 values (every value a candidate). The figures are medians of
three runs, workers=1 and workers=N taken in turn; every result is checked to be the
workers=1 one, bit for bit.

Front end: valdor.kernel_mode(x) beside kernestim called through ctypes on the same
array, 10**6 values of smooth samples: sorted with the automatic bandwidth, and shuffled
with the sorted sample's automatic bandwidth given (the automatic one needs a sorted
sample, which the front end would sort first). Medians of five runs taken in turn, the
results checked bit for bit. --quick divides every sample size by 10.
"""

import ctypes
import statistics
import sys
import time

import numpy as np

import valdor
from valdor import _calls, _kernel_search
from valdor._input import address_of
from valdor._library import library

RUNS = 3
FRONT_END_RUNS = 5


def bits(result):
    return np.float64(result.mode).tobytes(), np.float64(result.bandwidth).tobytes()


def timed(function):
    start = time.perf_counter()
    result = function()
    return time.perf_counter() - start, result


def in_turn(functions, runs):
    """Median seconds of each function over ``runs`` rounds, taken in turn within each
    round so that drifts of the machine's speed fall on all alike; their last results."""
    times = [[] for _ in functions]
    results = [None] * len(functions)
    for _ in range(runs):
        for i, function in enumerate(functions):
            seconds, results[i] = timed(function)
            times[i].append(seconds)
    return [statistics.median(t) for t in times], results


def workers_cases(scale):
    rng = np.random.default_rng(2024)
    n = 10**7 // scale
    return [
        (f"normal, sorted, automatic bandwidth, {n:,} values", np.sort(rng.normal(size=n)), None),
        (f"evenly spaced (0.125 k), automatic bandwidth, {30_000 // scale:,} values",
         np.arange(30_000 // scale) * 0.125, None),
        ("normal, bandwidth 1e-200, 20,000 values", rng.normal(size=20_000), 1e-200),
    ]


def plain_list_mode(x, used, workers):
    """The mode in parts from the plain list (valdor_kernel_candidates) at the bandwidth
    ``used``, every candidate's density computed in ``workers`` threads: the path
    kernel_mode(workers=N) took before the ranked list, for comparison (the cases'
    samples with the automatic bandwidth are sorted already)."""
    arr = x
    indices = _kernel_search.candidates(arr, used)
    dens = _kernel_search.candidate_densities(arr, used, indices, workers)
    return valdor.ModeResult(float(arr[_kernel_search.pick_of(indices, dens)]), used)


def workers_table(workers, scale):
    print(f"kernel_mode(x, workers={workers}) against workers=1 ({_calls.cpu_count()} CPUs for this process)")
    print("| case | candidates (plain / ranked) | workers=1 s | workers=%d s | speed-up | plain list, %d threads s |"
          % (workers, workers))
    print("|---|---|---|---|---|---|")
    for name, x, h in workers_cases(scale):
        used = valdor.kernel_mode(x, h).bandwidth
        listed = _kernel_search.candidates(x, used).size
        ranked = _kernel_search.ranked_candidates(x, used, workers)[0].size
        (one, many, plain), (single, parted, planned) = in_turn(
            [lambda: valdor.kernel_mode(x, h), lambda: valdor.kernel_mode(x, h, workers=workers),
             lambda: plain_list_mode(x, used, workers)], RUNS)
        assert bits(single) == bits(parted) == bits(planned), name
        print(f"| {name} | {listed:,} / {ranked:,} | {one:.3g} | {many:.3g} | {one / many:.2f} | {plain:.3g} |")


def raw_call(arr, bandwidth):
    """kernestim on ``arr`` (0: the automatic bandwidth), called directly through ctypes."""
    count = ctypes.c_int(arr.size)
    h_io, mode_out = ctypes.c_double(bandwidth), ctypes.c_double(np.nan)
    library().kernestim(address_of(arr), ctypes.byref(count), ctypes.byref(h_io), ctypes.byref(mode_out))
    return valdor.ModeResult(mode_out.value, h_io.value)


def front_end_cases(scale):
    rng = np.random.default_rng(7)
    n = 10**6 // scale
    samples = {
        "normal": rng.normal(size=n),
        "bimodal": np.where(rng.random(n) < 0.6, rng.normal(-1.5, 0.6, n), rng.normal(1.5, 1.0, n)),
        "lognormal": rng.lognormal(size=n),
        "gamma(2)": rng.gamma(2.0, size=n),
    }
    for name, x in samples.items():
        ascending = np.sort(x)
        yield f"{name}, sorted, automatic bandwidth", ascending, 0.0
        yield f"{name}, shuffled, that bandwidth given", x, valdor.kernel_mode(ascending).bandwidth


def front_end_table(scale):
    print()
    print(f"valdor.kernel_mode(x) against kernestim through ctypes, {10**6 // scale:,} values")
    print("| sample | kernel_mode s | raw call s | ratio |")
    print("|---|---|---|---|")
    for name, x, h in front_end_cases(scale):
        (python, raw), (result, direct) = in_turn([lambda: valdor.kernel_mode(x, h), lambda: raw_call(x, h)],
                                                  FRONT_END_RUNS)
        assert bits(result) == bits(direct), name
        print(f"| {name} | {python:.3g} | {raw:.3g} | {python / raw:.2f} |")


def main(argv):
    scale = 10 if "--quick" in argv else 1
    numbers = [a for a in argv if not a.startswith("--")]
    workers = int(numbers[0]) if numbers else 8
    workers_table(workers, scale)
    front_end_table(scale)


if __name__ == "__main__":
    main(sys.argv[1:])
