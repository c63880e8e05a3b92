#include "kernel/kernel_bound.hpp"

#include <cmath>

#include "base/arithmetic.hpp"
#include "base/sample.hpp"

namespace valdor {
namespace {

// The factor of every term of the kernel sum (see kernel_density.cpp).
constexpr double normal_density_factor = 0.39894228037538715;

constexpr double reach = bound_reach;
static_assert(reach == 12.0, "the tail kernel and the proof below take a reach of 12");

// An upper bound on exp(-(reach - 1)^2 / 2) = e^-60.5 = 5.3110922e-27.
constexpr double tail_kernel = 5.3111e-27;

// max |K'''(t)| over all t, for K(t) = exp(-t^2 / 2): K''' = (3t - t^3) K,
// largest at t^2 = 3 - sqrt(6), where it is 1.3801190461...
constexpr double third_derivative_bound = 1.3802;

}  // namespace

// The statistics of a bin are bounds in exact arithmetic on the computed
// offsets o_j, which the bound below takes as the members' positions.
//
// residual: e = sum (o_j - centre). The computed differences d_j =
// fl(o_j - centre) are within 2^-53 |o_j - centre| of the exact ones, and
// the sum of m of them within (m - 1) 2^-53 sum |d_j| (recursive summation,
// first order; m <= 2^31 keeps the second order far below the factor 2
// below). So |e| <= |fl sum d_j| + (m + 1) 2^-53 a (1 + 2^-20), a the
// computed sum of |d_j|; residual takes (m + 4) 2^-52 a, which also covers
// the rounding of that product.
//
// scatter: Q = sum (o_j - centre)^2. Each computed square is within a
// factor (1 +- 2^-53)^3 of the exact one, or within 2^-1075 of it when it
// is subnormal, and the sum rounds by (m - 1) 2^-53 more; the scatters take
// the computed sum times 1 +- (m + 4) 2^-52 and m 2^-1070 either way.
bool split_into_bins(std::span<const Member> members, std::size_t begin, std::size_t end, double bandwidth,
                     double width, bool alive, ScratchBuffer<Bin>& bins) noexcept {
    std::size_t i = begin;
    while (i < end) {
        const double first = members[i].value;
        double total = 0.0;
        double span = 0.0;
        std::size_t j = i;
        for (; j < end; ++j) {
            const double offset = (members[j].value - first) / bandwidth;
            if (!(offset <= width)) break;
            total = total + offset;
            span = offset;
        }
        const double count = as_double(j - i);
        const double centre = total / count;
        double residual = 0.0;
        double absolute = 0.0;
        double scatter = 0.0;
        for (std::size_t k = i; k < j; ++k) {
            const double d = (members[k].value - first) / bandwidth - centre;
            residual = residual + d;
            absolute = absolute + magnitude(d);
            scatter = scatter + d * d;
        }
        const double relative = (count + 4.0) * 0x1p-52;
        const double subnormal = count * 0x1p-1070;
        Bin bin{};
        bin.begin = i;
        bin.end = j;
        bin.first = first;
        bin.last = members[j - 1].value;
        bin.span = span;
        bin.centre = centre;
        bin.residual = magnitude(residual) + relative * absolute;
        bin.scatter_low = larger(0.0, scatter * (1.0 - relative) - subnormal);
        bin.scatter_high = scatter * (1.0 + relative) + subnormal;
        bin.alive = alive;
        if (!bins.push(bin)) return false;
        i = j;
    }
    return true;
}

// What the bound covers.
//
// kernel_density forms S = sum over the sample, in index order from +0.0,
// of t_j = fl(fl(exp(a_j)) * c), a_j = fl(-fl(u_j * u_j) * 0.5), u_j =
// fl(fl(v_j - x) / h), c = 0.39894228037538715; x is the member's value.
// Let d_j = (v_j - x) / h exactly and K(d) = exp(-d^2 / 2).
//
// 1. One term. u_j is d_j times (1 +- 2^-53)^2, or within 2^-1075 of it
//    when subnormal; u_j^2 and the halving round once more, so
//    a_j <= -(d_j^2 / 2)(1 - 2^-50) + 2^-1075. For d_j^2 <= 1500 that makes
//    exp(a_j) <= K(d_j) e^(750 2^-50) < K(d_j)(1 + 2^-40.4); beyond,
//    a_j < -749 and exp gives at most its smallest subnormal. Granting exp an error below one unit in the
//    last place (as the term-skip proof does) and the product its rounding:
//        t_j <= c K(d_j)(1 + 2^-40) + 2^-1073.
//    A non-finite v_j has d_j infinite, exp(-inf) = +0 and t_j = +0.
// 2. The sum. Every t_j >= +0, so each partial sum rounds up by at most a
//    factor 1 + 2^-53, and S <= (1 + 2^-53)^(n-1) sum t_j <=
//    (1 + n 2^-52) sum t_j for n <= 2^31.
// 3. Positions. The bound works with the computed offsets: a member's
//    position relative to the target's first value is D + o_j, with
//    D = fl(fl(first_B - first_T) / h) and o_j its offset within its bin.
//    The exact d_j differs from that model by at most
//    sigma = 2^-51 (|D| + 4) + 2^-1000 (two roundings of D, one of each
//    offset, offsets below 1), and K(d + s) <= K(d) exp(|d| sigma + sigma^2)
//    for |s| <= sigma. Within the window |D| <= 13, model distances are
//    below 14, so the factor is below 1 + 2^-41.
// 4. The window. A bin outside it has a computed gap above 12 to the
//    target's members (first_T - last_B on the left, first_B - last_T on
//    the right, over h; gaps grow outward, so the scan stops at the first
//    one beyond), so every exact |d_j| > 12 (1 - 2^-51) > 11 and
//    K(d_j) < e^-60.5: the tail is (finite members outside) * tail_kernel.
// 5. A bin B inside the window. With tau = D + centre_B - c_T the
//    expansion point (c_T the middle of the target's offsets [0, span_T],
//    rho the largest distance of a target offset from c_T), a target
//    member at c_T + s (|s| <= rho) and delta_j = o_j - centre_B - s, by
//    Taylor's theorem with the remainder in Lagrange form
//        sum_B K(tau + delta_j) = m K(tau) - tau K(tau) (e - m s)
//                                 + 1/2 sum K''(xi_j) delta_j^2,
//    xi_j between tau and tau + delta_j, so |xi_j - tau| <= r =
//    max(|centre|, |span - centre|) + rho. Term by term:
//    - m K(tau): the level, exactly the binned density;
//    - -tau K(tau) e <= |tau| K(tau) residual: the drift, non-zero because
//      the computed centre is not the exact mean;
//    - m s tau K(tau): linear in s; summed over the window it is s A with
//      A = sum m tau K(tau), at most rho |A| over the whole target. Summing
//      before bounding is what keeps a target on a flat peak tight.
//    - the curvature: K'' = (t^2 - 1) K, and over |t - tau| <= r
//      K''(t) <= K''(tau) + r max|K'''|. max|K'''| is 1.3802 over all t;
//      when r |tau| <= 1/2 it is also at most (3 a + a^3) K(tau) e^(1/2)
//      with a = |tau| + r (|t| <= a and t^2 >= tau^2 - 2 |tau| r), which
//      decays with the distance and is taken as 2 (3 a + a^3) K(tau).
//      With kappa that upper bound of K'' on the interval, the remainder is
//      at most kappa/2 times sum delta_j^2 = Q - 2 s e + m s^2 when kappa >=
//      0 (bounded by scatter_high + 2 rho residual + m rho^2), and at most
//      kappa/2 times a lower bound of it when kappa < 0 (scatter_low - 2 rho
//      residual, or 0): the negative curvature about a peak is kept, the
//      part that a bin's width would otherwise cost.
// 6. Rounding of the bound itself. Each piece is a few products of exact
//    inputs (tau, the bin's statistics) and k = exp(fl(-fl(tau^2) 0.5)),
//    which is within (1 + tau^2) 2^-52 < 2^-44 of K(tau) for |tau| < 14:
//    every piece is within 2^-42 of its magnitude, and the window's sum of
//    `pieces` terms rounds by at most pieces 2^-53 of the sum of
//    magnitudes, where each magnitude counts |K''(tau)| as (tau^2 + 1) k and
//    the larger scatter. The bound adds (2^-40 + pieces 2^-50) times that
//    sum of magnitudes.
// 7. Together: S <= [c F (1 + 2^-40)(model + tail) + n 2^-1073](1 + n 2^-52)
//    with F < 1 + 2^-41 from 3. The last line applies 1 + 2^-38 + n 2^-51,
//    which also covers its own few roundings, and n 2^-1072.
//
// The bound is an upper bound for every member of the target; the search
// compares fl(q * bound) with a computed density, q = fl(1 / fl(h n)) > 0,
// and rounding is monotone, so fl(q * bound) >= every member's density.
//
// Inputs: the search calls this only for h in [2^-500, 2^500] on finite
// values. Differences of finite values may overflow to +-inf; a gap of
// +inf ends the scan (so no NaN is formed), and inside the window every
// distance is below 14 bandwidths. Offsets may be subnormal for a large
// h: their absolute error (2^-1075) is part of sigma in 3.
double bound_sum(std::span<Bin> bins, std::size_t target, double bandwidth, std::size_t finite_count,
                 std::size_t sample_count) noexcept {
    Bin& t = bins[target];
    std::size_t low = target;
    while (low > 0 && (t.first - bins[low - 1].last) / bandwidth <= reach) --low;
    std::size_t high = target + 1;
    while (high < bins.size() && (bins[high].first - t.last) / bandwidth <= reach) ++high;
    t.window_begin = low;
    t.window_end = high;

    const double middle = t.span * 0.5;
    const double rho = larger(middle, t.span - middle);
    double model = 0.0;
    double magnitudes = 0.0;
    double slope = 0.0;
    double slope_magnitude = 0.0;
    std::size_t near = 0;
    for (std::size_t b = low; b < high; ++b) {
        const Bin& s = bins[b];
        const double count = as_double(s.end - s.begin);
        const double tau = ((s.first - t.first) / bandwidth + s.centre) - middle;
        const double distance = magnitude(tau);
        const double square = tau * tau;
        const double k = std::exp((-square) * 0.5);
        const double level = count * k;
        const double drift = distance * k * s.residual;
        slope = slope + level * tau;
        slope_magnitude = slope_magnitude + level * distance;

        const double r = larger(magnitude(s.centre), magnitude(s.span - s.centre)) + rho;
        double third = third_derivative_bound;
        if (r * distance <= 0.5) {
            const double a = distance + r;
            const double local = 2.0 * ((3.0 * a + a * a * a) * k);
            if (local < third) third = local;
        }
        const double curvature = (square - 1.0) * k + r * third;
        const double spread_high = s.scatter_high + 2.0 * rho * s.residual + count * rho * rho;
        const double spread = curvature >= 0.0 ? spread_high : larger(0.0, s.scatter_low - 2.0 * rho * s.residual);
        model = model + (level + drift + 0.5 * curvature * spread);
        magnitudes = magnitudes + (level + drift + 0.5 * (((square + 1.0) * k + r * third) * spread_high));
        near += s.end - s.begin;
    }
    model = model + rho * magnitude(slope);
    magnitudes = magnitudes + rho * slope_magnitude;
    const double pieces = as_double(high - low);
    const double covered = model + magnitudes * (0x1p-40 + pieces * 0x1p-50);
    const double tail = as_double(finite_count - near) * tail_kernel;
    const double n = as_double(sample_count);
    return (normal_density_factor * (covered + tail)) * (1.0 + 0x1p-38 + n * 0x1p-51) + n * 0x1p-1072;
}

}  // namespace valdor
