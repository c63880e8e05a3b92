#include "extra/modes/kernel_slope_bound.hpp"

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

// Why the bounds hold. The notation is that of kernel_bound.cpp, with the
// hull in place of the target bin: offsets from hull_first over h, the hull
// spanning [0, span] with span = fl((hull_last - hull_first) / h) (1 +
// 2^-50), middle c_T = span / 2, rho = max(c_T, span - c_T); a point x of
// the hull sits at c_T + s, |s| <= rho.
//
// 1. Positions. As in kernel_bound.cpp (3), a member's exact distance from x
//    differs from the model tau + delta_j by at most sigma < 2^-46 within the
//    window (model distances below 14 bandwidths), and |g'| <= 1, so the sum
//    over the window moves by at most near 2^-46.
// 2. The tail. Bins outside the window are more than 12 bandwidths (less
//    rounding) from every point of the hull, so each of their members has
//    |d_j| > 11 and |g(d_j)| < tail_slope.
// 3. A bin B of the window, by Taylor's theorem with the Lagrange remainder
//    about tau (the bin's centre less c_T), exactly as for K:
//        sum_B g(tau + delta_j) = m g(tau) + g'(tau)(e - m s)
//                                 + 1/2 sum g''(xi_j) delta_j^2,
//    g' = (1 - t^2) K, g'' = (t^3 - 3 t) K, and over |t - tau| <= r
//    g''(tau) - 3 r <= g''(t) <= g''(tau) + 3 r. The drift |g'(tau)| residual
//    bounds g'(tau) e; the part m s g'(tau) is summed over the window into
//    s A, |s A| <= rho |A|; the remainder takes the curvature bound of the
//    right sign times the upper or lower bound on sum delta_j^2 (as the
//    value bounds do).
// 4. Rounding of the bounds. k = exp(-tau^2 / 2) is within 2^-44 of K(tau)
//    for |tau| < 14, and each piece is a few products and sums of exact
//    inputs and k: within 2^-42 of the magnitude it is counted with (|g| for
//    the level, (1 + tau^2) k residual for the drift, the sum of absolute
//    values of the curvature's parts times the larger scatter); the window's
//    sum rounds by at most pieces 2^-53 of the sum of magnitudes. The bounds
//    move out by (2^-40 + pieces 2^-50) times it, and by the terms of 1 and
//    2 (with a factor 2 for their own rounding).
SlopeBounds slope_bounds(std::span<const Bin> bins, std::size_t near, double hull_first, double hull_last,
                         double bandwidth, std::size_t finite_count) noexcept {
    std::size_t low = near;
    while (low > 0 && (hull_first - bins[low - 1].last) / bandwidth <= reach) --low;
    std::size_t high = near + 1;
    while (high < bins.size() && (bins[high].first - hull_last) / bandwidth <= reach) ++high;

    const double span = ((hull_last - hull_first) / bandwidth) * (1.0 + 0x1p-50);
    // A hull wider than the doubles reach (huge spreads, tiny bandwidths)
    // bounds nothing: the model's terms would be inf - inf.
    if (!(span <= std::numeric_limits<double>::max())) {
        const double infinity = std::numeric_limits<double>::infinity();
        return {-infinity, infinity, as_double(finite_count)};
    }
    const double middle = span * 0.5;
    const double rho = larger(middle, span - middle);
    double lower_model = 0.0;
    double upper_model = 0.0;
    double magnitudes = 0.0;
    double slope = 0.0;
    double slope_magnitude = 0.0;
    double members = 0.0;
    for (std::size_t b = low; b < high; ++b) {
        const Bin& s = bins[b];
        const double count = as_double(s.end - s.begin);
        const double tau = ((s.first - hull_first) / bandwidth + s.centre) - middle;
        const double distance = magnitude(tau);
        const double square = tau * tau;
        const double k = std::exp((-square) * 0.5);
        const double level = count * (tau * k);
        const double first = (1.0 - square) * k;
        const double drift = magnitude(first) * s.residual;
        slope = slope + count * first;
        slope_magnitude = slope_magnitude + count * ((1.0 + square) * k);

        const double r = larger(magnitude(s.centre), magnitude(s.span - s.centre)) + rho;
        const double second = (square * tau - 3.0 * tau) * k;
        const double lower_curvature = second - third_derivative_bound * r;
        const double upper_curvature = second + third_derivative_bound * r;
        const double spread_high = s.scatter_high + 2.0 * rho * s.residual + count * rho * rho;
        const double spread_low = larger(0.0, s.scatter_low - 2.0 * rho * s.residual);
        lower_model = lower_model +
                      ((level - drift) + 0.5 * lower_curvature * (lower_curvature >= 0.0 ? spread_low : spread_high));
        upper_model = upper_model +
                      ((level + drift) + 0.5 * upper_curvature * (upper_curvature >= 0.0 ? spread_high : spread_low));
        magnitudes = magnitudes + (magnitude(level) + (1.0 + square) * k * s.residual +
                                   0.5 * (((square + 3.0) * distance * k + third_derivative_bound * r) * spread_high));
        members = members + count;
    }
    lower_model = lower_model - rho * magnitude(slope);
    upper_model = upper_model + rho * magnitude(slope);
    magnitudes = magnitudes + rho * slope_magnitude;
    const double pieces = as_double(high - low);
    const double outside = as_double(finite_count) - members;
    const double margin = magnitudes * (0x1p-40 + pieces * 0x1p-50) + 2.0 * (members * 0x1p-46 + outside * tail_slope);
    return {lower_model - margin, upper_model + margin, members};
}

}  // namespace valdor
