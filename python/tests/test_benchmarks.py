import os
import pathlib
import subprocess
import sys

import pytest

import valdor

PACKAGE_ROOT = pathlib.Path(valdor.__file__).resolve().parents[1]
BENCHMARKS = pathlib.Path(__file__).resolve().parents[1] / "benchmarks"


@pytest.mark.skipif(not hasattr(os, "sched_setaffinity"), reason="no CPU affinity here")
def test_the_interval_benchmark_names_the_cpus_it_may_use():
    pytest.importorskip("distributed")
    allowed = sorted(os.sched_getaffinity(0))[:2]
    done = subprocess.run(
        [sys.executable, str(BENCHMARKS / "bench_interval.py"), "200", "4", "1"],
        capture_output=True, text=True, timeout=300,
        env=dict(os.environ, PYTHONPATH=str(PACKAGE_ROOT)),
        preexec_fn=lambda: os.sched_setaffinity(0, allowed))
    assert done.returncode == 0, done.stderr
    threads = f"every CPU: {len(allowed)} thread" + ("s" if len(allowed) > 1 else "")
    assert f" {threads} " in done.stdout, done.stdout
