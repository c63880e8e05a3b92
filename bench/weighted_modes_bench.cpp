// The weighted, bounded report of every mode beside the unweighted report
// and kernestim, in one run, on the same sorted samples (the array the front
// ends pass for the automatic bandwidth): the time of one call of each, and
// the ratio to the unweighted report. No target. Up to 3 * 10^4 values also
// an evenly spaced sample with weights 2, whose densities are flat to their
// last bits: there the weighted report computes every point's density.
//   build/bench/bench/valdor_weighted_modes_bench [count ...]   (default 10000 100000)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/random.hpp"
#include "valdor.h"
#include "valdor_extra.h"

namespace {

using valdor::test::Random;

template <class Call>
double seconds_of(Call call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int report(const std::vector<double>& v, const double* weights, double lower, double h) {
    const int n = static_cast<int>(v.size());
    std::vector<double> c[6];
    for (auto& column : c) column.assign(64, 0.0);
    if (weights == nullptr && !std::isfinite(lower)) {
        return valdor_modes(v.data(), n, h, VALDOR_MODES_MIN_PROMINENCE, 64, c[0].data(), c[1].data(), c[2].data(),
                            c[3].data(), c[4].data(), c[5].data());
    }
    return valdor_weighted_modes(v.data(), weights, n, h, lower, INFINITY, VALDOR_MODES_MIN_PROMINENCE, 64, c[0].data(),
                                 c[1].data(), c[2].data(), c[3].data(), c[4].data(), c[5].data());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts{10000, 100000};
    if (argc > 1) {
        counts.clear();
        for (int k = 1; k < argc; ++k) counts.push_back(std::atoi(argv[k]));
    }
    std::printf("%-40s %8s %10s %9s %5s\n", "", "n", "time", "ratio", "rows");
    for (const int n : counts) {
        Random random(static_cast<std::uint64_t>(n));
        std::vector<double> normal(static_cast<std::size_t>(n));
        std::vector<double> weights(normal.size());
        std::vector<double> exponential(normal.size());
        for (double& x : normal) x = valdor::test::normal(random);
        for (double& w : weights) w = 0.5 + random.unit();
        for (double& x : exponential) x = -valdor::test::natural_log(1.0 - random.unit());
        std::sort(normal.begin(), normal.end());
        std::sort(exponential.begin(), exponential.end());
        const double h = valdor_weighted_smoothpar(normal.data(), weights.data(), n);
        const double he = smoothPar(exponential.data(), n);

        int rows = 0;
        double mode = 0.0;
        double hk = h;
        const double kernel = seconds_of([&] { kernestim(normal.data(), &n, &hk, &mode); });
        std::printf("%-40s %8d %8.4f s\n", "kernestim, normal", n, kernel);
        const double plain = seconds_of([&] { rows = report(normal, nullptr, -INFINITY, h); });
        std::printf("%-40s %8d %8.4f s %8.2fx %5d\n", "valdor_modes, normal", n, plain, 1.0, rows);
        const double unit = seconds_of([&] { rows = report(normal, nullptr, -1e300, h); });
        std::printf("%-40s %8d %8.4f s %8.2fx %5d\n", "weighted, no weights, bound far below", n, unit, unit / plain,
                    rows);
        const double weighted = seconds_of([&] { rows = report(normal, weights.data(), -INFINITY, h); });
        std::printf("%-40s %8d %8.4f s %8.2fx %5d\n", "weighted, weights in [0.5, 1.5]", n, weighted, weighted / plain,
                    rows);
        const double plain_exponential = seconds_of([&] { rows = report(exponential, nullptr, -INFINITY, he); });
        std::printf("%-40s %8d %8.4f s %8.2fx %5d\n", "valdor_modes, exponential", n, plain_exponential, 1.0, rows);
        const double bounded = seconds_of([&] { rows = report(exponential, nullptr, 0.0, he); });
        std::printf("%-40s %8d %8.4f s %8.2fx %5d\n", "weighted, lower bound 0, exponential", n, bounded,
                    bounded / plain_exponential, rows);
        if (n > 30000) continue;
        std::vector<double> even(normal.size());
        for (std::size_t i = 0; i < even.size(); ++i) even[i] = static_cast<double>(i) / static_cast<double>(n - 1);
        std::vector<double> twos(even.size(), 2.0);
        const double hv = valdor_weighted_smoothpar(even.data(), twos.data(), n);
        // (valdor_modes takes ten times as long there: its search has no
        // budget; it is left out.)
        const double weighted_even = seconds_of([&] { rows = report(even, twos.data(), -INFINITY, hv); });
        std::printf("%-40s %8d %8.4f s %9s %5d\n", "weighted, evenly spaced, weights 2", n, weighted_even, "", rows);
    }
    return 0;
}
