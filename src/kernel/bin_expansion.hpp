#pragma once

// A bin as the density bounds expand it about a target bin: the point of
// the expansion, the bin's reach about it, the kernel there, and the bounds
// on the kernel's third and fifth derivatives over that reach. The upper
// bounds (window_bound.hpp, for the unweighted and the weighted sums) and
// the lower bounds (lower_window_bound.hpp and
// extra/modes/kernel_lower_bound.cpp) take them alike;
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

// The fourth-order expansion at tau (kernel_bound.cpp, step 5): the
// kernel's derivatives there with the magnitudes of their polynomials
// (every sign made positive), and the parts of the bound kappa on the
// fourth derivative over the reach: its value at tau, the reach part r L5,
// which the upper bound adds and the lower bound subtracts, and the
// magnitude of either.
struct FourthOrderPoint {
    double first;
    double first_magnitude;
    double second;
    double second_magnitude;
    double third;
    double third_magnitude;
    double fourth;
    double reach_part;
    double kappa_magnitude;
};

inline FourthOrderPoint fourth_order_point(const BinPoint& p) noexcept {
    const double tau = p.tau;
    const double distance = p.distance;
    const double square = p.square;
    const double k = p.k;
    FourthOrderPoint d;
    d.first = -tau * k;
    d.first_magnitude = distance * k;
    d.second = (square - 1.0) * k;
    d.second_magnitude = (square + 1.0) * k;
    d.third = (3.0 * tau - tau * square) * k;
    d.third_magnitude = (3.0 * distance + distance * square) * k;
    d.reach_part = p.r * fifth_derivative_bound(p);
    d.fourth = ((square - 6.0) * square + 3.0) * k;
    d.kappa_magnitude = ((square + 6.0) * square + 3.0) * k + d.reach_part;
    return d;
}

// The powers of the target's reach rho that the fourth-order bounds take.
struct ReachPowers {
    double rho;
    double square;
    double cube;
};

// What the exact skew, scatter and residual of a bin could move in its
// fourth-order terms, bounded by their magnitudes and taken 24 times over,
// so that no division is made bin by bin (kernel_bound.cpp, step 6): the
// upper bound adds it, the lower bound subtracts it.
template <typename BinType>
double fourth_order_drift(const FourthOrderPoint& d, const BinType& bin, const BinMoments& higher,
                          const ReachPowers& powers) noexcept {
    const double rho = powers.rho;
    const double scatter_spread = bin.scatter_high - bin.scatter_low;
    return (24.0 * d.first_magnitude + 24.0 * (rho * d.second_magnitude) + 12.0 * (powers.square * d.third_magnitude) +
            4.0 * (powers.cube * d.kappa_magnitude)) *
               bin.residual +
           (4.0 * d.third_magnitude + 4.0 * (rho * d.kappa_magnitude)) * higher.skew_error +
           (12.0 * (rho * d.third_magnitude) + 6.0 * (powers.square * d.kappa_magnitude)) * scatter_spread;
}

// The coefficients of the target's offset s, s^2, s^3 and s^4 in the
// fourth-order bounds (kernel_bound.cpp, step 5), summed over a window 24
// times over, with the magnitudes of their pieces (step 6). A bin adds its
// mass, its expansion, the kappa its bound takes and its statistics.
struct OffsetPolynomial {
    double linear = 0.0;
    double linear_magnitude = 0.0;
    double quadratic = 0.0;
    double quadratic_magnitude = 0.0;
    double cubic = 0.0;
    double cubic_magnitude = 0.0;
    double quartic = 0.0;
    double quartic_magnitude = 0.0;

    void add(double mass, const FourthOrderPoint& d, double kappa, double scatter_high, double skew) noexcept {
        linear = linear + ((-24.0 * (mass * d.first) - 12.0 * (d.third * scatter_high)) - 4.0 * (kappa * skew));
        linear_magnitude =
            linear_magnitude + ((24.0 * (mass * d.first_magnitude) + 12.0 * (d.third_magnitude * scatter_high)) +
                                4.0 * (d.kappa_magnitude * magnitude(skew)));
        quadratic = quadratic + (12.0 * (mass * d.second) + 6.0 * (kappa * scatter_high));
        quadratic_magnitude =
            quadratic_magnitude + (12.0 * (mass * d.second_magnitude) + 6.0 * (d.kappa_magnitude * scatter_high));
        cubic = cubic + 4.0 * (mass * d.third);
        cubic_magnitude = cubic_magnitude + 4.0 * (mass * d.third_magnitude);
        quartic = quartic + mass * kappa;
        quartic_magnitude = quartic_magnitude + mass * d.kappa_magnitude;
    }
};

}  // namespace valdor
