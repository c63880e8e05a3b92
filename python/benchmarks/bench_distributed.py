"""Time of valdor.distributed.kernel_mode on LocalClusters of 1, 2 and 4 worker processes.

usage: python3 python/benchmarks/bench_distributed.py [COUNT] [PROCESSES...]   (default 100000; 1 2 4)

Each cluster has one thread per worker process and listens on loopback; the
time counts the scatter, the tasks and the reduction, not the cluster's start.
Every result is checked against the first, bit for bit. The bandwidth
(BANDWIDTH, below 2**-500) is one the library's bounded search does not take, so
that the tasks share the work of computing every density; for any bandwidth in
[2**-500, 2**500] the function makes its one library call on this machine instead.
"""

import sys
import time

import numpy as np
from distributed import Client, LocalCluster

import valdor.distributed as vd

BANDWIDTH = 1e-200


def main(argv):
    count = int(argv[0]) if argv else 100_000
    processes = [int(p) for p in argv[1:]] or [1, 2, 4]
    x = np.random.default_rng(2024).normal(size=count)
    first = None
    print(f"valdor.distributed.kernel_mode on {count} values, bandwidth {BANDWIDTH:g}")
    print(f"{'processes':>9} {'seconds':>9} {'speed-up':>9}")
    for n in processes:
        with LocalCluster(n_workers=n, threads_per_worker=1, processes=True, host="127.0.0.1",
                          dashboard_address=":0") as cluster, Client(cluster) as client:
            start = time.perf_counter()
            result = vd.kernel_mode(x, BANDWIDTH, client=client)
            seconds = time.perf_counter() - start
        if first is None:
            first, base = result, seconds
        assert np.float64(result.mode).tobytes() == np.float64(first.mode).tobytes()
        print(f"{n:>9} {seconds:>9.2f} {base / seconds:>9.2f}", flush=True)


if __name__ == "__main__":
    main(sys.argv[1:])
