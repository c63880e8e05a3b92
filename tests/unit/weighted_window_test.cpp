/*
 * Checks distestim(), which halves the given width, picks the centre whose window holds the most
 * values and returns a weighted mean of that window. Ties in count go to the smallest scatter, the
 * sum of squared distances from the centre, and then to the earlier centre. The half-width is
 * written back in every case, the mode only if some window has a member. Most checks run through
 * expect_window_case().
 */
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "support/samples.hpp"
#include "support/window_case.hpp"
#include "valdor.h"

namespace {

using valdor::test::iota_sample;
using valdor::test::unwritten;
using valdor::test::WindowCase;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

class WeightedWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WeightedWindow, EstimatesAndWritesBack) { valdor::test::expect_window_case(distestim, GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    GivenWidth, WeightedWindow,
    ::testing::Values(WindowCase{"equal_scatter_keeps_the_first", {1, 2, 3, 4}, 2.0, 1.0, 2.0},
                      WindowCase{"tightest_window_wins", {1, 2, 3, 10, 10.5, 11}, 2.0, 1.0, 10.5},
                      WindowCase{"far_member_has_weight_zero", {1, 1.5}, 1.0, 0.5, 1.0},
                      // Scatter 0 makes every weight 0 / 0: the defined estimate is NaN.
                      WindowCase{"one_member_windows", {1, 5, 9}, 1.0, 0.5, nan},
                      WindowCase{"equal_values", {2, 2, 2}, 0.5, 0.25, nan},
                      WindowCase{"scatter_zero_wins_a_tie", {1, 2, 5, 5}, 2.0, 1.0, nan},
                      WindowCase{"infinite_width", {1, 2, 3}, inf, inf, 2.0},
                      WindowCase{"nan_window_never_selected", {nan, 1, 2, 3}, 2.0, 1.0, 2.0},
                      WindowCase{"negative_width_on_distinct_values", {1, 2, 3}, -1.0, -0.5, unwritten()},
                      WindowCase{"nan_width", {1, 2, 3}, nan, nan, unwritten()},
                      WindowCase{"negative_width_absorbed_by_rounding", {1e20, 1e20, 3e20}, -2.0, -1.0, nan},
                      WindowCase{"no_values", {}, 3.0, 1.5, unwritten()}),
    valdor::test::case_name);

TEST(WeightedWindowLimits, NegativeCountOnlyWritesTheHalfWidth) {
    // The null array shows that a negative count reads no values, although the width is still
    // halved.
    const int count = -5;
    double bandwidth = 3.0;
    double mode = unwritten();
    distestim(nullptr, &count, &bandwidth, &mode);
    EXPECT_SAME_BITS(1.5, bandwidth);
    EXPECT_TRUE(valdor::test::is_unwritten(mode));
}

TEST(WeightedWindowAutomatic, SharesTheHalfWidthOfTheWindowMean) {
    const auto v = iota_sample(1, 40);
    const double h = valdor::test::automatic_half_width(v, quantile);
    // A width of -0.0 asks for the automatic one, about 3.08. Centres 4 to 37 all hold seven
    // values with scatter 28, so the first of them, 4, is kept.
    valdor::test::expect_window_case(distestim, {"one_to_forty", v, -0.0, h, 4.0});
}

TEST(WeightedWindowWeights, AreOneMinusTheShareOfTheScatter) {
    // One window holds all of 0, 1, 3 around centre 1 (h = 2.5 keeps 0..3 and
    // no window holds more); S = 1 + 0 + 4 = 5.
    const std::vector<double> v{0, 1, 3};
    const double s = 5.0;
    // The weights are 0.8, 1 and 0.2, so the estimate is 1.6 / 2 = 0.8, while the plain mean would
    // be 4 / 3. The sums are built from 0.0 in array order to match the bits.
    const double w0 = 1.0 - 1.0 / s, w1 = 1.0 - 0.0 / s, w2 = 1.0 - 4.0 / s;
    const double weight_sum = ((0.0 + w0) + w1) + w2;
    const double weighted_sum = ((0.0 + 0.0 * w0) + 1.0 * w1) + 3.0 * w2;
    // Centre 0 holds 0, 1 (S = 1); centre 1 all three; centre 3 holds 1, 3.
    valdor::test::expect_window_case(distestim, {"three_values", v, 5.0, 2.5, weighted_sum / weight_sum});
}

}  // namespace
