// With every weight 1 (a null weights array, or an array of ones) and no
// bounds, or bounds far beyond the sample, the weighted entries give the
// seven entries' bits: the density, the rule-of-thumb bandwidth, the mode
// and the bandwidth written back.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "support/expect_bits.hpp"
#include "support/generators.hpp"
#include "valdor.h"
#include "valdor_extra.h"

namespace {

using namespace valdor::test;

// Zero, negative, infinite and NaN widths stand beside ordinary ones. The squares of 1e-200 and
// 1e200 leave the range of a double, while those of 0x1p-500 and 0x1p500 stay within it.
constexpr double bandwidths[] = {0.0, 0.3, 1.0, 1e-3, 7.5, -0.5, 1e-200, 1e200, inf, qnan, 0x1p-500, 0x1p500};

struct UnitCase {
    std::vector<double> values;
    std::vector<double> ones;
};

UnitCase unit_case(Random& random, int largest) {
    GeneratedSample s = random_sample(random, random_count(random, largest));
    // Sized before the values are moved out in the return; afterwards the length would no longer
    // be reliable.
    std::vector<double> ones(s.values.size(), 1.0);
    return {std::move(s.values), std::move(ones)};
}

bool all_finite(const std::vector<double>& v) {
    for (const double x : v) {
        if (!std::isfinite(x)) return false;
    }
    return true;
}

TEST(UnitWeights, DensityIsKernels) {
    Random random(0x5eed0001);
    for (int trial = 0; trial < 300; ++trial) {
        const UnitCase c = unit_case(random, 200);
        const int n = static_cast<int>(c.values.size());
        // An empty sample has no index to draw as the centre.
        if (n == 0) continue;
        const double h = random.pick(bandwidths);
        const int centre = random.between(0, n - 1);
        const double expected = kernel(c.values.data(), n, h, centre);
        // Null weights and an array of ones are separate inputs, and each must match the
        // unweighted result.
        EXPECT_SAME_BITS(expected, valdor_weighted_kernel(c.values.data(), nullptr, n, h, centre));
        EXPECT_SAME_BITS(expected, valdor_weighted_kernel(c.values.data(), c.ones.data(), n, h, centre));
        if (all_finite(c.values)) {
            // Bounds a hundred thousand bandwidths away: every image underflows.
            double low = c.values[0];
            double high = c.values[0];
            for (const double v : c.values) {
                low = v < low ? v : low;
                high = v > high ? v : high;
            }
            // These limits keep the margin finite: at most about 1e290 + 1e105. A spread that
            // overflows to infinity fails the test too, and the trial ends here.
            if (!(std::isfinite(h) && h > 0.0 && h < 1e100 && high - low < 1e290)) continue;
            // Values from 0 to 10 with h = 1 give a margin of 100010 and bounds -100010 and
            // 100020. The nearest image is then over 200000 bandwidths from any value, where the
            // exponential is exactly 0.
            const double margin = (high - low) + 1e5 * h;
            // Bounds that rounding keeps near the values are not far.
            if (!((low - (low - margin)) / h > 1e4 && ((high + margin) - high) / h > 1e4)) continue;
            // The bounded entry takes the position itself, where the calls above take the index of
            // the centre.
            EXPECT_SAME_BITS(expected,
                             valdor_bounded_kernel(c.values.data(), c.ones.data(), n, h, low - margin, high + margin,
                                                   c.values[static_cast<std::size_t>(centre)]));
        }
    }
}

TEST(UnitWeights, BandwidthIsSmoothPars) {
    Random random(0x5eed0002);
    for (int trial = 0; trial < 400; ++trial) {
        // Sorted, because the quartiles in the rule of thumb rely on ascending values. Empty
        // samples are not skipped here.
        const GeneratedSample s = random_sorted_sample(random, random_count(random, 300));
        const std::vector<double> ones(s.values.size(), 1.0);
        const int n = static_cast<int>(s.values.size());
        const double expected = smoothPar(s.values.data(), n);
        EXPECT_SAME_BITS(expected, valdor_weighted_smoothpar(s.values.data(), nullptr, n)) << shape_name(s.shape);
        EXPECT_SAME_BITS(expected, valdor_weighted_smoothpar(s.values.data(), ones.data(), n)) << shape_name(s.shape);
    }
}

TEST(UnitWeights, ModeIsKernestims) {
    Random random(0x5eed0003);
    for (int trial = 0; trial < 300; ++trial) {
        const GeneratedSample s = random_sample(random, random_count(random, 600));
        const std::vector<double> ones(s.values.size(), 1.0);
        const int n = static_cast<int>(s.values.size());
        const double h = random.pick(bandwidths);
        // A zero bandwidth is tried on sorted samples only, as in the rule-of-thumb test above.
        if (h == 0.0 && !s.sorted) continue;
        double expected_bandwidth = h;
        // Both modes start from the same NaN, so the comparison also holds when neither call
        // writes one.
        double expected_mode = qnan;
        kernestim(s.values.data(), &n, &expected_bandwidth, &expected_mode);
        // The cast gives both list elements one type, without which the loop's list could not be
        // deduced.
        for (const double* weights : {static_cast<const double*>(nullptr), ones.data()}) {
            // Reset for each call, because the entry writes the bandwidth back through this
            // pointer and the second call would otherwise start from the first one's result.
            double bandwidth = h;
            double mode = qnan;
            valdor_weighted_kernestim(s.values.data(), weights, &n, -inf, inf, &bandwidth, &mode);
            EXPECT_SAME_BITS(expected_bandwidth, bandwidth) << shape_name(s.shape);
            EXPECT_SAME_BITS(expected_mode, mode) << shape_name(s.shape) << " n " << n << " h " << h;
        }
    }
}

// The normal samples of the benchmark's sizes, where the bounded searches
// run, with bounds far away: the unbounded bits.
TEST(UnitWeights, FarBoundsGiveTheUnboundedMode) {
    for (const int n : {500, 5000, 40000}) {
        Random random(static_cast<std::uint64_t>(n));
        std::vector<double> v(static_cast<std::size_t>(n));
        for (double& x : v) x = bell(random);
        // Needed before the zero bandwidth below is handed to kernestim.
        sort_ascending(v);
        double expected_bandwidth = 0.0;
        double expected_mode = qnan;
        kernestim(v.data(), &n, &expected_bandwidth, &expected_mode);
        // Bounds on both sides, on one side only, and a closer pair, whose images of a value near
        // 0 lie near -80 and 80.
        const double pairs[][2] = {{-1e4, 1e4}, {-1e4, inf}, {-inf, 1e4}, {-40.0, 40.0}};
        for (const auto& b : pairs) {
            // Starts from the bandwidth kernestim wrote back, so both searches use the same one
            // and only the bounds differ.
            double bandwidth = expected_bandwidth;
            double mode = qnan;
            valdor_weighted_kernestim(v.data(), nullptr, &n, b[0], b[1], &bandwidth, &mode);
            EXPECT_SAME_BITS(expected_mode, mode) << n << " [" << b[0] << ", " << b[1] << "]";
        }
    }
}

}  // namespace
