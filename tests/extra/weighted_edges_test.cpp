// The weighted and bounded entries at their edges: invalid weights and
// bounds, zero weights, values at the bounds, a mode at a bound, -0.0 at a
// bound of 0.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "support/expect_bits.hpp"
#include "valdor.h"
#include "valdor_extra.h"
#include "weighted_reference.hpp"

namespace {

using namespace valdor::test;

double mode_of(const std::vector<double>& v, const std::vector<double>& w, double lower, double upper,
               double bandwidth = 0.5) {
    const int n = static_cast<int>(v.size());
    double mode = 0.0;
    valdor_weighted_kernestim(v.data(), w.empty() ? nullptr : w.data(), &n, lower, upper, &bandwidth, &mode);
    return mode;
}

TEST(WeightedEdges, InvalidInputsGiveNaN) {
    const std::vector<double> v{1.0, 2.0, 2.5, 4.0};
    struct Case {
        const char* what;
        std::vector<double> weights;
        double lower;
        double upper;
    };
    const Case cases[] = {
        {"a negative weight", {1.0, -1.0, 1.0, 1.0}, -inf, inf},
        {"a NaN weight", {1.0, qnan, 1.0, 1.0}, -inf, inf},
        {"an infinite weight", {1.0, 1.0, inf, 1.0}, -inf, inf},
        {"every weight zero", {0.0, -0.0, 0.0, 0.0}, -inf, inf},
        {"a value below the lower bound", {}, 1.5, inf},
        {"a value above the upper bound", {}, -inf, 3.0},
        {"lower above upper", {}, 5.0, 0.0},
        {"a NaN bound", {}, qnan, inf},
        {"a lower bound of +inf", {}, inf, inf},
    };
    for (const Case& c : cases) {
        EXPECT_SAME_BITS(qnan, mode_of(v, c.weights, c.lower, c.upper)) << c.what;
        if (c.weights.empty() || std::isnan(c.lower) || c.lower > c.upper) {
            EXPECT_SAME_BITS(qnan, valdor_bounded_kernel(v.data(), c.weights.empty() ? nullptr : c.weights.data(), 4,
                                                         0.5, c.lower, c.upper, 2.0))
                << c.what;
        }
        double bandwidth = 0.0;
        double mode = 0.0;
        const int n = 4;
        valdor_weighted_kernestim(v.data(), c.weights.empty() ? nullptr : c.weights.data(), &n, c.lower, c.upper,
                                  &bandwidth, &mode);
        EXPECT_SAME_BITS(qnan, bandwidth) << c.what;
    }
    EXPECT_SAME_BITS(qnan, valdor_weighted_kernel(v.data(), std::vector<double>{1, 1, -2, 1}.data(), 4, 0.5, 0));
    EXPECT_SAME_BITS(qnan, valdor_weighted_smoothpar(v.data(), std::vector<double>{1, inf, 1, 1}.data(), 4));
    // Outside the support the bounded density is zero.
    EXPECT_SAME_BITS(0.0, valdor_bounded_kernel(v.data(), nullptr, 4, 0.5, 0.0, 5.0, -1.0));
}

// A zero weight takes its value out altogether, a NaN or infinite one too;
// the mode is then that of the other values.
TEST(WeightedEdges, ZeroWeightTakesTheValueOut) {
    const std::vector<double> with{0.0, 0.1, 0.2, qnan, 5.0, 5.0, 5.05, inf};
    const std::vector<double> weights{1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    const std::vector<double> without{0.0, 0.1, 0.2};
    EXPECT_SAME_BITS(mode_of(without, {}, -inf, inf), mode_of(with, weights, -inf, inf));
    const int n = 8;
    double bandwidth = 0.0;
    double mode = 0.0;
    // Zero-weight values are out of the bandwidth too (its quartiles need ascending order of the rest only).
    const std::vector<double> ascending{0.0, 0.1, 0.2, 5.0, 5.0, 5.05, 6.0, 7.0};
    valdor_weighted_kernestim(ascending.data(), weights.data(), &n, -inf, inf, &bandwidth, &mode);
    EXPECT_SAME_BITS(smoothPar(without.data(), 3), bandwidth);
    // The weights of the rest decide: a heavy value wins over a crowd.
    EXPECT_SAME_BITS(5.0, mode_of({0.0, 0.1, 0.2, 5.0}, {1.0, 1.0, 1.0, 10.0}, -inf, inf, 0.2));
}

// Where the reflection density is highest at a bound, the bound is the
// mode; a value equal to the bound comes first and is reported instead,
// -0.0 as it is under a lower bound of +0.0.
TEST(WeightedEdges, ModeAtABound) {
    std::vector<double> v;
    for (int k = 1; k <= 40; ++k) v.push_back(0.05 * k * k / 1600.0);  // crowded towards 0
    EXPECT_SAME_BITS(0.0, mode_of(v, {}, 0.0, inf, 0.3));
    EXPECT_NE(0.0, mode_of(v, {}, -inf, inf, 0.3));
    std::vector<double> with_zero = v;
    with_zero.push_back(-0.0);
    EXPECT_SAME_BITS(-0.0, mode_of(with_zero, {}, 0.0, inf, 0.3));
    // Mirrored: the upper bound.
    std::vector<double> high;
    for (const double x : v) high.push_back(1.0 - x);
    EXPECT_SAME_BITS(1.0, mode_of(high, {}, -inf, 1.0, 0.3));
    EXPECT_SAME_BITS(1.0, mode_of(high, {}, 0.0, 1.0, 0.3));
    const WeightedCase c{v, {}, 0.0, inf};
    EXPECT_SAME_BITS(reference_density(c, 0.0, 0.3), valdor_bounded_kernel(v.data(), nullptr, 40, 0.3, 0.0, inf, 0.0));
}

// The reflection keeps the mass inside: for a sample of positive values the
// bounded density at a value exceeds the unbounded one by its images' terms.
TEST(WeightedEdges, ReflectionAddsTheImages) {
    const std::vector<double> v{0.1, 0.2, 0.4, 0.9, 1.5};
    const double h = 0.4;
    const double unbounded = valdor_weighted_kernel(v.data(), nullptr, 5, h, 0);
    const double bounded = valdor_bounded_kernel(v.data(), nullptr, 5, h, 0.0, inf, 0.1);
    EXPECT_GT(bounded, unbounded);
    const WeightedCase c{v, {}, 0.0, inf};
    EXPECT_SAME_BITS(reference_density(c, 0.1, h), bounded);
}

}  // namespace
