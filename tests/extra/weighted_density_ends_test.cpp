// The weighted density on an ascending sample, whose blocks of terms are
// settled by their ends, against the term-by-term loop and the plain
// reference, bit for bit: generated ascending samples with every kind of
// weight and bound, at the values, the bounds and points between, and
// bounds whose doubles overflow (b + b infinite), infinite values, -0.0 and
// long runs of values beyond the kernel's reach on both sides.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sample.hpp"
#include "extra/weighted/weighted_density.hpp"
#include "support/expect_bits.hpp"
#include "support/generators.hpp"
#include "weighted_cases.hpp"
#include "weighted_reference.hpp"

namespace {

using namespace valdor::test;

void expect_both_paths(const WeightedCase& c, double at, double h, const std::string& what) {
    const valdor::Sample sample(c.values.data(), c.values.size());
    ASSERT_TRUE(valdor::is_ascending(sample)) << what;
    const valdor::Weights weights(c.weight_data());
    const valdor::WeightTotals totals = valdor::weight_totals(sample, weights);
    const valdor::Support support{c.lower, c.upper};
    const double by_terms = valdor::weighted_density(sample, weights, totals, support, at, h, false);
    EXPECT_SAME_BITS(by_terms, valdor::weighted_density(sample, weights, totals, support, at, h, true))
        << what << " at " << hex(at) << " h " << hex(h);
    EXPECT_SAME_BITS(reference_density(c, at, h), by_terms) << what << " at " << hex(at) << " h " << hex(h);
}

TEST(WeightedDensityByEnds, GivesTheTermByTermSum) {
    Random random(0xe4d5);
    int checked = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const WeightedCase c = draw_case(random, 700, true);
        if (c.values.empty() || !valdor::is_ascending(valdor::Sample(c.values.data(), c.values.size()))) continue;
        ++checked;
        const double h = random.pick({0.3, 0.02, 1.0, 5e-4, 40.0});
        std::vector<double> at;
        for (int k = 0; k < 6; ++k) at.push_back(c.values[random.below(c.values.size())]);
        if (std::isfinite(c.lower)) at.push_back(c.lower);
        if (std::isfinite(c.upper)) at.push_back(c.upper);
        at.push_back(c.values.front() - 0.7);
        at.push_back(c.values.back() + 0.7);
        for (const double a : at) {
            if (std::isfinite(a)) expect_both_paths(c, a, h, "trial " + std::to_string(trial));
        }
    }
    EXPECT_GT(checked, 150);  // most generated samples are ascending (a NaN makes one unordered)
}

TEST(WeightedDensityByEnds, HandleOverflowingBoundsInfinitiesAndZeros) {
    std::vector<double> far_apart;
    for (int i = 0; i < 300; ++i) far_apart.push_back(-1000.0 + i * 0.01);
    for (int i = 0; i < 300; ++i) far_apart.push_back(i * 0.001);
    for (int i = 0; i < 300; ++i) far_apart.push_back(1000.0 + i * 0.01);
    std::vector<double> zeros = {-0.0, 0.0, -0.0, 0.0, 0.5, 0.5, 1.0};
    std::vector<double> with_infinities = {-INFINITY, -INFINITY, -1.0, 0.0, 2.0, INFINITY};
    const struct {
        const char* name;
        WeightedCase c;
        double at;
    } cases[] = {
        {"runs beyond reach on both sides", {far_apart, {}, -INFINITY, INFINITY}, 0.1},
        {"runs beyond reach, reflected", {far_apart, {}, -1000.0, 1003.0}, 0.1},
        {"a lower bound whose double overflows", {far_apart, {}, -1e308, INFINITY}, 0.1},
        {"an upper bound whose double overflows", {far_apart, {}, -INFINITY, 1.7e308}, 0.1},
        {"alternating zeros at a bound of 0", {zeros, {}, 0.0, INFINITY}, 0.0},
        {"alternating zeros at -0.0", {zeros, {}, 0.0, 1.0}, -0.0},
        {"infinite values", {with_infinities, {}, -INFINITY, INFINITY}, 0.0},
        {"infinite values, zero weights", {with_infinities, {1, 0, 1, 0, 1, 1}, -INFINITY, INFINITY}, 2.0},
        {"infinite values above a lower bound whose double overflows",
         {{0.0, 1.0, INFINITY}, {}, -1e308, INFINITY},
         1.0},
        {"an infinite value below an upper bound whose double overflows",
         {{0.0, 1.0, INFINITY}, {}, -INFINITY, 1.7e308},
         1.0},
    };
    for (const auto& k : cases) {
        for (const double h : {0.05, 1.0, 1e-3}) expect_both_paths(k.c, k.at, h, k.name);
    }
}

}  // namespace
