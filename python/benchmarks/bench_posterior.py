"""valdor.posterior_modes over a table of draws on 1 worker and on more: 100 parameters of
100,000 draws each by default, plain and with a lower bound of 0 on half of them.

usage: python3 python/benchmarks/bench_posterior.py [PARAMETERS DRAWS] [WORKERS...]
       (default 100 100000; 1 8)

Each figure is the best of two runs; every table is checked to be the one worker's, bit for
bit.
"""

import sys
import time

import numpy as np

import valdor


def best_time(function, repeats=2):
    best, result = None, None
    for _ in range(repeats):
        start = time.perf_counter()
        result = function()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, result


def main(argv):
    parameters, draws = (int(argv[0]), int(argv[1])) if len(argv) >= 2 else (100, 100_000)
    workers = [int(w) for w in argv[2:]] or [1, 8]
    rng = np.random.default_rng(23)
    table = np.abs(rng.standard_t(5, size=(draws, parameters)))
    bounded = {j: (0.0, None) for j in range(0, parameters, 2)}
    print(f"posterior_modes: {parameters} parameters x {draws} draws")
    print(f"{'bounds':>10} {'workers':>8} {'seconds':>9} {'speed-up':>9}")
    for label, bounds in (("none", None), ("half at 0", bounded)):
        first = None
        for n in workers:
            seconds, frame = best_time(lambda: valdor.posterior_modes(table, bounds=bounds, workers=n))
            if first is None:
                first = (seconds, frame)
            elif not (frame.to_numpy().tobytes() == first[1].to_numpy().tobytes()):
                raise SystemExit(f"workers={n} gave other bits than workers={workers[0]}")
            print(f"{label:>10} {n:>8} {seconds:>9.3f} {first[0] / seconds:>9.2f}")


if __name__ == "__main__":
    main(sys.argv[1:])
