#include "extra/modes/kernel_lower_bound.hpp"

#include <cmath>

#include "base/arithmetic.hpp"
#include "base/sample.hpp"
#include "kernel/bin_expansion.hpp"
#include "kernel/kernel_constants.hpp"
#include "kernel/lower_window_bound.hpp"

namespace valdor {

namespace {

// A bin's mass in the unweighted bound: its count, exact.
struct CountedMasses {
    static constexpr bool weighted = false;
    double mass(const Bin& bin) const noexcept { return as_double(bin.end - bin.begin); }
    double mass_low(const Bin& bin) const noexcept { return mass(bin); }
    double mass_high(const Bin& bin) const noexcept { return mass(bin); }
};

}  // namespace

// The mirror of the upper bound of kernel_bound.cpp, step by step, in its
// notation (t_j the terms, d_j = (v_j - x) / h exactly, K(d) = exp(-d^2/2),
// c the factor, x a member of the target).
//
// 1. One term. a_j >= -(d_j^2 / 2)(1 + 2^-50) - 2^-1075 (u_j is d_j times
//    (1 +- 2^-53)^2 or within 2^-1075 of it, and u_j^2 rounds once more).
//    For d_j^2 <= 1500, exp(a_j) >= K(d_j) e^(-750 2^-50 - 2^-1075) >
//    K(d_j)(1 - 2^-40.4); exp's error (below one unit in the last place:
//    relative 2^-52, or 2^-1074 absolute among subnormals) and the product's
//    rounding leave t_j >= c K(d_j)(1 - 2^-40) - 2^-1073. For d_j^2 > 1500
//    the right side is negative (K < e^-750 < 2^-1082), and t_j >= +0.
//    A non-finite v_j has t_j = +0 and K(d_j) = 0.
// 2. The sum. kernel_density leaves out only terms that cannot change the
//    sum (its skip proof), so S is the sum of every term in index order;
//    each partial sum of terms >= +0 rounds down by at most a factor
//    1 - 2^-53 (subnormal sums are exact), so S >= (1 - n 2^-53) sum t_j.
// 3. Positions. Within the window model distances are below 14 bandwidths
//    and the exact ones within sigma of them, so
//    K(d + s) >= K(d) exp(-|d| sigma - sigma^2 / 2) > K(d)(1 - 2^-41).
// 4. The window. Members outside it contribute terms >= +0: left out.
// 5. A bin B of the window, and
// 6. the rounding of the bound: the window sum of lower_window_bound.hpp,
//    with counts for masses (exact, so no doubt).
// 7. Together: S >= c (1 - 2^-40)(1 - 2^-41)(1 - n 2^-53) model - n 2^-1073
//    for a model >= 0. The last line applies 1 - 2^-38 - n 2^-51, which
//    also covers its own few roundings (each 2^-53 relative: the margin
//    left, above 2^-39 of c model, is far larger), and n 2^-1072; a model
//    <= 0 gives +0, for S >= +0 always.
//
// The caller compares fl(q * bound), q = fl(1 / fl(h n)) > 0, with computed
// densities fl(q * S): rounding is monotone, so fl(q * bound) <= each
// member's density.
double lower_bound_sum(std::span<const Bin> bins, std::size_t target, double bandwidth,
                       std::size_t sample_count) noexcept {
    const double covered = lower_window_bound::covered_sum(bins, target, bandwidth, CountedMasses{});
    if (!(covered > 0.0)) return 0.0;
    const double n = as_double(sample_count);
    const double bound = (normal_density_factor * covered) * (1.0 - 0x1p-38 - n * 0x1p-51) - n * 0x1p-1072;
    return larger(0.0, bound);
}

// The fourth-order form: the mirror of step 5 of kernel_bound.cpp, in its
// notation (p0 .. p4 the coefficients of the target's offset s, e, Q, Z
// and W the exact sums of a bin's offsets from its centre and of their
// squares, cubes and fourth powers), in place of 5 above; 1 to 4 and 7
// stand as they are.
// - The remainder. Over |t - tau| <= r, K''''(t) >= kappa = K''''(tau) -
//   r L5 (L5 as there: the bound on |K^(5)| over all t, or its local form
//   when r |tau| <= 1/2), and every delta_j^4 >= 0, so the remainder
//   1/24 sum K''''(xi_j) delta_j^4 is at least kappa/24 sum delta_j^4,
//   whatever the sign of kappa. The identities for the sums of the
//   delta_j's powers are exact, so the bin's sum is at least p0 + p1 s +
//   .. + p4 s^4 with this kappa in the coefficients as there.
// - The bin's statistics. In p0, Q is taken as scatter_low where K'' >= 0
//   and scatter_high where not, W as fourth_low where kappa >= 0 and
//   fourth_high where not, Z as skew: each choice is at most the exact
//   term, but for skew's error; in p1 and p2 Q is taken as scatter_high and
//   e as 0. What the exact e, Z and Q could move is the drift of
//   kernel_bound.cpp, the same magnitudes, here subtracted.
// - The offset. Summed over the window, for every |s| <= rho the sum is
//   at least P0 - rho |P1| + rho^2 min(P2, 0) - rho^3 |P3| + rho^4 min(P4,
//   0).
// - Rounding. Every piece is the expression of kernel_bound.cpp with the
//   signs of some terms turned (kappa's reach part, the drift), so within
//   2^-42 of the same magnitude (step 6 there, whose remarks on the signs
//   of the computed K'' and kappa hold for this kappa too); P0 and each Pi
//   are summed plainly over `pieces` pieces, within pieces 2^-53 of the
//   sums of their magnitudes (at most twice the summed ones): the bound
//   subtracts (2^-40 + pieces 2^-50) times the magnitudes of P0 and rho^i
//   times those of Pi. Every piece is formed 24 times over and the sum
//   divided by 24 once, a rounding that the factor of step 7 covers.
double lower_bound_sum(std::span<const Bin> bins, std::span<const BinMoments> moments, std::size_t target,
                       double bandwidth, std::size_t sample_count) noexcept {
    const Bin& t = bins[target];
    const double middle = t.span * 0.5;
    const double rho = larger(middle, t.span - middle);
    const double rho_square = rho * rho;
    const double rho_cube = rho_square * rho;
    const ReachPowers rho_powers{rho, rho_square, rho_cube};
    double model = 0.0;
    double magnitudes = 0.0;
    OffsetPolynomial polynomial;
    for (std::size_t b = t.window_begin; b < t.window_end; ++b) {
        const Bin& s = bins[b];
        const BinMoments& higher = moments[b];
        const double count = as_double(s.end - s.begin);
        const BinPoint point = bin_point(s, t, middle, rho, bandwidth);
        const double level = count * point.k;
        const FourthOrderPoint d = fourth_order_point(point);
        const double kappa = d.fourth - d.reach_part;
        const double drift = fourth_order_drift(d, s, higher, rho_powers);
        const double scatter_chosen = d.second >= 0.0 ? s.scatter_low : s.scatter_high;
        const double fourth_chosen = kappa >= 0.0 ? higher.fourth_low : higher.fourth_high;
        const double level_24 = 24.0 * level;
        model =
            model +
            ((level_24 + 12.0 * (d.second * scatter_chosen) + 4.0 * (d.third * higher.skew) + kappa * fourth_chosen) -
             drift);
        magnitudes = magnitudes + (level_24 + 12.0 * (d.second_magnitude * s.scatter_high) +
                                   4.0 * (d.third_magnitude * magnitude(higher.skew)) +
                                   d.kappa_magnitude * higher.fourth_high + drift);
        polynomial.add(count, d, kappa, s.scatter_high, higher.skew);
    }
    const double pieces = as_double(t.window_end - t.window_begin);
    const double slack = 0x1p-40 + pieces * 0x1p-50;
    const double rho_fourth = rho_square * rho_square;
    const OffsetPolynomial& p = polynomial;
    const double offset_part = ((rho * (magnitude(p.linear) + p.linear_magnitude * slack) +
                                 rho_square * (larger(0.0, -p.quadratic) + p.quadratic_magnitude * slack)) +
                                rho_cube * (magnitude(p.cubic) + p.cubic_magnitude * slack)) +
                               rho_fourth * (larger(0.0, -p.quartic) + p.quartic_magnitude * slack);
    const double covered = ((model - offset_part) - magnitudes * slack) / 24.0;
    if (!(covered > 0.0)) return 0.0;
    const double n = as_double(sample_count);
    const double bound = (normal_density_factor * covered) * (1.0 - 0x1p-38 - n * 0x1p-51) - n * 0x1p-1072;
    return larger(0.0, bound);
}

}  // namespace valdor
