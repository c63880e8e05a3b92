/*
 * Compares smoothPar bit for bit with (0.51 / n^0.2) times the smaller of the standard deviation
 * and the quartile range over 1.349. Expected values are rebuilt in double arithmetic, where
 * another order of operations could round differently.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "support/expect_bits.hpp"
#include "valdor.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(BandwidthRule, TakesTheStandardDeviationWhenItIsSmaller) {
    const std::vector<double> v{1.0, 2.0, 4.0};
    const double mean = (((0.0 + 1.0) + 2.0) + 4.0) / 3.0;
    double squares = 0.0;
    for (const double x : v) squares = squares + (x - mean) * (x - mean);
    const double sd = std::pow(squares / 2.0, 0.5);
    // About 1.528 against 2.224: confirms that this sample really selects the deviation.
    ASSERT_LT(sd, (4.0 - 1.0) / 1.349);
    EXPECT_SAME_BITS((0.51 / std::pow(3.0, 0.2)) * sd, smoothPar(v.data(), 3));
}

TEST(BandwidthRule, EqualQuartilesGiveZero) {
    const std::vector<double> tenths{0.1, 0.1, 0.1};
    EXPECT_SAME_BITS(0.0, smoothPar(tenths.data(), 3));
    // The outliers 0 and 100 inflate the deviation, but quartile positions 1.25 and 5.75 both fall
    // among the ones.
    const std::vector<double> ones{0, 1, 1, 1, 1, 1, 1, 100};
    EXPECT_SAME_BITS(0.0, smoothPar(ones.data(), 8));
}

TEST(BandwidthRule, NaNStandardDeviationYieldsTheQuartileTerm) {
    const std::vector<double> v{1, 2, 3, 4, 5, 6, 7, nan};
    // Quartile positions 1.25 and 5.75 stay clear of the NaN.
    const double q1 = 2.0 + (3.0 - 2.0) * 0.25;
    const double q3 = 6.0 + (7.0 - 6.0) * 0.75;
    EXPECT_SAME_BITS((0.51 / std::pow(8.0, 0.2)) * ((q3 - q1) / 1.349), smoothPar(v.data(), 8));
}

TEST(BandwidthRule, OverflowGivesInfinity) {
    // The quartile range 2e308 exceeds the largest double and the squared deviations overflow too,
    // so both terms are infinite.
    const std::vector<double> v{-1e308, -1e308, 1e308, 1e308};
    EXPECT_SAME_BITS(std::numeric_limits<double>::infinity(), smoothPar(v.data(), 4));
}

TEST(BandwidthRule, SmallCountsCombineTheClampedQuartiles) {
    const double one = 5.0;
    // 0 / 0 variance is NaN, so the quartile term (5 - 5) / 1.349 = 0 is taken.
    EXPECT_SAME_BITS(0.0, smoothPar(&one, 1));

    // Positions -0.25 and 1.25 are clamped to 0 and 1, giving quartiles 1 and 3.
    const std::vector<double> two{1.0, 3.0};
    const double sd = std::pow(((1.0 - 2.0) * (1.0 - 2.0) + (3.0 - 2.0) * (3.0 - 2.0)) / 1.0, 0.5);
    const double quartile_term = (3.0 - 1.0) / 1.349;
    const double spread = sd < quartile_term ? sd : quartile_term;
    EXPECT_SAME_BITS((0.51 / std::pow(2.0, 0.2)) * spread, smoothPar(two.data(), 2));

    // The null pointer requires that such counts return before the sample is read.
    for (const int count : {0, -1, std::numeric_limits<int>::min()}) {
        EXPECT_TRUE(std::isnan(smoothPar(nullptr, count))) << count;
    }
}

}  // namespace
