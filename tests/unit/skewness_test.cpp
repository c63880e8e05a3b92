/*
 * Checks skewcheck(), which sets a flag to 1 when the cubed deviations from the mean add up to a
 * positive total and otherwise leaves it alone. The caller therefore has to initialise the flag,
 * and the tests preset it to see whether it was written.
 */
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "valdor.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct SkewCase {
    const char* name;
    std::vector<double> values;
    bool leans_right;
};

void PrintTo(const SkewCase& c, std::ostream* out) { *out << c.name; }

class Skewness : public ::testing::TestWithParam<SkewCase> {};

TEST_P(Skewness, WritesOneOnlyForAPositiveTotal) {
    const SkewCase& c = GetParam();
    const int count = static_cast<int>(c.values.size());
    // 7 is neither 0 nor 1, so a flag left alone can be told from one that was written with
    // either.
    int positive = 7;
    skewcheck(c.values.data(), &count, &positive);
    EXPECT_EQ(c.leans_right ? 1 : 7, positive);
}

// For {0, 0, 3} the mean is 1 and the total is -1 - 1 + 8 = 6. In the 1e103 case the mean is 1e102
// and the cube of 9e102 overflows, while the others stay finite, so the total is infinite with
// that sign. Overflow both ways adds opposite infinities to NaN, which is not positive.
INSTANTIATE_TEST_SUITE_P(
    Samples, Skewness,
    ::testing::Values(SkewCase{"symmetric_total_exactly_zero", {1, 2, 3}, false},
                      SkewCase{"total_exactly_six", {0, 0, 3}, true}, SkewCase{"right_tail", {1, 2, 10}, true},
                      SkewCase{"left_tail", {1, 9, 10}, false}, SkewCase{"one_value", {4.5}, false},
                      // The rounded mean of three tenths lies above 0.1, of ten below it.
                      SkewCase{"three_tenths", std::vector<double>(3, 0.1), false},
                      SkewCase{"ten_tenths", std::vector<double>(10, 0.1), true}, SkewCase{"nan", {1, nan, 10}, false},
                      SkewCase{"infinity", {1, inf, 10}, false},
                      SkewCase{"cube_overflows_to_plus_infinity", {1e103, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
                      SkewCase{"cube_overflows_to_minus_infinity", {-1e103, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
                      SkewCase{"cubes_overflow_both_ways", {-1e200, 1e200}, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SkewnessLimits, NoValuesReadsNothing) {
    for (const int count : {0, -5}) {
        int positive = 7;
        skewcheck(nullptr, &count, &positive);
        EXPECT_EQ(7, positive);
    }
}

TEST(SkewnessLimits, NeverWritesZero) {
    const std::vector<double> left{1, 9, 10};
    const int count = 3;
    // Starts at 1 on a sample leaning left: the old 1 survives, so a flag reused between calls
    // must be reset first.
    int positive = 1;
    skewcheck(left.data(), &count, &positive);
    EXPECT_EQ(1, positive);
}

}  // namespace
