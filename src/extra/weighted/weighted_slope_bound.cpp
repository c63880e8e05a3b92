#include "extra/weighted/weighted_slope_bound.hpp"

#include <cmath>
#include <limits>

#include "base/arithmetic.hpp"
#include "base/sample.hpp"
#include "extra/modes/slope_kernel.hpp"

namespace valdor {
namespace {

constexpr double reach = bound_reach;
using slope_kernel::tail_slope;
using slope_kernel::third_derivative_bound;

}  // namespace

// Why the bounds hold: the unweighted slope bounds (kernel_slope_bound.cpp),
// step by step, with each member's weight, in the notation of the weighted
// value bounds (weighted_bound.cpp: W, weight_low <= W <= weight_high, e, Q
// the bin's exact weight, offset sum and scatter), the hull in place of the
// target bin: offsets from hull_first over h, the hull spanning [0, span]
// with span = fl((hull_last - hull_first) / h) (1 + 2^-50), middle c_T =
// span / 2, rho = max(c_T, span - c_T); a point x of the hull sits at c_T +
// s, |s| <= rho.
//
// 1. Positions. As in the weighted value bounds (3), a member's exact
//    distance from x differs from the model tau + delta_j - s by at most
//    sigma = 2^-50 (|D| + 4) + 2^-1000, D its bin's offset from hull_first,
//    |D| <= span + 13 within the window; |g'| <= 1, so the window's sum
//    moves by at most its weight (below the sum of weight_high) times
//    sigma.
// 2. The tail. Bins outside the window are more than 12 bandwidths (less
//    rounding) from every point of the hull, so each of their members has
//    |d_j| > 11 and |g(d_j)| < tail_slope; their weights are below the
//    weight_high of every term.
// 3. A bin B of the window, by Taylor's theorem with the Lagrange remainder
//    about tau (the bin's centre less c_T):
//        sum_B w_j g(tau + delta_j - s) = W g(tau) + g'(tau)(e - s W)
//                                         + 1/2 sum w_j g''(xi_j)(delta_j - s)^2,
//    g' = (1 - t^2) K, g'' = (t^3 - 3 t) K, and over |t - tau| <= r
//    g''(tau) - 3 r <= g''(t) <= g''(tau) + 3 r.
//    - The level W g(tau) lies within (weight_high - weight_low) |g(tau)|
//      of weight g(tau) (weight_low as the weighted lower bound forms it:
//      weight_low <= W, weight <= weight_high; on weights below 2^-1021
//      weight_low may exceed W by 2^-1074, an absolute error among those
//      of the subnormals in 4).
//    - The drift |g'(tau)| residual bounds g'(tau) e.
//    - The part s W g'(tau) is summed over the window into s A, |s A| <=
//      rho (|sum weight g'(tau)| + sum (weight_high - weight_low)
//      |g'(tau)|).
//    - The remainder takes the curvature bound of the right sign times the
//      upper bound scatter_high + 2 rho residual + weight_high rho^2 or the
//      lower max(0, scatter_low - 2 rho residual) on sum w_j (delta_j -
//      s)^2 = Q - 2 s e + s^2 W (as the value bounds do).
// 4. Rounding of the bounds. k = exp(-tau^2 / 2) is within 2^-43.4 of
//    K(tau), relative, wherever it is normal (fl(tau * tau) rounds once and
//    tau^2 / 2 < 745 there, so the exponent errs by 745 2^-53 at most; exp
//    by less than a unit in the last place), 2^-1075 absolute among the
//    subnormals (the pieces 2^-1050 below); each piece is a few products
//    and sums of exact inputs and k: within 2^-42 of the magnitude it is
//    counted with
//    (weight_high |g| for the level, (1 + tau^2) k residual for the drift,
//    the sum of absolute values of the curvature's parts times the larger
//    scatter); the window's sum rounds by at most pieces 2^-53 of the sum
//    of magnitudes. The bounds move out by (2^-40 + pieces 2^-50) times it,
//    by pieces 2^-1050 for the products that fall among the subnormals (as
//    in the value bounds), and by the terms of 1 and 2 (with a factor 2 for
//    their own rounding).
// A weight or sum that overflows gives NaN or infinite bounds, which
// order nothing (the caller asks low > 0 or high < 0 of finite products).
SlopeBounds weighted_slope_bounds(std::span<const WeightedBin> bins, std::size_t near, double hull_first,
                                  double hull_last, double bandwidth, const WeightedTerms& terms) noexcept {
    const double infinity = std::numeric_limits<double>::infinity();
    std::size_t low = near;
    while (low > 0 && (hull_first - bins[low - 1].last) / bandwidth <= reach) --low;
    std::size_t high = near + 1;
    while (high < bins.size() && (bins[high].first - hull_last) / bandwidth <= reach) ++high;

    const double span = ((hull_last - hull_first) / bandwidth) * (1.0 + 0x1p-50);
    // A hull wider than the doubles reach (huge spreads, tiny bandwidths)
    // bounds nothing: the model's terms would be inf - inf.
    if (!(span <= std::numeric_limits<double>::max())) return {-infinity, infinity, infinity};
    const double middle = span * 0.5;
    const double rho = larger(middle, span - middle);
    double lower_model = 0.0;
    double upper_model = 0.0;
    double magnitudes = 0.0;
    double slope = 0.0;
    double slope_magnitude = 0.0;
    double slope_doubt = 0.0;
    double level_doubt = 0.0;
    double near_weight = 0.0;
    for (std::size_t b = low; b < high; ++b) {
        const WeightedBin& s = bins[b];
        const double weight_low = s.weight_low();
        const double doubt = s.weight_high - weight_low;
        const double tau = ((s.first - hull_first) / bandwidth + s.centre) - middle;
        const double distance = magnitude(tau);
        const double square = tau * tau;
        const double k = std::exp((-square) * 0.5);
        const double level = s.weight * (tau * k);
        level_doubt = level_doubt + doubt * (distance * k);
        const double first = (1.0 - square) * k;
        const double drift = magnitude(first) * s.residual;
        slope = slope + s.weight * first;
        slope_magnitude = slope_magnitude + s.weight_high * ((1.0 + square) * k);
        slope_doubt = slope_doubt + doubt * magnitude(first);

        const double r = larger(magnitude(s.centre), magnitude(s.span - s.centre)) + rho;
        const double second = (square * tau - 3.0 * tau) * k;
        const double lower_curvature = second - third_derivative_bound * r;
        const double upper_curvature = second + third_derivative_bound * r;
        const double spread_high = s.scatter_high + 2.0 * rho * s.residual + s.weight_high * (rho * rho);
        const double spread_low = larger(0.0, s.scatter_low - 2.0 * rho * s.residual);
        lower_model = lower_model +
                      ((level - drift) + 0.5 * lower_curvature * (lower_curvature >= 0.0 ? spread_low : spread_high));
        upper_model = upper_model +
                      ((level + drift) + 0.5 * upper_curvature * (upper_curvature >= 0.0 ? spread_high : spread_low));
        magnitudes = magnitudes + (s.weight_high * (distance * k) + (1.0 + square) * k * s.residual +
                                   0.5 * (((square + 3.0) * distance * k + third_derivative_bound * r) * spread_high));
        near_weight = near_weight + s.weight_high;
    }
    const double offset_part = rho * (magnitude(slope) + slope_doubt);
    lower_model = (lower_model - offset_part) - level_doubt;
    upper_model = (upper_model + offset_part) + level_doubt;
    magnitudes = magnitudes + rho * (slope_magnitude + slope_doubt) + level_doubt;
    const double pieces = as_double(high - low);
    const double margin = magnitudes * (0x1p-40 + pieces * 0x1p-50) + pieces * 0x1p-1050 +
                          near_weight * ((span + 17.0) * 0x1p-49 + 0x1p-999) + 2.0 * terms.weight_high * tail_slope;
    return {lower_model - margin, upper_model + margin, near_weight};
}

}  // namespace valdor
