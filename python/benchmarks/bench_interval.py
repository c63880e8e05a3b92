"""Time of valdor.mode_interval (kernel mode, percentile interval) on 1 thread, on every
CPU this process may run on, and on a LocalCluster of one worker process per CPU.

usage: python3 python/benchmarks/bench_interval.py [COUNT [RESAMPLES [PROCESSES]]]
       (default 10000 values, 9999 resamples, one process per CPU)

The sample is normal, the bandwidth each resample's own automatic one. The
cluster's time counts the scatter, the tasks and the interval, not its start.
Every result is checked against the one-thread result, bit for bit: the
distribution, the interval and the standard error.
"""

import sys
import time

import numpy as np
from distributed import Client, LocalCluster

import valdor
import valdor.distributed as vd
from valdor._calls import cpu_count

SEED = 2026


def same(a, b):
    return (a.bootstrap_distribution.tobytes() == b.bootstrap_distribution.tobytes()
            and np.array([*a.confidence_interval, a.standard_error]).tobytes()
            == np.array([*b.confidence_interval, b.standard_error]).tobytes())


def timed(call):
    start = time.perf_counter()
    result = call()
    return result, time.perf_counter() - start


def main(argv):
    count = int(argv[0]) if argv else 10_000
    resamples = int(argv[1]) if len(argv) > 1 else 9999
    cpus = cpu_count()  # the CPUs this process may run on, which workers=-1 uses
    processes = int(argv[2]) if len(argv) > 2 else cpus
    x = np.random.default_rng(SEED).normal(size=count)
    print(f"valdor.mode_interval: kernel mode of {count} values, {resamples} resamples")
    print(f"{'run':>24} {'seconds':>9} {'speed-up':>9}")

    first, base = timed(lambda: valdor.mode_interval(x, n_resamples=resamples, seed=SEED))
    print(f"{'1 thread':>24} {base:>9.2f} {1.0:>9.2f}", flush=True)

    result, seconds = timed(lambda: valdor.mode_interval(x, n_resamples=resamples, seed=SEED,
                                                         workers=-1))
    assert same(result, first), "threads changed the result"
    threads = f"every CPU: {cpus} thread" + ("s" if cpus != 1 else "")
    print(f"{threads:>24} {seconds:>9.2f} {base / seconds:>9.2f}", flush=True)

    with LocalCluster(n_workers=processes, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=":0") as cluster, Client(cluster) as client:
        result, seconds = timed(lambda: vd.mode_interval(x, n_resamples=resamples, seed=SEED,
                                                         client=client))
    assert same(result, first), "the cluster changed the result"
    print(f"{f'LocalCluster of {processes}':>24} {seconds:>9.2f} {base / seconds:>9.2f}")
    low, high = first.confidence_interval
    print(f"mode {first.mode:.6g}, 95% interval {low:.6g} to {high:.6g}: the same bits in every run")


if __name__ == "__main__":
    main(sys.argv[1:])
