/*
 * Checks the Gaussian kernel density at one sample value and the mode search over such densities,
 * comparing exact bits wherever a number is expected. The density tests work out the expected
 * value locally, term by term, and set it against kernel(). The mode tests pass kernestim() a
 * bandwidth and a marked mode through pointers and then look at what was written back. A bandwidth
 * of zero is replaced by the one smoothPar() gives, so the automatic tests set it to zero again
 * before each call.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "support/expect_bits.hpp"
#include "valdor.h"

namespace {

using valdor::test::same_bits;
using valdor::test::unwritten;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Multiplier of each exponential term. It has to be the very double the library uses, because one
// value at h = 1 must give exactly this number.
constexpr double factor = 0.39894228037538715;

// The density with the platform's exp, in the defined order, so that the
// expectations hold on any libm.
double density(const std::vector<double>& v, double h, std::size_t center) {
    // Rounding depends on the order: each term is scaled by factor first and then added in array
    // order. Scaling the finished sum instead could change the last bits.
    double sum = 0.0;
    for (const double x : v) {
        const double u = (x - v[center]) / h;
        sum = sum + std::exp((-(u * u)) * 0.5) * factor;
    }
    // The terms do not depend on the sign of h, since u is squared, so a negative h only makes the
    // result negative.
    return (1.0 / (h * static_cast<double>(v.size()))) * sum;
}

int size_of(const std::vector<double>& v) { return static_cast<int>(v.size()); }

TEST(KernelDensity, MatchesTheDefinedOrderOfOperations) {
    const std::vector<double> v{1.0, 2.0, 2.5, 7.0, -3.25, 1e-310};
    for (const double h : {1.0, 0.3, 17.0, -1.0}) {
        for (int c = 0; c < size_of(v); ++c) {
            EXPECT_SAME_BITS(density(v, h, static_cast<std::size_t>(c)), kernel(v.data(), size_of(v), h, c))
                << "h " << h << " center " << c;
        }
    }
    // With a single value u is 0, exp gives 1 and 1 / (1 * 1) is 1, which leaves factor alone.
    const double one = 3.0;
    EXPECT_SAME_BITS(factor, kernel(&one, 1, 1.0, 0));
}

TEST(KernelDensity, MultipliesByTheReciprocalRatherThanDividing) {
    // Find a case where the two forms differ, and check the library takes the first.
    const std::vector<double> v{0.0, 0.7, 1.3, 2.9, 3.1, 8.0, 8.5};
    // Counts the bandwidths where the two forms round differently. Without the final check the
    // test would pass even if no bandwidth told them apart and nothing was compared.
    int differing = 0;
    for (double h = 0.1; h < 5.0; h += 0.173) {
        double sum = 0.0;
        for (const double x : v) {
            const double u = (x - v[2]) / h;
            sum = sum + std::exp((-(u * u)) * 0.5) * factor;
        }
        const double product_form = (1.0 / (h * 7.0)) * sum;
        const double quotient_form = sum / (h * 7.0);
        if (!same_bits(product_form, quotient_form)) {
            ++differing;
            EXPECT_SAME_BITS(product_form, kernel(v.data(), 7, h, 2));
        }
    }
    EXPECT_GT(differing, 0);
}

// At h = 0 the centre's own term is 0 / 0, and that NaN carries through the sum. At infinite h
// every u is 0 and the sum stays finite, but 1 / (h * 3) is 0. A NaN anywhere in the sample spoils
// the density at a finite centre as well.
TEST(KernelDensity, DegenerateBandwidthsAndValues) {
    const std::vector<double> v{0.0, 100.0, 200.0};
    // Every term but the centre's underflows to +0.
    for (int c = 0; c < 3; ++c) EXPECT_SAME_BITS((1.0 / 3.0) * factor, kernel(v.data(), 3, 1.0, c));
    EXPECT_TRUE(std::isnan(kernel(v.data(), 3, 0.0, 1)));
    EXPECT_TRUE(std::isnan(kernel(v.data(), 3, nan, 1)));
    EXPECT_SAME_BITS(0.0, kernel(v.data(), 3, inf, 1));
    const std::vector<double> with_nan{0.0, nan, 2.0};
    EXPECT_TRUE(std::isnan(kernel(with_nan.data(), 3, 1.0, 0)));
}

TEST(KernelDensity, OutsideItsLimitsReturnsNaNWithoutReading) {
    for (const int count : {0, -1}) EXPECT_TRUE(std::isnan(kernel(nullptr, count, 1.0, 0)));
    const std::vector<double> v{1.0, 2.0};
    // Valid centres for two values are 0 and 1, so 2 is the first one past the end.
    for (const int center : {-1, 2, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        EXPECT_TRUE(std::isnan(kernel(v.data(), 2, 1.0, center))) << center;
    }
}

// One kernestim() call with a given bandwidth. It must not be 0 here, because a zero is
// overwritten and the test expects the bandwidth back unchanged.
struct KernelModeCase {
    const char* name;
    std::vector<double> values;
    double bandwidth;
    double expected_mode;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name when a case
// fails, instead of the raw bytes of the struct.
void PrintTo(const KernelModeCase& c, std::ostream* out) { *out << c.name; }

class KernelMode : public ::testing::TestWithParam<KernelModeCase> {};

TEST_P(KernelMode, PicksTheFirstSampleValueOfLargestDensity) {
    const KernelModeCase& c = GetParam();
    const int count = size_of(c.values);
    double bandwidth = c.bandwidth;
    double mode = unwritten();
    kernestim(c.values.data(), &count, &bandwidth, &mode);
    EXPECT_SAME_BITS(c.expected_mode, mode);
    EXPECT_SAME_BITS(c.bandwidth, bandwidth) << "a given bandwidth is never written";
}

// The first value stays unless a later density is strictly larger, so equal densities and NaN
// densities both give the first value. In "unsorted" the kernel terms at 2 add up to about 1 +
// 0.88 + 0.61 = 2.49, against 2.21 at 2.5. In "negative_bandwidth" the isolated 7 has the smallest
// sum, hence the negative density closest to zero.
INSTANTIATE_TEST_SUITE_P(Samples, KernelMode,
                         ::testing::Values(KernelModeCase{"single_value", {4.25}, 1.0, 4.25},
                                           KernelModeCase{"peak_in_the_middle", {0, 1, 2}, 1.0, 1.0},
                                           KernelModeCase{"equal_densities_first_wins", {0, 1}, 0.37, 0.0},
                                           KernelModeCase{"unsorted", {7, 2.5, 1, 2}, 1.0, 2.0},
                                           // A negative bandwidth negates every density: the first lowest wins.
                                           KernelModeCase{"negative_bandwidth", {1, 2, 2.5, 7}, -1.0, 7.0},
                                           KernelModeCase{"all_but_centre_underflow", {0, 100, 200}, 1.0, 0.0},
                                           KernelModeCase{"nan_bandwidth", {3, 1, 2, 2}, nan, 3.0},
                                           KernelModeCase{"infinite_bandwidth", {3, 1, 2, 2}, inf, 3.0},
                                           KernelModeCase{"nan_in_sample", {5, 1, 2, 2, nan}, 1.0, 5.0},
                                           KernelModeCase{"negative_zero_copied", {-0.0, 5.0}, 1.0, -0.0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(KernelModeAutomatic, ZeroOfEitherSignAsksForTheRuleAndIsWrittenBack) {
    const std::vector<double> v{0.5, 1.0, 1.25, 2.0, 2.1, 2.2, 4.0, 9.0};
    const int count = size_of(v);
    const double rule = smoothPar(v.data(), count);
    for (const double zero : {0.0, -0.0}) {
        double bandwidth = zero;
        double mode = unwritten();
        kernestim(v.data(), &count, &bandwidth, &mode);
        EXPECT_SAME_BITS(rule, bandwidth);
        // Reference search by the same rule as kernestim(): start from the first value and move on
        // only for a strictly larger density.
        double best = kernel(v.data(), count, rule, 0);
        double expected = v[0];
        for (int i = 1; i < count; ++i) {
            const double d = kernel(v.data(), count, rule, i);
            if (d > best) best = d, expected = v[static_cast<std::size_t>(i)];
        }
        EXPECT_SAME_BITS(expected, mode);
    }
}

TEST(KernelModeAutomatic, ZeroBandwidthFromEqualQuartilesGivesTheFirstValue) {
    // By the quantile positions for 8 values, 0.25 * 9 - 1 = 1.25 and 0.75 * 9 - 1 = 5.75, both
    // quartiles fall among the ones.
    const std::vector<double> v{0, 1, 1, 1, 1, 1, 1, 100};
    const int count = size_of(v);
    double bandwidth = 0.0;
    double mode = unwritten();
    kernestim(v.data(), &count, &bandwidth, &mode);
    EXPECT_SAME_BITS(0.0, bandwidth);
    EXPECT_SAME_BITS(0.0, mode);  // every density is 0 / 0, so values[0] stays
}

TEST(KernelModeAutomatic, NoValuesWritesNaNAndStillResolvesTheBandwidth) {
    for (const int count : {0, -3}) {
        double bandwidth = 0.0;
        double mode = unwritten();
        kernestim(nullptr, &count, &bandwidth, &mode);
        EXPECT_TRUE(std::isnan(bandwidth));
        // The second condition tells a NaN that was really written from the marker left untouched.
        EXPECT_TRUE(std::isnan(mode) && !valdor::test::is_unwritten(mode));

        double given = 2.0;
        kernestim(nullptr, &count, &given, &mode);
        EXPECT_SAME_BITS(2.0, given);
    }
}

}  // namespace
