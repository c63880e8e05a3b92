/*
 * Checks quantile(), which reads an array as it stands and interpolates linearly at the zero-based
 * position prob * (n + 1) - 1. The tests go from positions that hit an element, through fractions
 * and special values, to positions beyond either end, which clamp to the first or last element.
 * Expected results are compared as bits, so they are written with the same roundings as the
 * definition.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "support/expect_bits.hpp"
#include "support/samples.hpp"
#include "valdor.h"

namespace {

using valdor::test::iota_sample;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The interpolation as defined, for positions that fall inside the sample.
double interpolate(const std::vector<double>& v, double prob) {
    // The position must lie from 0 to n - 1: a negative one cannot be converted to an index, and a
    // larger one would read past the end.
    const double position = prob * (static_cast<double>(v.size()) + 1.0) - 1.0;
    const auto lower = static_cast<std::size_t>(std::floor(position));
    const auto upper = static_cast<std::size_t>(std::ceil(position));
    return v[lower] + (v[upper] - v[lower]) * (position - std::floor(position));
}

// With three values the positions are 0.25 * 4 - 1 = 0, then 1 and 2. The single value is reached
// at 0.5 * 2 - 1 = 0.
TEST(Quantile, WholeNumberPositionsReturnTheElement) {
    const std::vector<double> v{1.5, 2.25, 7.0};
    EXPECT_SAME_BITS(1.5, quantile(v.data(), 3, 0.25));
    EXPECT_SAME_BITS(2.25, quantile(v.data(), 3, 0.5));
    EXPECT_SAME_BITS(7.0, quantile(v.data(), 3, 0.75));
    const double one = 42.0;
    EXPECT_SAME_BITS(42.0, quantile(&one, 1, 0.5));
}

TEST(Quantile, InterpolatesWithTheRoundedPosition) {
    // The positions are 0.25 * 5 - 1 = 0.25 and 0.75 * 5 - 1 = 2.75, so the results are 12.5 and
    // 45.
    const std::vector<double> four{10.0, 20.0, 30.0, 50.0};
    EXPECT_SAME_BITS(10.0 + (20.0 - 10.0) * 0.25, quantile(four.data(), 4, 0.25));
    EXPECT_SAME_BITS(30.0 + (50.0 - 30.0) * 0.75, quantile(four.data(), 4, 0.75));

    // 0.025 * 40 and 0.975 * 40 round to exactly 1 and 39: the ends themselves.
    const auto thirty_nine = iota_sample(1, 39);
    EXPECT_SAME_BITS(1.0, quantile(thirty_nine.data(), 39, 0.025));
    EXPECT_SAME_BITS(39.0, quantile(thirty_nine.data(), 39, 0.975));

    // At 40 values the fraction is 0.025000000000000133, not 0.025.
    const auto forty = iota_sample(1, 40);
    const double q = quantile(forty.data(), 40, 0.025);
    EXPECT_SAME_BITS(1.0 + 1.0 * (0.025 * 41.0 - 1.0), q);
    EXPECT_NE(q, 1.025);
    EXPECT_SAME_BITS(interpolate(forty, 0.975), quantile(forty.data(), 40, 0.975));
}

TEST(Quantile, SpecialElementsGoThroughTheArithmetic) {
    // Even at a whole position the interpolation is carried out: -0.0 + (-0.0 - -0.0) * 0 is +0.0,
    // not the stored -0.0.
    const std::vector<double> negative_zero{-0.0, -0.0, -0.0};
    EXPECT_SAME_BITS(0.0, quantile(negative_zero.data(), 3, 0.5));

    const std::vector<double> infinities{-inf, 1.0, inf};
    EXPECT_TRUE(std::isnan(quantile(infinities.data(), 3, 0.25)));  // -inf - -inf
    EXPECT_TRUE(std::isnan(quantile(infinities.data(), 3, 0.4)));   // -inf lower, finite upper
    EXPECT_SAME_BITS(inf, quantile(infinities.data(), 3, 0.6));     // finite lower, +inf upper

    // Position 0.6 uses the NaN as its upper neighbour. Position 2 uses the last element alone, so
    // the NaN before it does not matter.
    const std::vector<double> with_nan{1.0, nan, 3.0};
    EXPECT_TRUE(std::isnan(quantile(with_nan.data(), 3, 0.4)));
    EXPECT_SAME_BITS(3.0, quantile(with_nan.data(), 3, 0.75));
}

// The position is 0.5 * 5 - 1 = 1.5, halfway between the stored 1 and 3. Sorting first would give
// 2.5, so callers must sort if they want a true quantile.
TEST(Quantile, UnsortedInputIsInterpolatedAsItStands) {
    const std::vector<double> v{5.0, 1.0, 3.0, 2.0};
    EXPECT_SAME_BITS(2.0, quantile(v.data(), 4, 0.5));
}

TEST(Quantile, PositionsOutsideTheSampleClampToItsEnds) {
    // For three values, 0.2 gives position -0.2 and 0.8 gives 2.2, just outside 0 to 2. The
    // largest double overflows to an infinite position, yet it still clamps because the
    // probability itself is finite.
    const std::vector<double> v{-3.0, 4.0, 8.0};
    struct Case {
        double prob;
        double expected;
    };
    for (const Case c :
         {Case{0.2, -3.0}, Case{0.0, -3.0}, Case{-1.0, -3.0}, Case{-1e300, -3.0}, Case{0.8, 8.0}, Case{1.0, 8.0},
          Case{2.0, 8.0}, Case{1e300, 8.0}, Case{std::numeric_limits<double>::max(), 8.0},
          Case{std::numeric_limits<double>::denorm_min(), -3.0}}) {
        EXPECT_SAME_BITS(c.expected, quantile(v.data(), 3, c.prob)) << "prob " << c.prob;
    }
    // Two values with the quartile probabilities: 0.25 * 3 - 1 < 0 and 0.75 * 3 - 1 > 1.
    EXPECT_SAME_BITS(-3.0, quantile(v.data(), 2, 0.25));
    // The count is 2 here, so the last element is 4; a result of 8 would mean the count was
    // ignored.
    EXPECT_SAME_BITS(4.0, quantile(v.data(), 2, 0.75));
}

TEST(Quantile, NoElementsOrNonFiniteProbabilityGivesNaN) {
    const std::vector<double> v{1.0, 2.0, 3.0};
    // Only a probability that is itself infinite or NaN gives NaN; huge finite ones clamp.
    for (const double prob : {nan, inf, -inf}) {
        EXPECT_TRUE(std::isnan(quantile(v.data(), 3, prob))) << prob;
    }
    // A null array proves nothing is read.
    for (const int count : {0, -1, std::numeric_limits<int>::min()}) {
        EXPECT_TRUE(std::isnan(quantile(nullptr, count, 0.5))) << count;
    }
}

}  // namespace
