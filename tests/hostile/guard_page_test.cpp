// Every input beyond an entry's limits, with the sample flush against an
// inaccessible page on either side: the library must read nothing outside
// values[0 .. count-1], write nothing there, and give what the reference
// gives. Each call runs in a child process, so that a fault is reported.

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostile/guarded.hpp"
#include "support/agreement.hpp"
#include "support/generators.hpp"

namespace {

using valdor::test::Entry;
using valdor::test::Parameters;
using valdor::test::Side;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// An ascending sample of `size` values, the same for every run.
std::vector<double> sorted_values(int size) {
    valdor::test::Random random(static_cast<std::uint64_t>(size) + 9001);
    return valdor::test::make_sample(random, valdor::test::Shape::clusters, size, true);
}

void expect_safe(Entry entry, int size, int count, Parameters parameters) {
    const std::vector<double> values = sorted_values(size);
    const std::vector<double> visible(values.begin(), values.begin() + (count > 0 ? count : 0));
    for (const Side side : {Side::before_guard, Side::after_guard}) {
        const valdor::test::GuardedSample guarded(visible, side);
        ASSERT_TRUE(guarded.ok()) << "could not map the guarded sample";
        std::string problem = valdor::test::in_child(
            [&] { return valdor::test::check(entry, guarded.data(), visible, count, parameters); });
        const std::string call = valdor::test::show(entry, count, parameters);
        if (!problem.empty() && problem.rfind(call, 0) != 0) problem = call + ": " + problem;
        EXPECT_TRUE(problem.empty()) << "sample " << valdor::test::side_name(side) << ", " << problem;
    }
}

const Entry every_entry[] = {Entry::skewcheck, Entry::quantile,  Entry::smoothPar, Entry::kernel,
                             Entry::kernestim, Entry::histestim, Entry::distestim};

TEST(GuardPages, NoValuesAtAllReadNothing) {
    for (const Entry entry : every_entry) {
        for (const int count : {0, -1, INT_MIN}) {
            for (const double number : {0.0, -0.0, 3.0, 0.5, nan}) expect_safe(entry, 0, count, {number, 0, 7});
        }
    }
}

TEST(GuardPages, QuantileOutsideItsRange) {
    const double probs[] = {nan, inf, -inf, -1.0, 2.0, 1e300, -1e300, 0.0, 1.0, 0.025, 0.975, 1.0 + 0x1p-52};
    for (const int size : {1, 2, 3, 5, 38, 39, 40}) {
        for (const double prob : probs) expect_safe(Entry::quantile, size, size, {prob, 0, 0});
    }
    for (const int count : {0, -1, INT_MIN}) {
        for (const double prob : probs) expect_safe(Entry::quantile, 0, count, {prob, 0, 0});
    }
}

TEST(GuardPages, KernelCentreOutsideTheSample) {
    for (const int count : {1, 2, 10}) {
        for (const int center : {-1, count, count + 1, INT_MIN, INT_MAX})
            expect_safe(Entry::kernel, count, count, {1.0, center, 0});
    }
}

// The automatic widths take the 2.5 % and 97.5 % quantiles, whose positions
// lie outside a sample of fewer than 39 values.
TEST(GuardPages, AutomaticWindowWidthsOfFewerThan39Values) {
    for (const Entry entry : {Entry::histestim, Entry::distestim}) {
        for (int size = 1; size <= 39; ++size) {
            for (const double zero : {0.0, -0.0}) expect_safe(entry, size, size, {zero, 0, 0});
        }
    }
}

// The automatic bandwidth takes the quartiles, whose positions lie outside a
// sample of fewer than 3 values.
TEST(GuardPages, AutomaticBandwidthOfOneAndTwoValues) {
    for (int size = 1; size <= 3; ++size) {
        expect_safe(Entry::smoothPar, size, size, {});
        for (const double zero : {0.0, -0.0}) expect_safe(Entry::kernestim, size, size, {zero, 0, 0});
    }
}

}  // namespace
