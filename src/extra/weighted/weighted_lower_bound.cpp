#include "extra/weighted/weighted_lower_bound.hpp"

#include <cmath>

#include "base/arithmetic.hpp"
#include "base/sample.hpp"
#include "kernel/bin_expansion.hpp"
#include "kernel/kernel_constants.hpp"
#include "kernel/lower_window_bound.hpp"

namespace valdor {

namespace {

// A bin's mass in the weighted bound: its compensated weight, known within
// its doubt.
struct WeighedMasses {
    static constexpr bool weighted = true;
    double mass(const WeightedBin& bin) const noexcept { return bin.weight; }
    double mass_low(const WeightedBin& bin) const noexcept { return bin.weight_low(); }
    double mass_high(const WeightedBin& bin) const noexcept { return bin.weight_high; }
};

}  // namespace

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
// 5. A bin B of the window, and
// 6. the rounding of the bound: the window sum of lower_window_bound.hpp,
//    with the bin's weight for its mass, weight_low = fl(weight - 2
//    weight_doubt) below it and weight_high above it (proved there), and
//    the slope's doubt and the absolute margin of products in the
//    subnormals that weights bring.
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
    const double covered = lower_window_bound::covered_sum(bins, target, bandwidth, WeighedMasses{});
    if (!(covered > 0.0) || !is_finite(covered)) return 0.0;
    const double n = terms.count;
    const double bound = (normal_density_factor * covered) * (1.0 - 0x1p-38 - n * 0x1p-51) -
                         n * (terms.largest_weight + 1.0) * 0x1p-1070;
    return larger(0.0, bound);
}

}  // namespace valdor
