#include "extra/weighted/weighted_bound.hpp"

#include <cmath>
#include <limits>

#include "base/arithmetic.hpp"
#include "base/sample.hpp"
#include "extra/weighted/weighted_density.hpp"
#include "kernel/kernel_bound.hpp"
#include "kernel/kernel_constants.hpp"

namespace valdor {
namespace {

constexpr double reach = bound_reach;
static_assert(reach == 12.0, "the tail kernel below takes a reach of 12");

}  // namespace

// The statistics are bounds in exact arithmetic on the computed offsets o_j
// (below 1: width <= 1/4) and the weights w_j, with m members, u = 2^-53.
//
// weight: the computed sum of m weights >= 0 is within (m - 1) u (1 + 2^-20)
// of the exact one, relative; weight_high takes the computed sum times
// 1 + (m + 4) 2^-52, which covers that and its own rounding.
// residual: e = sum w_j (o_j - centre). Each computed term fl(w_j fl(o_j -
// centre)) is within 2.01 u of w_j (o_j - centre), relative, or 2^-1075
// absolute if the product is subnormal, and the sum of m of them within
// (m - 1) u (1.01) of the sum of their magnitudes, so with a the computed
// sum of fl(w_j |fl(o_j - centre)|):
//     |e| <= |fl sum| + (m + 4) 2^-52 a + m 2^-1070.
// scatter: Q = sum w_j (o_j - centre)^2; each computed term rounds by a
// factor (1 +- u)^3 and the difference by one more (relative 4.01 u), or,
// where fl(d * d) or the product is subnormal, by 2^-1075 times at most
// (w_j + 1); the sum rounds by (m - 1) u more. The scatters take the
// computed sum times 1 +- (m + 4) 2^-52 and m (w_max + 1) 2^-1070 either
// way (w_max the bin's largest weight).
bool split_weighted_bins(std::span<const WeightedMember> members, std::size_t begin, std::size_t end, double bandwidth,
                         double width, bool alive, ScratchBuffer<WeightedBin>& bins) noexcept {
    std::size_t i = begin;
    while (i < end) {
        const double first = members[i].value;
        double weight = 0.0;
        double moment = 0.0;
        double largest = 0.0;
        double span = 0.0;
        bool candidates = false;
        std::size_t j = i;
        for (; j < end; ++j) {
            const double offset = (members[j].value - first) / bandwidth;
            if (!(offset <= width)) break;
            const double w = members[j].weight;
            weight = weight + w;
            moment = moment + w * offset;
            if (w > largest) largest = w;
            candidates = candidates || members[j].candidate;
            span = offset;
        }
        // A bin of bounds alone has no weight: its statistics are zeros.
        const double centre = weight > 0.0 ? moment / weight : 0.0;
        double residual = 0.0;
        double absolute = 0.0;
        double scatter = 0.0;
        for (std::size_t k = i; k < j; ++k) {
            const double w = members[k].weight;
            const double d = (members[k].value - first) / bandwidth - centre;
            residual = residual + w * d;
            absolute = absolute + w * magnitude(d);
            scatter = scatter + w * (d * d);
        }
        const double count = as_double(j - i);
        const double relative = (count + 4.0) * 0x1p-52;
        const double subnormal = count * (largest + 1.0) * 0x1p-1070;
        WeightedBin bin{};
        bin.begin = i;
        bin.end = j;
        bin.first = first;
        bin.last = members[j - 1].value;
        bin.span = span;
        bin.weight = weight;
        bin.weight_high = weight * (1.0 + relative);
        bin.centre = centre;
        bin.residual = magnitude(residual) + relative * absolute + count * 0x1p-1070;
        bin.scatter_low = larger(0.0, scatter * (1.0 - relative) - subnormal);
        bin.scatter_high = scatter * (1.0 + relative) + subnormal;
        bin.candidates = candidates;
        bin.alive = alive && candidates;
        if (!bins.push(bin)) return false;
        i = j;
    }
    return true;
}

// What the bound covers: the weighted form of the unweighted search's bound
// (kernel_bound.cpp), step by step. The density forms, over N <= 3 * 2^31
// terms in its own order, S = sum of fl(w_j t_j), t_j = fl(fl(exp(a_j)) c),
// a_j = fl(-fl(u_j * u_j) * 0.5), u_j = fl(fl(p_j - x) / h), p_j a value or
// an image, x the candidate; d_j = (p_j - x) / h exactly, K(d) = exp(-d^2/2).
//
// 1. One term. As there, t_j <= c K(d_j)(1 + 2^-40) + 2^-1073; the weight
//    rounds once more: fl(w_j t_j) <= c w_j K(d_j)(1 + 2^-39) + w_j 2^-1073
//    + 2^-1075. Infinite positions are no members: their terms are +0.
// 2. The sum. Every term is >= +0: S <= (1 + N 2^-52) times their sum.
// 3. Positions. A member of bin B is modelled at D + o_j relative to the
//    target's first value, D = fl(fl(first_B - first_T) / h), and the
//    expansion point tau = fl(fl(D + centre_B) - middle) (middle the middle
//    of the target's offsets [0, span_T]) stands for D + centre_B - middle.
//    The exact d_j differs from tau + (o_j - centre_B) - (o_t - middle), o_t
//    the target member's offset, by at most sigma = 2^-50 (|D| + 4) +
//    2^-1000, and within the window (|D| <= 13, model distances below 14)
//    K(d + s) <= K(d) exp(14 sigma + sigma^2) < K(d)(1 + 2^-41) for |s| <=
//    sigma.
// 4. The window. Bins with a computed gap beyond 12 (gaps grow outward) have
//    every exact |d_j| > 11, K < e^-60.5: their terms are at most the
//    weight of every term, weight_high of WeightedTerms, times tail_kernel.
// 5. A bin B in the window, weights w_j summing to W (<= weight_high),
//    delta_j = o_j - centre_B, s = o_t - middle, |s| <= rho: by Taylor's
//    theorem with the Lagrange remainder,
//        sum w_j K(tau + delta_j - s) = W K(tau) - tau K(tau)(e - s W)
//                                       + 1/2 sum w_j K''(xi_j)(delta_j - s)^2
//    with |xi_j - tau| <= r = max(|centre|, |span - centre|) + rho:
//    - W K(tau) <= weight_high K(tau): the level;
//    - |tau| K(tau) |e| <= |tau| K(tau) residual: the drift;
//    - s sum_B W tau K(tau) <= rho |sum_B W tau K(tau)|, and with the
//      computed weights, rho (|sum weight tau K| + sum (weight_high -
//      weight) |tau| K), for |W - weight| <= weight_high - weight;
//    - the curvature: kappa >= K'' over |t - tau| <= r, (tau^2 - 1) K(tau)
//      + r max|K'''| (max|K'''| 1.3802 overall; when r |tau| <= 1/2 also
//      2 (3 a + a^3) K(tau), a = |tau| + r, as the unweighted bound shows).
//      sum w_j (delta_j - s)^2 = Q - 2 s e + s^2 W lies between
//      max(0, scatter_low - 2 rho residual) and scatter_high + 2 rho residual
//      + weight_high rho^2; kappa >= 0 takes the upper, kappa < 0 the lower.
// 6. Rounding of the bound: each piece is a few products of exact inputs
//    and k = fl(exp(fl(-fl(tau^2) 0.5))), within 2^-44 of K(tau) for
//    |tau| < 14; the bound adds (2^-40 + pieces 2^-50) times the sum of the
//    pieces' magnitudes, as the unweighted one does. Small weights can take
//    a piece's products into the subnormals, where a rounding errs by up to
//    2^-1075 whatever the magnitude: a piece has fewer than 30 roundings,
//    each error carried by factors below 2^12 (a^3 with a < 15), so the
//    bound adds pieces 2^-1050 more.
// 7. Together: S <= (1 + N 2^-52)[c (1 + 2^-39)(1 + 2^-41)(covered + tail)
//    + N (w_max + 1) 2^-1073], which the last line bounds with the factor
//    1 + 2^-38 + N 2^-51 and the term N (w_max + 1) 2^-1070 (four times the
//    need, so that its own rounding, even into the subnormals, is covered).
//
// A weight or sum that overflows makes the bound +inf or NaN; NaN is
// returned as +inf, which rules nothing out.
double weighted_bound_sum(std::span<WeightedBin> bins, std::size_t target, double bandwidth,
                          const WeightedTerms& terms) noexcept {
    WeightedBin& t = bins[target];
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
    double slope_doubt = 0.0;
    for (std::size_t b = low; b < high; ++b) {
        const WeightedBin& s = bins[b];
        const double tau = ((s.first - t.first) / bandwidth + s.centre) - middle;
        const double distance = magnitude(tau);
        const double square = tau * tau;
        const double k = std::exp((-square) * 0.5);
        const double level = s.weight_high * k;
        const double drift = distance * k * s.residual;
        slope = slope + (s.weight * k) * tau;
        slope_magnitude = slope_magnitude + level * distance;
        slope_doubt = slope_doubt + ((s.weight_high - s.weight) * k) * distance;

        const double r = larger(magnitude(s.centre), magnitude(s.span - s.centre)) + rho;
        double third = kernel_third_derivative_bound;
        if (r * distance <= 0.5) {
            const double a = distance + r;
            const double local = 2.0 * ((3.0 * a + a * a * a) * k);
            if (local < third) third = local;
        }
        const double curvature = (square - 1.0) * k + r * third;
        const double spread_high = s.scatter_high + 2.0 * rho * s.residual + s.weight_high * (rho * rho);
        const double spread = curvature >= 0.0 ? spread_high : larger(0.0, s.scatter_low - 2.0 * rho * s.residual);
        model = model + (level + drift + 0.5 * curvature * spread);
        magnitudes = magnitudes + (level + drift + 0.5 * (((square + 1.0) * k + r * third) * spread_high));
    }
    model = model + rho * (magnitude(slope) + slope_doubt);
    magnitudes = magnitudes + rho * (slope_magnitude + slope_doubt);
    const double pieces = as_double(high - low);
    const double covered = model + magnitudes * (0x1p-40 + pieces * 0x1p-50) + pieces * 0x1p-1050;
    const double tail = terms.weight_high * tail_kernel;
    const double n = terms.count;
    const double bound = (normal_density_factor * (covered + tail)) * (1.0 + 0x1p-38 + n * 0x1p-51) +
                         n * (terms.largest_weight + 1.0) * 0x1p-1070;
    return bound >= 0.0 ? bound : std::numeric_limits<double>::infinity();
}

}  // namespace valdor
