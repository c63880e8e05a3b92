/*
 * Tests what the entries must do as a library: leave their input untouched, give the same results
 * from several threads at once, and load and unload silently. The first two tests run the entries
 * through call_every_entry, which gathers the outputs in a Results; the concurrency test compares
 * these bit for bit with results computed sequentially beforehand.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.hpp"
#include "support/expect_bits.hpp"
#include "support/samples.hpp"
#include "valdor.h"

namespace {

using valdor::test::same_bits;
constexpr double inf = std::numeric_limits<double>::infinity();

// Every result of every entry on one sample, with the given bandwidth.
struct Results {
    // Fixed start values keep the comparison deterministic even where an entry leaves an output
    // unwritten.
    int positive = 7;
    double quantiles[5] = {};
    double rule = 0.0;
    double densities[3] = {};
    double kernel_bandwidth = 0.0, kernel_mode = 0.0;
    double window_half = 0.0, window_mode = 0.0;
    double weighted_half = 0.0, weighted_mode = 0.0;

    // Plain == on doubles would call a NaN result unequal to itself and -0.0 equal to +0.0, hence
    // same_bits.
    bool operator==(const Results& o) const {
        bool same = positive == o.positive && same_bits(rule, o.rule) &&
                    same_bits(kernel_bandwidth, o.kernel_bandwidth) && same_bits(kernel_mode, o.kernel_mode) &&
                    same_bits(window_half, o.window_half) && same_bits(window_mode, o.window_mode) &&
                    same_bits(weighted_half, o.weighted_half) && same_bits(weighted_mode, o.weighted_mode);
        for (int i = 0; i < 5; ++i) same = same && same_bits(quantiles[i], o.quantiles[i]);
        for (int i = 0; i < 3; ++i) same = same && same_bits(densities[i], o.densities[i]);
        return same;
    }
};

Results call_every_entry(const std::vector<double>& v, double width) {
    Results r;
    const int n = static_cast<int>(v.size());
    skewcheck(v.data(), &n, &r.positive);
    const double probs[5] = {-1.0, 0.025, 0.25, 0.5, 0.975};
    for (int i = 0; i < 5; ++i) r.quantiles[i] = quantile(v.data(), n, probs[i]);
    r.rule = smoothPar(v.data(), n);
    // First, middle and last index: 0, 149 and 299 for n = 300.
    for (int i = 0; i < 3; ++i) r.densities[i] = kernel(v.data(), n, width, i * (n - 1) / 2);
    // The estimators take the width through the same pointer they return it by, so each gets its
    // own copy and none sees another's result.
    r.kernel_bandwidth = width;
    kernestim(v.data(), &n, &r.kernel_bandwidth, &r.kernel_mode);
    r.window_half = width;
    histestim(v.data(), &n, &r.window_half, &r.window_mode);
    r.weighted_half = width;
    distestim(v.data(), &n, &r.weighted_half, &r.weighted_mode);
    return r;
}

std::vector<double> hostile_sample() {
    std::vector<double> v{-0.0, 0.0, 1.0, -1.0, 1e-310, -4.9e-324, 1e308, -1e308, inf, -inf, 2.5, 2.5, 2.5};
    // NaNs with different signs and payloads, two of them signalling, so that even quieting one in
    // place would show up as a changed bit.
    for (const std::uint64_t nan_bits : {0x7ff8000000000001ull, 0xfff0000000000abcull, 0x7ff4000000000000ull}) {
        v.push_back(std::bit_cast<double>(nan_bits));
    }
    return v;
}

TEST(Interface, NoEntryChangesAnyBitOfTheSampleOrCount) {
    std::vector<double> sorted_sample;
    for (int i = 0; i < 60; ++i) sorted_sample.push_back(-0.0 + i * 0.25);
    for (const auto& sample : {hostile_sample(), sorted_sample}) {
        const std::vector<double> before = sample;
        for (const double width : {0.0, -0.0, 1.0, -2.0, inf, std::numeric_limits<double>::quiet_NaN()}) {
            call_every_entry(sample, width);
            // memcmp because == would miss a changed zero sign and fail on an untouched NaN.
            ASSERT_EQ(0, std::memcmp(before.data(), sample.data(), sample.size() * sizeof(double)));
        }
    }
}

TEST(Interface, ConcurrentCallsMatchSequentialOnes) {
    const std::vector<double> sample = valdor::test::sorted(valdor::test::normal_values(300, 20261222));
    const std::vector<double> widths{0.0, 0.3, 1.0, -0.5};

    std::vector<Results> sequential;
    for (const double w : widths) sequential.push_back(call_every_entry(sample, w));

    constexpr int thread_count = 8;
    // Sized before the threads start, so the outer vector never reallocates and each thread
    // appends only to its own element.
    std::vector<std::vector<Results>> concurrent(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (std::size_t i = 0; i < widths.size(); ++i) {
                    // Starting at width t % 4 lets different widths run at the same time.
                    concurrent[static_cast<std::size_t>(t)].push_back(
                        call_every_entry(sample, widths[(i + static_cast<std::size_t>(t)) % widths.size()]));
                }
            }
        });
    }
    // The results may be read only after the joins, which also order the threads' writes before
    // the checks.
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < thread_count; ++t) {
        const auto& results = concurrent[static_cast<std::size_t>(t)];
        for (std::size_t k = 0; k < results.size(); ++k) {
            // Undoes the rotation: call 6 of thread 5 used width (2 + 5) % 4 = 3, that is -0.5.
            const std::size_t i = (k % widths.size() + static_cast<std::size_t>(t)) % widths.size();
            EXPECT_TRUE(results[k] == sequential[i]) << "thread " << t << " call " << k;
        }
    }
}

TEST(Interface, LoadingAndUnloadingPrintsNothing) {
    const std::string problem = valdor::test::in_child(
        [] {
            for (int i = 0; i < 3; ++i) {
                // RTLD_NOW resolves undefined functions at load, so a missing one fails here and
                // not at a first call. Repeating the cycle covers loading again after dlclose.
                void* library = dlopen(VALDOR_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
                if (!library || !dlsym(library, "smoothPar") || dlclose(library) != 0) {
                    return std::string("dlopen, dlsym or dlclose failed");
                }
            }
            return std::string();
        },
        /*capture_output=*/true);
    EXPECT_EQ("", problem);
}

}  // namespace
