#pragma once

// A bin as the density bounds expand it about a target bin: the point of
// the expansion, the bin's reach about it, the kernel there, and the bounds
// on the kernel's third and fifth derivatives over that reach. The upper
// bounds (window_bound.hpp, for the unweighted and the weighted sums) and
// the lower bounds (extra/modes/kernel_lower_bound.cpp) take them alike;
// kernel_bound.cpp proves what each is (steps 3, 5, 5a, 5b and 6).

#include <cmath>
#include <limits>

#include "base/arithmetic.hpp"
#include "kernel/kernel_bound.hpp"
#include "kernel/kernel_constants.hpp"

namespace valdor {

// Bin B seen from target T (middle the middle of T's offsets, rho the
// largest distance of one from it): tau = D + centre_B - middle, D =
// fl(fl(first_B - first_T) / h), its magnitude and square, k =
// fl(exp(fl(-tau^2) 0.5)), and the reach r = max(|centre_B|, |span_B -
// centre_B|) + rho, which bounds |xi - tau| for every point xi between tau
// and a model distance of a member of B from a member of T.
struct BinPoint {
    double tau;
    double distance;
    double square;
    double k;
    double r;
};

template <typename BinType>
BinPoint bin_point(const BinType& bin, const BinType& target, double middle, double rho, double bandwidth) noexcept {
    BinPoint p;
    p.tau = ((bin.first - target.first) / bandwidth + bin.centre) - middle;
    p.distance = magnitude(p.tau);
    p.square = p.tau * p.tau;
    p.k = std::exp((-p.square) * 0.5);
    p.r = larger(magnitude(bin.centre), magnitude(bin.span - bin.centre)) + rho;
    return p;
}

// L3 >= |K'''(t)| over |t - tau| <= r: the global maximum, or, when r |tau|
// <= 3, g (3 a + a^3) K(tau), a = |tau| + r, g = growth_over_reach(r |tau|)
// (kernel_bound.cpp, step 5a), whichever is smaller.
inline double third_derivative_bound(const BinPoint& p) noexcept {
    double bound = kernel_third_derivative_bound;
    const double reach_factor = growth_over_reach(p.r * p.distance);
    if (reach_factor < std::numeric_limits<double>::infinity()) {
        const double a = p.distance + p.r;
        const double local = reach_factor * ((3.0 * a + a * a * a) * p.k);
        if (local < bound) bound = local;
    }
    return bound;
}

// L5 >= |K^(5)(t)| over |t - tau| <= r: the global maximum, or, when r |tau|
// <= 1/2, 2 (a^5 + 10 a^3 + 15 a) K(tau), a = |tau| + r (kernel_bound.cpp,
// step 5), whichever is smaller.
inline double fifth_derivative_bound(const BinPoint& p) noexcept {
    double bound = kernel_fifth_derivative_bound;
    if (p.r * p.distance <= 0.5) {
        const double a = p.distance + p.r;
        const double a_square = a * a;
        const double local = 2.0 * (((a_square * a_square + 10.0 * a_square + 15.0) * a) * p.k);
        if (local < bound) bound = local;
    }
    return bound;
}

}  // namespace valdor
