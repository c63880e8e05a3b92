// The kernel density's skipped terms. First the two bounds on their own,
// with the platform's exp: a term whose exponent is below skip_exponent(sum)
// leaves the sum's bits unchanged, and a squared difference above
// skip_distance gives an exponent below the limit. Then kernel and kernestim
// against the plain reference on samples built to sit on those bounds.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/kernel_constants.hpp"
#include "kernel/kernel_density.hpp"
#include "reference/reference.hpp"
#include "support/expect_bits.hpp"
#include "support/samples.hpp"
#include "valdor.h"

namespace {

using namespace valdor::test;

// The ends of the bandwidths that the kernel's proofs hold for.
constexpr double smallest_proved = valdor::smallest_proved_bandwidth;
constexpr double largest_proved = valdor::largest_proved_bandwidth;

std::vector<double> sums_to_try() {
    // The loop below starts at 2^-1000, so these cover what lies under it: zero, two subnormals
    // and the last double before 2^-1000.
    std::vector<double> sums{0.0, 0x1p-1074, 0x1p-1030, std::nextafter(0x1p-1000, 0.0)};
    // A sum of at most 2^31 terms below 0.4 each stays below 2^30.
    for (int e = -1000; e <= 29; e += (e < -990 || e > 20) ? 1 : 7) {
        // The gap between doubles is constant from one power of two to the next, so relative to
        // the sum it is widest at mantissa 1.0 and narrowest at 2 - 2^-52, the last double before
        // the next power. At e = 29 that mantissa gives a sum just under 2^30.
        for (const double mantissa : {1.0, 1.25, 1.5, 2.0 - 0x1p-52}) sums.push_back(std::ldexp(mantissa, e));
    }
    return sums;
}

TEST(KernelSkip, ATermBelowTheExponentLimitLeavesTheSumUnchanged) {
    for (const double sum : sums_to_try()) {
        const double limit = valdor::skip_exponent(sum);
        ASSERT_LT(limit, -17.0) << hex(sum);
        for (const double exponent : {std::nextafter(limit, -inf), limit - 1e-9, limit - 0.5, limit - 5.0}) {
            const double term = std::exp(exponent) * valdor::normal_density_factor;
            EXPECT_SAME_BITS(sum, sum + term) << "sum " << hex(sum) << ", exponent " << exponent;
        }
    }
}

TEST(KernelSkip, NothingIsSkippedOnceTheSumIsNaN) {
    // Both comparisons are strict: no exponent is below -inf and no square is above +inf, so these
    // two limits turn skipping off.
    EXPECT_EQ(-inf, valdor::skip_exponent(qnan));
    EXPECT_EQ(inf, valdor::skip_distance(-inf, 1.0));
}

TEST(KernelSkip, ADistanceAboveTheLimitGivesAnExponentBelowIt) {
    const double limits[] = {-750.0, -730.3, -100.0, -37.5, -17.1};
    const double bandwidths[] = {smallest_proved, 1e-100, 1e-3, 0.05, 1.0, 7.5, 1e10, largest_proved};
    for (const double limit : limits) {
        for (const double magnitude : bandwidths) {
            for (const double bandwidth : {magnitude, -magnitude}) {
                const double bound = valdor::skip_distance(limit, bandwidth);
                ASSERT_TRUE(std::isfinite(bound));
                const double edge = std::sqrt(bound);
                std::vector<double> distances{edge * (1.0 + 0x1p-30), edge * 2.0, 1e300, inf};
                double d = edge;
                for (int k = 0; k < 64; ++k, d = std::nextafter(d, inf)) distances.push_back(d);
                for (const double distance : distances) {
                    for (const double signed_distance : {distance, -distance}) {
                        if (!(signed_distance * signed_distance > bound)) continue;
                        const double u = signed_distance / bandwidth;
                        const double exponent = (-(u * u)) * 0.5;
                        EXPECT_LT(exponent, limit) << "bandwidth " << hex(bandwidth) << ", d " << hex(signed_distance);
                    }
                }
            }
        }
    }
}

TEST(KernelSkip, NoDistanceLimitForBandwidthsOutsideItsRange) {
    for (const double bandwidth : {smallest_proved / 2, largest_proved * 2, 0.0, -0.0, inf, -inf, qnan, 1e-310}) {
        EXPECT_EQ(inf, valdor::skip_distance(-37.5, bandwidth)) << hex(bandwidth);
    }
}

struct KernelSample {
    std::string name;
    std::vector<double> values;
};

void PrintTo(const KernelSample& s, std::ostream* out) { *out << s.name; }
std::string name_of_KernelSample(const ::testing::TestParamInfo<KernelSample>& p) { return p.param.name; }

// A cluster at zero, then values placed (for bandwidth 1) so that their
// exponents run densely across the limit of the sum that the cluster
// leaves, their terms from a twentieth to fifty times that sum's half ulp.
// `cluster_first` false puts them first, while the sum is still +0.0.
std::vector<double> on_the_skip_limit(bool cluster_first) {
    std::vector<double> cluster(64, 0.0);
    double sum = 0.0;
    for (std::size_t i = 0; i < cluster.size(); ++i) sum = sum + valdor::normal_density_factor;
    const double limit = valdor::skip_exponent(sum);
    std::vector<double> straddling;
    for (double exponent = limit - 3.0; exponent < limit + 4.0; exponent += 0.01) {
        straddling.push_back(std::sqrt(-2.0 * exponent));
    }
    std::vector<double> v = cluster_first ? cluster : straddling;
    const std::vector<double>& rest = cluster_first ? straddling : cluster;
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
}

std::vector<KernelSample> kernel_samples() {
    std::vector<double> with_nan = normal_values(200, 31);
    with_nan[77] = qnan;
    // The last block is partial (203 = 3 * 64 + 11): its tail has the NaN.
    std::vector<double> nan_last = normal_values(203, 39);
    nan_last.back() = qnan;
    std::vector<double> with_infinities = normal_values(200, 32);
    with_infinities[3] = inf;
    with_infinities[150] = -inf;
    std::vector<double> subnormals;
    for (const double x : normal_values(200, 33)) subnormals.push_back(std::round(x * 40.0) * 0x1p-1074);
    std::vector<double> runs;
    // Integer division makes runs of 17 equal values: i = 16 still gives 0.0 and i = 17 gives
    // 0.05. The last run has 11.
    for (int i = 0; i < 300; ++i) runs.push_back((i / 17) * 0.05);
    std::vector<double> zeros;
    for (int k = 0; k < 130; ++k) zeros.push_back(k % 3 == 0 ? -0.0 : (k % 3 == 1 ? 0.0 : 1e-3 * (k - 65)));
    return {
        {"shuffled_normal", normal_values(300, 34)},
        {"sorted_normal", sorted(normal_values(300, 34))},
        {"sorted_mixture", sorted(mixture_values(300, 35))},
        {"heavy_tailed", heavy_values(300, 36)},
        {"duplicates", duplicate_values(300, 37)},
        {"evenly_spaced", evenly_spaced(257, -3, 0.025)},
        {"one_nan", with_nan},
        {"nan_in_the_last_partial_block", nan_last},
        {"infinities", with_infinities},
        {"subnormals", subnormals},
        {"signed_zeros", zeros},
        {"huge", normal_values(200, 38, 1e300)},
        {"all_equal", std::vector<double>(100, 3.0)},
        {"runs_of_equal_values", runs},
        {"cluster_then_the_skip_limit", on_the_skip_limit(true)},
        {"the_skip_limit_then_cluster", on_the_skip_limit(false)},
    };
}

class KernelPaths : public ::testing::TestWithParam<KernelSample> {};

TEST_P(KernelPaths, EveryDensityHasTheReferenceBits) {
    const std::vector<double>& v = GetParam().values;
    const int n = static_cast<int>(v.size());
    std::vector<double> ascending = sorted(v);
    const double rule = valdor::reference::smoothPar(ascending.data(), n);
    const double bandwidths[] = {
        rule, 1.0,  0.05, 1e-3, 1e-300, smallest_proved, 1e300, largest_proved, largest_proved * 2, -0.7,
        0.0,  -0.0, inf,  -inf, qnan};
    for (const double h : bandwidths) {
        for (int center = 0; center < n; ++center) {
            EXPECT_SAME_BITS(valdor::reference::kernel(v.data(), n, h, center), kernel(v.data(), n, h, center))
                << "bandwidth " << hex(h) << ", center " << center;
        }
    }
}

// kernestim finds an ascending sample once and then judges whole blocks
// of terms by their two ends; every density of that path is checked here.
TEST_P(KernelPaths, BlocksJudgedByTheirEndsGiveTheReferenceBits) {
    const std::vector<double> v = sorted(GetParam().values);
    const valdor::Sample sample(v.data(), v.size());
    if (!valdor::is_ascending(sample)) GTEST_SKIP() << "a NaN: no ascending order to use";
    const int n = static_cast<int>(v.size());
    const double rule = valdor::reference::smoothPar(v.data(), n);
    const double bandwidths[] = {rule, 1.0, 0.05, 1e-3, 1e-300, smallest_proved, 1e300, -0.7, 0.0, inf, qnan};
    for (const double h : bandwidths) {
        for (int center = 0; center < n; ++center) {
            EXPECT_SAME_BITS(valdor::reference::kernel(v.data(), n, h, center),
                             valdor::kernel_density(sample, h, static_cast<std::size_t>(center), true))
                << "bandwidth " << hex(h) << ", center " << center;
        }
    }
}

TEST_P(KernelPaths, KernestimHasTheReferenceBits) {
    std::vector<double> ascending = sorted(GetParam().values);
    const int n = static_cast<int>(ascending.size());
    const std::vector<double>* orders[] = {&GetParam().values, &ascending};
    for (const std::vector<double>* v : orders) {
        for (const double given : {0.0, 0.05, 1.0}) {
            if (given == 0.0 && v != &ascending) continue;  // the automatic bandwidth needs order
            double expected_bandwidth = given;
            double actual_bandwidth = given;
            // Both modes start as unwritten(), so an entry that leaves its mode alone while the
            // other writes one shows up as a difference in bits.
            double expected_mode = unwritten();
            double actual_mode = unwritten();
            valdor::reference::kernestim(v->data(), &n, &expected_bandwidth, &expected_mode);
            kernestim(v->data(), &n, &actual_bandwidth, &actual_mode);
            EXPECT_SAME_BITS(expected_bandwidth, actual_bandwidth);
            EXPECT_SAME_BITS(expected_mode, actual_mode) << "bandwidth " << hex(given);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Adversarial, KernelPaths, ::testing::ValuesIn(kernel_samples()), name_of_KernelSample);

}  // namespace
