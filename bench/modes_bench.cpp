// The report of every mode (valdor_modes) against one kernel mode
// (kernestim) on the same sample and bandwidth, side by side in one process:
// mixtures of one to five unit normals four apart, in the order drawn and
// sorted (as the front ends sort a copy for the automatic bandwidth), with
// the rule-of-thumb bandwidth of the sorted copy given to both. Each
// repetition times kernestim and then the report; a row is the repetition of
// median ratio among five, so that its two times and its ratio belong
// together. Every report is checked to hold kernestim's mode among its
// locations.
//
//   build/bench/bench/valdor_modes_bench [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/random.hpp"
#include "valdor.h"
#include "valdor_extra.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<double> mixture(int n, int components, std::uint64_t seed) {
    valdor::test::Random random(seed);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) x = 4.0 * random.between(0, components - 1) + valdor::test::normal(random);
    return v;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Timing {
    double kernel_mode;
    double report;
    int modes;
};

// One repetition: kernestim, then the report, on the same array.
Timing time_once(const std::vector<double>& v, double bandwidth, double min_prominence) {
    const int n = static_cast<int>(v.size());
    double h = bandwidth;
    double mode = 0.0;
    auto start = Clock::now();
    kernestim(v.data(), &n, &h, &mode);
    const double kernel_time = seconds_since(start);

    std::vector<double> columns(6 * 64);
    double* c = columns.data();
    start = Clock::now();
    const int rows =
        valdor_modes(v.data(), n, bandwidth, min_prominence, 64, c, c + 64, c + 128, c + 192, c + 256, c + 320);
    const double report_time = seconds_since(start);
    if (rows < 1 || rows > 64 || std::find(c, c + rows, mode) == c + rows) {
        std::fprintf(stderr, "the report does not hold kernestim's mode (rows %d)\n", rows);
        std::exit(1);
    }
    return {kernel_time, report_time, rows};
}

void run_case(int n, int components, bool sorted_order, double min_prominence, int repetitions) {
    std::vector<double> v = mixture(n, components, 0x6d6f646573u + static_cast<std::uint64_t>(components));
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    const double bandwidth = smoothPar(sorted.data(), n);
    if (sorted_order) v = sorted;
    std::vector<Timing> runs;
    for (int r = 0; r < repetitions; ++r) runs.push_back(time_once(v, bandwidth, min_prominence));
    std::sort(runs.begin(), runs.end(),
              [](const Timing& a, const Timing& b) { return a.report / a.kernel_mode < b.report / b.kernel_mode; });
    const Timing& median = runs[runs.size() / 2];
    std::printf("| %d | %s | %d | %g | %d | %.3f | %.3f | %.2f |\n", n, sorted_order ? "sorted" : "drawn", components,
                min_prominence, median.modes, median.kernel_mode * 1e3, median.report * 1e3,
                median.report / median.kernel_mode);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::atoi(argv[1]) : 5;
    std::printf("| values | order | components | min_prominence | modes | kernestim ms | report ms | ratio |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const bool sorted_order : {true, false}) {
        for (int k = 1; k <= 5; ++k) run_case(1000000, k, sorted_order, VALDOR_MODES_MIN_PROMINENCE, repetitions);
        for (int k = 1; k <= 5; ++k) run_case(100000, k, sorted_order, 0.0, repetitions);
    }
    return 0;
}
