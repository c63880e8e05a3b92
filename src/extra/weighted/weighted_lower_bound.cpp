#include "extra/weighted/weighted_lower_bound.hpp"

#include <cmath>

#include "base/arithmetic.hpp"
#include "base/sample.hpp"
#include "kernel/bin_expansion.hpp"
#include "kernel/kernel_constants.hpp"

namespace valdor {

// The mirror of the upper bound of weighted_bound.cpp, step by step, in its
// notation (N the terms the density forms at most, t_j = fl(fl(exp(a_j))
// c), d_j = (p_j - x) / h exactly, K(d) = exp(-d^2 / 2), x a member of the
// target, u = 2^-53), as kernel_lower_bound.cpp mirrors the unweighted one.
//
// 1. One term. As the unweighted lower bound shows, t_j >= c K(d_j)(1 -
//    2^-40) - 2^-1073 for a finite position (and t_j >= +0 always); the
//    weight rounds once more, by a factor 1 - u or 2^-1075 absolute among
//    the subnormals: fl(w_j t_j) >= c w_j K(d_j)(1 - 2^-40)(1 - u) - w_j
//    2^-1073 - 2^-1075. An infinite position has K(d_j) = 0 and its term
//    is +0 (no member: the bound takes nothing of it).
// 2. The sum. weighted_density leaves out only terms that cannot change
//    the sum (its skip proof), so S is the sum of every term in its order;
//    each partial sum of terms >= +0 rounds down by at most a factor 1 - u
//    (subnormal sums are exact): S >= (1 - N u) sum fl(w_j t_j).
// 3. Positions. As in the upper bound, within the window the exact d_j is
//    within sigma < 2^-45.9 of the model tau + delta_j - s, and
//    K(d + e) >= K(d) exp(-14 sigma - sigma^2 / 2) > K(d)(1 - 2^-41) for
//    |e| <= sigma.
// 4. The window. Members outside it contribute terms >= +0: left out.
// 5. A bin B of the window, weights w_j summing to W exactly, delta_j =
//    o_j - centre_B, s = o_t - middle, |s| <= rho: the identity of the
//    upper bound,
//        sum w_j K(tau + delta_j - s) = W K(tau) - tau K(tau)(e - s W)
//                                       + 1/2 sum w_j K''(xi_j)(delta_j - s)^2,
//    bounded from below term by term:
//    - W >= weight_low = fl(weight - 2 weight_doubt), but for an
//      absolute 2^-1074 on tiny weights. The weight is the compensated sum
//      of the bin's m weights >= 0 (weighted_bound.cpp), within (2^-53 +
//      g^2)(1 + 2^-20) weight of W, g = m 2^-52; the computed weight_doubt
//      (three roundings, the last maybe among the subnormals) is at least
//      (2^-52 + 2 g^2)(1 - 2^-51) weight - 2^-1075; the subtraction rounds
//      up by at most 2^-53 weight (a subnormal difference is exact).
//      Together weight_low <= W - (2^-52 (1 - 2^-20) + 2 g^2) weight +
//      2^-1074: at most W once weight >= 2^-1021, above it by 2^-1074 at
//      most below that, which the absolute margin of 6 covers (the level
//      is that times k <= 1). weight_low >= 0: a bin holds at most N + 2
//      members, so g < 2^-19.4 and 2 weight_doubt < weight. The level is
//      weight_low K(tau);
//    - -tau K(tau) e >= -|tau| K(tau) residual: the drift;
//    - s sum_B W tau K(tau) >= -rho |sum_B W tau K(tau)|, and with the
//      computed weights -rho (|sum weight tau K| + sum (weight_high -
//      weight_low) |tau| K), for weight_low <= W, weight <= weight_high;
//    - the curvature: over |t - tau| <= r, K''(t) >= kappa = (tau^2 - 1)
//      K(tau) - r L3, L3 >= max|K'''| over the interval (third_derivative_bound
//      of bin_expansion.hpp, as kernel_bound.cpp proves it in step 5a: the
//      global maximum, or its local form when r |tau| <= 3); the
//      remainder is at least kappa / 2 times max(0, scatter_low - 2 rho
//      residual) when kappa >= 0 (a lower bound on sum w_j (delta_j -
//      s)^2 = Q - 2 s e + s^2 W), and kappa / 2 times its upper bound
//      scatter_high + 2 rho residual + weight_high rho^2 when kappa < 0.
// 6. Rounding of the bound. Every piece is a few products and sums of
//    exact inputs (tau, the bin's statistics, L3) and k, within 2^-42 of its
//    magnitude: weight_high k for the level (|weight_low| <= weight_high),
//    the drift, and the sum of the absolute values of the curvature's parts
//    times spread_high for the remainder; the slope's parts are within
//    2^-42 of weight_high k |tau| (and the doubt's of themselves). The
//    window's sum rounds by at most pieces 2^-53 of the sum of magnitudes:
//    the bound subtracts (2^-40 + pieces 2^-50) times that sum. Products
//    in the subnormals err by up to 2^-1075 whatever the magnitude (fewer
//    than 30 roundings a piece, each error carried by factors below 2^12):
//    pieces 2^-1050 more.
// 7. Together: S >= (1 - N u)[c (1 - 2^-40)(1 - u)(1 - 2^-41) model -
//    N (w_max 2^-1073 + 2^-1075)] for a model >= 0. The last line applies
//    1 - 2^-38 - N 2^-51, which also covers its own few roundings (each u
//    relative: the margin left, above 2^-39 of c model, is far larger), and
//    subtracts N (w_max + 1) 2^-1070, four times the need, so that its own
//    rounding, even into the subnormals, is covered; a model <= 0 gives +0,
//    for S >= +0 always.
//
// A weight or sum that overflows makes the model NaN or infinite, and the
// bound is then +0, which rules nothing out. The caller compares fl(q *
// bound), q = fl(1 / fl(h W)) > 0, with the computed densities fl(q * S):
// rounding is monotone, so fl(q * bound) <= each member's density.
double weighted_lower_bound_sum(std::span<const WeightedBin> bins, std::size_t target, double bandwidth,
                                const WeightedTerms& terms) noexcept {
    const WeightedBin& t = bins[target];
    const double middle = t.span * 0.5;
    const double rho = larger(middle, t.span - middle);
    double model = 0.0;
    double magnitudes = 0.0;
    double slope = 0.0;
    double slope_magnitude = 0.0;
    double slope_doubt = 0.0;
    for (std::size_t b = t.window_begin; b < t.window_end; ++b) {
        const WeightedBin& s = bins[b];
        const double weight_low = s.weight - 2.0 * s.weight_doubt;
        const BinPoint point = bin_point(s, t, middle, rho, bandwidth);
        const double tau = point.tau;
        const double distance = point.distance;
        const double square = point.square;
        const double k = point.k;
        const double r = point.r;
        const double level = weight_low * k;
        const double drift = distance * k * s.residual;
        slope = slope + (s.weight * k) * tau;
        slope_magnitude = slope_magnitude + (s.weight_high * k) * distance;
        slope_doubt = slope_doubt + ((s.weight_high - weight_low) * k) * distance;

        const double third = third_derivative_bound(point);
        const double curvature = (square - 1.0) * k - r * third;
        const double spread_high = s.scatter_high + 2.0 * rho * s.residual + s.weight_high * (rho * rho);
        const double spread = curvature >= 0.0 ? larger(0.0, s.scatter_low - 2.0 * rho * s.residual) : spread_high;
        model = model + ((level - drift) + 0.5 * curvature * spread);
        magnitudes =
            magnitudes + ((s.weight_high * k) + drift + 0.5 * (((square + 1.0) * k + r * third) * spread_high));
    }
    model = model - rho * (magnitude(slope) + slope_doubt);
    magnitudes = magnitudes + rho * (slope_magnitude + slope_doubt);
    const double pieces = as_double(t.window_end - t.window_begin);
    const double covered = model - magnitudes * (0x1p-40 + pieces * 0x1p-50) - pieces * 0x1p-1050;
    if (!(covered > 0.0) || !is_finite(covered)) return 0.0;
    const double n = terms.count;
    const double bound = (normal_density_factor * covered) * (1.0 - 0x1p-38 - n * 0x1p-51) -
                         n * (terms.largest_weight + 1.0) * 0x1p-1070;
    return larger(0.0, bound);
}

}  // namespace valdor
