"""Speed-up of valdor.kernel_mode(workers=N) over one thread, with a bandwidth the
library's bounded search does not take (BANDWIDTH, below 2**-500), where the threads
share the work of computing every density. (For any bandwidth in [2**-500, 2**500]
kernel_mode makes its one library call whatever N is.)

usage: python3 python/benchmarks/bench_workers.py [COUNT] [WORKERS...]   (default 20000; 1 2 4 8)

Each figure is the best of a few runs; every result is checked to be the
single call's, bit for bit.
"""

import sys
import time

import numpy as np

import valdor

BANDWIDTH = 1e-200


def best_time(function, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        result = function()
        times.append(time.perf_counter() - start)
    return min(times), result


def main(argv):
    count = int(argv[0]) if argv else 20_000
    workers = [int(w) for w in argv[1:]] or [1, 2, 4, 8]
    x = np.random.default_rng(2024).normal(size=count)
    reference = None
    print(f"kernel_mode on {count} values, bandwidth {BANDWIDTH:g}")
    print(f"{'workers':>8} {'seconds':>9} {'speed-up':>9}")
    for n in workers:
        seconds, result = best_time(lambda: valdor.kernel_mode(x, BANDWIDTH, workers=n), 3 if count <= 20_000 else 1)
        if reference is None:
            reference, base = result, seconds
        assert np.float64(result.mode).tobytes() == np.float64(reference.mode).tobytes()
        print(f"{n:>8} {seconds:>9.3f} {base / seconds:>9.2f}")


if __name__ == "__main__":
    main(sys.argv[1:])
