// The weighted and bounded kernel modes of the companion library beside
// kernestim, in one run, on the same samples: the time of each (best of
// three calls) and its ratio to kernestim's, with the targets (weighted
// within 2x, bounded within 3x at a million values); then the weighted
// window mean beside histestim.
//   build/bench/bench/valdor_weighted_bench [count ...]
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

// Keeps the smallest of three wall-clock times, since a disturbance from other work can only
// lengthen a run. The call's own result is dropped, so callers wrap the mode functions in lambdas
// just to run them.
template <class Call>
double best_seconds(Call call) {
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        call();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// h is taken by value because the entry gets a pointer to it and can write back the bandwidth it
// used; the caller's h therefore stays the same from one timed run to the next.
double kernestim_mode(const std::vector<double>& v, double h) {
    const int n = static_cast<int>(v.size());
    double mode = 0.0;
    kernestim(v.data(), &n, &h, &mode);
    return mode;
}

// Null weights stand for unit weights and a lower of -INFINITY for no bound; the upper side is
// left open, so one wrapper serves the weighted and the bounded rows.
double weighted_mode(const std::vector<double>& v, const double* weights, double lower, double h) {
    const int n = static_cast<int>(v.size());
    double mode = 0.0;
    valdor_weighted_kernestim(v.data(), weights, &n, lower, INFINITY, &h, &mode);
    return mode;
}

double window_mode(const std::vector<double>& v, const double* weights, double width) {
    const int n = static_cast<int>(v.size());
    double mode = 0.0;
    // Null weights select the plain entry here, not the weighted one with unit weights, so that
    // the same wrapper also times the baseline.
    if (weights == nullptr) {
        histestim(v.data(), &n, &width, &mode);
    } else {
        valdor_weighted_histestim(v.data(), weights, &n, &width, &mode);
    }
    return mode;
}

// Takes its own copy to sort, because the bandwidth rule needs ascending values while the timed
// calls must still see the sample in its drawn order.
double rule(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return smoothPar(v.data(), static_cast<int>(v.size()));
}

// With plain 0.5 s, seconds 0.9 and target 2, this prints 1.80x and "met", as 0.9 <= 1.0. The
// verdict uses the unrounded times, so a ratio of 2.004 shows as 2.00x and still counts as missed.
void row(const char* what, int n, double plain, double seconds, double target) {
    std::printf("%-34s %9d %10.4f s %7.2fx   target %.0fx %s\n", what, n, seconds, seconds / plain, target,
                seconds <= target * plain ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts{10000, 100000, 1000000};
    if (argc > 1) {
        counts.clear();
        for (int k = 1; k < argc; ++k) counts.push_back(std::atoi(argv[k]));
    }
    std::printf("%-34s %9s %12s %8s\n", "", "n", "time", "ratio");
    for (const int n : counts) {
        // Seeding with the count repeats the same samples for the same n. The three fills share
        // this generator, so reordering them changes the data.
        Random random(static_cast<std::uint64_t>(n));
        std::vector<double> normal(static_cast<std::size_t>(n));
        std::vector<double> weights(normal.size());
        std::vector<double> exponential(normal.size());
        for (double& x : normal) x = valdor::test::normal(random);
        for (double& w : weights) w = 0.25 + random.unit() * 1.5;
        // Inverse transform for the unit exponential: a draw of 0.5 gives -ln(0.5), about 0.693.
        for (double& x : exponential) x = -valdor::test::natural_log(1.0 - random.unit());
        const double h = rule(normal);
        const double he = rule(exponential);

        const double plain = best_seconds([&] { kernestim_mode(normal, h); });
        std::printf("%-34s %9d %10.4f s\n", "kernestim, normal", n, plain);
        row("unit weights (null), normal", n, plain,
            best_seconds([&] { weighted_mode(normal, nullptr, -INFINITY, h); }), 2.0);
        row("weights in [0.25, 1.75], normal", n, plain,
            best_seconds([&] { weighted_mode(normal, weights.data(), -INFINITY, h); }), 2.0);
        // The bounded row needs a baseline on its own sample and bandwidth, not the one from the
        // normal values.
        const double plain_exponential = best_seconds([&] { kernestim_mode(exponential, he); });
        std::printf("%-34s %9d %10.4f s\n", "kernestim, exponential", n, plain_exponential);
        row("lower bound 0, exponential", n, plain_exponential,
            best_seconds([&] { weighted_mode(exponential, nullptr, 0.0, he); }), 3.0);
        std::printf("%-34s %9d   modes: unbounded %.6g, bounded %.6g\n", "", n, kernestim_mode(exponential, he),
                    weighted_mode(exponential, nullptr, 0.0, he));
        // The window mean with weights beside histestim (no target: its bound
        // leaves the heavy windows to be summed over the whole sample).
        const double plain_window = best_seconds([&] { window_mode(normal, nullptr, 0.5); });
        std::printf("%-34s %9d %10.4f s\n", "histestim, normal, width 0.5", n, plain_window);
        const double weighted_window = best_seconds([&] { window_mode(normal, weights.data(), 0.5); });
        std::printf("%-34s %9d %10.4f s %7.2fx\n", "weighted window mean, same weights", n, weighted_window,
                    weighted_window / plain_window);
    }
    return 0;
}
