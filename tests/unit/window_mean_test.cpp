/*
 * Checks histestim(), which returns the plain mean of the window holding the most values. Ties in
 * count go to the window whose members deviate least in total from the mean of the whole sample,
 * then to the earlier centre. As with the weighted estimator, the width is replaced by its half, a
 * zero width is first derived from the quantiles, and the mode stays unwritten if no window has a
 * member.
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

class WindowMean : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowMean, EstimatesAndWritesBack) { valdor::test::expect_window_case(histestim, GetParam()); }

// In {1, 2, 5, 5} the sample mean is 3.25 and both fullest windows deviate by 3.5 in total, 2.25 +
// 1.25 and 1.75 + 1.75, so the first gives 1.5; squared deviations would pick 5 instead. A NaN in
// the sample makes the mean NaN, no tie comparison succeeds and the first fullest window stays. In
// the last case the mean is 3.75 and the pair of threes, 1.5 away in total, beats the pair of
// fives at 2.5.
INSTANTIATE_TEST_SUITE_P(
    GivenWidth, WindowMean,
    ::testing::Values(WindowCase{"mean_of_fullest_window", {1, 2, 2.1, 3, 7}, 1.0, 0.5, (2.0 + 2.1) / 2.0},
                      WindowCase{"tie_goes_nearer_the_sample_mean", {1, 5, 9}, 2.0, 1.0, 5.0},
                      WindowCase{"equal_deviation_sums_keep_the_first", {1, 2, 3, 4}, 2.0, 1.0, 2.0},
                      WindowCase{"equal_sums_between_windows", {1, 2, 5, 5}, 2.0, 1.0, 1.5},
                      WindowCase{"negative_width_on_distinct_values", {1, 2, 3}, -1.0, -0.5, unwritten()},
                      WindowCase{"nan_width", {1, 2, 3}, nan, nan, unwritten()},
                      // h = -1 is lost against 1e20: the window of 1e20 holds both copies.
                      WindowCase{"negative_width_absorbed_by_rounding", {1e20, 1e20, 3e20}, -2.0, -1.0, 1e20},
                      WindowCase{"no_values", {}, 3.0, 1.5, unwritten()},
                      WindowCase{"nan_blocks_every_tie", {nan, 1, 5, 9}, 1.0, 0.5, 1.0},
                      WindowCase{"all_nan", {nan, nan}, 1.0, 0.5, unwritten()},
                      WindowCase{"infinite_width", {1, 2, 3}, inf, inf, 2.0},
                      WindowCase{"unsorted_centres_in_array_order", {9, 5, 1}, 1.0, 0.5, 5.0},
                      WindowCase{"unsorted_equal_value_windows", {4, 5, 8, 0, 7, 3, 0, 2, 1, 5, 7, 3}, 1.0, 0.5, 3.0}),
    valdor::test::case_name);

TEST(WindowMeanAutomatic, UsesTheQuantileWidthAndSettlesNearTheMean) {
    const auto v = iota_sample(1, 40);
    const double h = valdor::test::automatic_half_width(v, quantile);
    EXPECT_NEAR(3.07927, h, 1e-5);
    for (const double zero : {0.0, -0.0}) {
        // The sample mean is 20.5, and the windows around 20 and 21 deviate from it equally, by
        // 12.5 in total. The earlier centre is kept, hence 20.
        valdor::test::expect_window_case(histestim, {"one_to_forty", v, zero, h, 20.0});
    }
}

TEST(WindowMeanAutomatic, SmallSamplesUseTheClampedQuantiles) {
    // Fewer than 39 values: the 2.5% and 97.5% quantiles are the first and
    // last values, and nothing outside the sample is read.
    const std::vector<double> v{1, 2, 2, 3, 6};
    // The half-width is about 1.118, so the window around 2 holds 1, 2, 2 and 3, and 6 stays out.
    const double h = ((6.0 - 1.0) / std::pow(5.0, 0.5)) * 0.5;
    valdor::test::expect_window_case(histestim, {"five_values", v, 0.0, h, (1.0 + 2.0 + 2.0 + 3.0) / 4.0});
    const std::vector<double> one{4.0};
    // The spread of one value is 0, and a window of half-width 0 still holds its own centre.
    valdor::test::expect_window_case(histestim, {"one_value", one, 0.0, 0.0, 4.0});
    double bandwidth = 0.0;
    double mode = unwritten();
    const int count = 0;
    histestim(nullptr, &count, &bandwidth, &mode);
    // With no values the quantiles are NaN, and so is the half-width made from them.
    EXPECT_TRUE(std::isnan(bandwidth));
    EXPECT_TRUE(valdor::test::is_unwritten(mode));
}

// Passing the same variable again halves it again, 2 to 1 to 0.5, so a caller must restore the
// width before each call.
TEST(WindowMeanWriteBack, TheHalfWidthReplacesTheWidth) {
    const std::vector<double> v{1, 2, 3};
    const int count = 3;
    double bandwidth = 2.0;
    double mode = 0.0;
    histestim(v.data(), &count, &bandwidth, &mode);
    EXPECT_SAME_BITS(1.0, bandwidth);
    histestim(v.data(), &count, &bandwidth, &mode);
    EXPECT_SAME_BITS(0.5, bandwidth);
}

}  // namespace
