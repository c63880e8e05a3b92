"""valdor.kernel_mode beside the Gaussian kernel estimates Python users reach for.

usage: python3 python/benchmarks/bench_kernel_mode.py [COUNT...]   (default 10000 100000 1000000)

For each count and sample (normal, bimodal, Cauchy; shuffled, as drawn) all three use
valdor's rule-of-thumb bandwidth h:
- valdor.kernel_mode(x), which chooses h itself (the time includes its sorted copy);
- scipy.stats.gaussian_kde evaluated at every sample value, the mode being the value of
  largest density; its kernel sd is the sample sd (divisor n - 1) times bw_method, so
  bw_method = h / sd gives the kernel sd h. Every density costs n terms, so it runs only
  while the time projected from the count before (quadratic) stays under GAUSSIAN_KDE_LIMIT;
- statsmodels' FFT-binned estimate, KDEUnivariate(x).fit(kernel="gau", fft=True, bw=h),
  the mode being the grid point of largest density (where statsmodels is installed).

Each time is the best of REPEATS runs (one for runs over a second); every kernel_mode
result is checked to be the first one, bit for bit. "ratio" is kernel_mode's time over
the FFT estimate's; the modes' distances from kernel_mode's are in bandwidths.
"""

import math
import sys
import time

import numpy as np
from scipy import stats

import valdor

try:
    from statsmodels.nonparametric.kde import KDEUnivariate
except ImportError:  # the FFT estimate is left out
    KDEUnivariate = None

REPEATS = 3
GAUSSIAN_KDE_LIMIT = 30.0  # seconds


def samples(count, rng):
    half = count // 2
    return {
        "normal": rng.normal(size=count),
        "bimodal": rng.permutation(np.concatenate([rng.normal(0.0, 1.0, half),
                                                   rng.normal(4.0, 0.5, count - half)])),
        "cauchy": rng.standard_cauchy(size=count),
    }


def best_time(function):
    times, result = [], None
    for _ in range(REPEATS):
        start = time.perf_counter()
        result = function()
        times.append(time.perf_counter() - start)
        if times[-1] > 1.0:
            break
    return min(times), result


def same_result(a, b):
    return (np.float64(a.mode).tobytes(), np.float64(a.bandwidth).tobytes()) == \
        (np.float64(b.mode).tobytes(), np.float64(b.bandwidth).tobytes())


def valdor_mode(x):
    first = valdor.kernel_mode(x)

    def run():
        result = valdor.kernel_mode(x)
        assert same_result(result, first), "kernel_mode gave two different results"
        return result

    seconds, result = best_time(run)
    return seconds, result


def gaussian_kde_mode(x, h):
    def run():
        kde = stats.gaussian_kde(x, bw_method=h / np.std(x, ddof=1))
        return x[np.argmax(kde(x))]

    return best_time(run)


def fft_mode(x, h):
    def run():
        kde = KDEUnivariate(x)
        kde.fit(kernel="gau", fft=True, bw=h)
        return kde.support[np.argmax(kde.density)]

    return best_time(run)


def cell(seconds):
    return "-" if seconds is None else f"{seconds:.3g}"


def distance(mode, exact, h):
    return "-" if mode is None else f"{abs(mode - exact) / h:.3g}"


def main(argv):
    counts = [int(c) for c in argv] or [10_000, 100_000, 1_000_000]
    rng = np.random.default_rng(2026)
    kde_seconds = {}  # per sample: (count, seconds) of the last gaussian_kde run
    print("| values | sample | kernel_mode s | gaussian_kde s | FFT s | ratio to FFT "
          "| gaussian_kde mode off (h) | FFT mode off (h) |")
    print("|---|---|---|---|---|---|---|---|")
    for count in counts:
        for name, x in samples(count, rng).items():
            seconds, result = valdor_mode(x)
            h, exact = result.bandwidth, result.mode

            kde_time = kde_mode = None
            last = kde_seconds.get(name)
            if last is None or last[1] * (count / last[0]) ** 2 < GAUSSIAN_KDE_LIMIT:
                kde_time, kde_mode = gaussian_kde_mode(x, h)
                kde_seconds[name] = (count, kde_time)

            fft_time = fft_at = None
            if KDEUnivariate is not None:
                fft_time, fft_at = fft_mode(x, h)
            ratio = "-" if fft_time is None else f"{seconds / fft_time:.2g}"
            print(f"| {count:,} | {name} | {cell(seconds)} | {cell(kde_time)} | {cell(fft_time)} "
                  f"| {ratio} | {distance(kde_mode, exact, h)} | {distance(fft_at, exact, h)} |",
                  flush=True)
            assert math.isfinite(h)


if __name__ == "__main__":
    main(sys.argv[1:])
