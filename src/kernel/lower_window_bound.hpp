#pragma once

// The window sum of the second-order lower bounds, shared by the unweighted
// lower bound (extra/modes/kernel_lower_bound.cpp) and the weighted one
// (extra/weighted/weighted_lower_bound.cpp), which mirror the upper bounds
// of kernel_bound.cpp and weighted_bound.cpp. Each file proves the terms,
// their sum, the positions and the window (its steps 1 to 4) and the last
// line (its step 7); the bin's bound and its rounding (steps 5 and 6) are
// proved here once, with what weights change. They differ only in what a
// bin's terms weigh, which a Weighing supplies:
//
//   static constexpr bool weighted;  // whether bins carry a doubt
//   double mass(const B&);           // the computed mass, count or weight
//   double mass_low(const B&);       // at most the exact mass
//   double mass_high(const B&);      // at least the exact mass
//
// (a count is exact: all three are the count).
//
// 5. A bin B of the window, masses w_j (1 for a count) summing to W
//    exactly, delta_j = o_j - centre_B, s = o_t - middle, |s| <= rho: the
//    identity of the upper bound,
//        sum w_j K(tau + delta_j - s) = W K(tau) - tau K(tau)(e - s W)
//                                       + 1/2 sum w_j K''(xi_j)(delta_j - s)^2,
//    bounded from below term by term:
//    - the level is mass_low K(tau) <= W K(tau) (for weights, see below);
//    - -tau K(tau) e >= -|tau| K(tau) residual: the drift;
//    - s sum_B W tau K(tau) >= -rho |sum_B W tau K(tau)| over the window;
//      with computed weights -rho (|sum weight tau K| + sum (weight_high -
//      weight_low) |tau| K), for weight_low <= W, weight <= weight_high
//      (the slope's doubt);
//    - the curvature: over |t - tau| <= r, K''(t) >= kappa = (tau^2 - 1)
//      K(tau) - r L3, L3 >= max|K'''| over the interval
//      (third_derivative_bound of bin_expansion.hpp, as kernel_bound.cpp
//      proves it in step 5a: the global maximum, or its local form when
//      r |tau| <= 3); the remainder is at least kappa / 2 times
//      max(0, scatter_low - 2 rho residual) when kappa >= 0 (a lower bound
//      on sum w_j (delta_j - s)^2 = Q - 2 s e + s^2 W), and kappa / 2 times
//      its upper bound scatter_high + 2 rho residual + mass_high rho^2 when
//      kappa < 0.
//    Weights: W >= weight_low = fl(weight - 2 weight_doubt), but for an
//    absolute 2^-1074 on tiny weights. The weight is the compensated sum of
//    the bin's m weights >= 0 (weighted_bound.cpp), within (2^-53 + g^2)(1 +
//    2^-20) weight of W, g = m 2^-52; the computed weight_doubt (three
//    roundings, the last maybe among the subnormals) is at least (2^-52 +
//    2 g^2)(1 - 2^-51) weight - 2^-1075; the subtraction rounds up by at
//    most 2^-53 weight (a subnormal difference is exact). Together
//    weight_low <= W - (2^-52 (1 - 2^-20) + 2 g^2) weight + 2^-1074: at
//    most W once weight >= 2^-1021, above it by 2^-1074 at most below that,
//    which the weighted absolute margin of 6 covers (the level is that times
//    k <= 1). weight_low >= 0: a bin holds at most N + 2 members (N the
//    terms the weighted density forms at most), so g < 2^-19.4 and
//    2 weight_doubt < weight.
// 6. Rounding of the bound. Every piece is a few products and sums of exact
//    inputs (tau, the bin's statistics, L3) and k, within 2^-42 of its
//    magnitude: mass_high k for the level (|mass_low| <= mass_high), the
//    drift, and the sum of the absolute values of the curvature's parts
//    times spread_high for the remainder; the slope's parts are within 2^-42
//    of mass_high k |tau| (and the doubt's of themselves). The window's sum
//    rounds by at most pieces 2^-53 of the sum of magnitudes: the bound
//    subtracts (2^-40 + pieces 2^-50) times that sum. With weights, products
//    in the subnormals err by up to 2^-1075 whatever the magnitude (fewer
//    than 30 roundings a piece, each error carried by factors below 2^12):
//    pieces 2^-1050 more.
//
// The result is the model less its rounding: the bound of 7 before its
// factor, to be taken as +0 when it is not above 0.

#include <cstddef>
#include <span>

#include "base/arithmetic.hpp"
#include "base/sample.hpp"
#include "kernel/bin_expansion.hpp"

namespace valdor::lower_window_bound {

template <typename BinType, typename Weighing>
double covered_sum(std::span<const BinType> bins, std::size_t target, double bandwidth,
                   const Weighing& weighing) noexcept {
    const BinType& t = bins[target];
    const double middle = t.span * 0.5;
    const double rho = larger(middle, t.span - middle);
    double model = 0.0;
    double magnitudes = 0.0;
    double slope = 0.0;
    double slope_magnitude = 0.0;
    double slope_doubt = 0.0;
    for (std::size_t b = t.window_begin; b < t.window_end; ++b) {
        const BinType& s = bins[b];
        const double mass_low = weighing.mass_low(s);
        const double mass_high = weighing.mass_high(s);
        const BinPoint point = bin_point(s, t, middle, rho, bandwidth);
        const double tau = point.tau;
        const double distance = point.distance;
        const double square = point.square;
        const double k = point.k;
        const double r = point.r;
        const double level = mass_low * k;
        const double drift = distance * k * s.residual;
        slope = slope + (weighing.mass(s) * k) * tau;
        slope_magnitude = slope_magnitude + (mass_high * k) * distance;
        if constexpr (Weighing::weighted) {
            slope_doubt = slope_doubt + ((mass_high - mass_low) * k) * distance;
        }

        const double third = third_derivative_bound(point);
        const double curvature = (square - 1.0) * k - r * third;
        // The unweighted bound has always rounded mass rho^2 in this order;
        // either order is one of the products of 6.
        const double reach_part = Weighing::weighted ? mass_high * (rho * rho) : mass_high * rho * rho;
        const double spread_high = s.scatter_high + 2.0 * rho * s.residual + reach_part;
        const double spread = curvature >= 0.0 ? larger(0.0, s.scatter_low - 2.0 * rho * s.residual) : spread_high;
        model = model + ((level - drift) + 0.5 * curvature * spread);
        magnitudes = magnitudes + ((mass_high * k) + drift + 0.5 * (((square + 1.0) * k + r * third) * spread_high));
    }
    const double pieces = as_double(t.window_end - t.window_begin);
    if constexpr (Weighing::weighted) {
        model = model - rho * (magnitude(slope) + slope_doubt);
        magnitudes = magnitudes + rho * (slope_magnitude + slope_doubt);
        return model - magnitudes * (0x1p-40 + pieces * 0x1p-50) - pieces * 0x1p-1050;
    } else {
        model = model - rho * magnitude(slope);
        magnitudes = magnitudes + rho * slope_magnitude;
        return model - magnitudes * (0x1p-40 + pieces * 0x1p-50);
    }
}

}  // namespace valdor::lower_window_bound
