#pragma once

// The window sum of the density bounds, shared by the unweighted bound
// (kernel_bound.cpp, whose proof it follows step by step) and the weighted
// one (extra/weighted/weighted_bound.cpp, which says what weights change).
// Both bound a kernel sum at every member of a target bin by expanding each
// bin of its window about the target and summing the expansions before
// bounding them; they differ only in what a bin's terms weigh (a count of
// members, or a sum of weights known within a doubt) and in the tail and
// absolute terms, which a Weighing supplies:
//
//   static constexpr bool weighted;       // whether bins carry a doubt
//   static constexpr double partial_growth;  // Y_B's factor over the running sum, less 1
//   double mass(const B&);                // the computed mass, count or weight
//   double mass_high(const B&);           // at least the exact mass (weighted only)
//   double mass_doubt(const B&);          // at least |exact - mass| (weighted only)
//   double tail_mass(bins, low, high);    // at least the mass outside the window
//   double absolute_terms();              // the absolute roundings of the terms (2b's T)
//   double absolute_margin(pieces);       // the absolute term of the last line (7)

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "base/arithmetic.hpp"
#include "base/sample.hpp"
#include "kernel/bin_expansion.hpp"
#include "kernel/kernel_bound.hpp"
#include "kernel/kernel_constants.hpp"

namespace valdor::window_bound {

// A sum that carries its rounding errors along: each addition is split
// exactly into its rounded sum and its error (the six operations of the
// error-free sum, exact in binary floating point with rounding to nearest,
// subnormals included, as long as nothing overflows), the errors are summed
// apart and added at the end. See step 6 of kernel_bound.cpp for the bound
// on its result.
class CompensatedSum {
public:
    void add(double x) noexcept {
        const double sum = sum_ + x;
        const double x_part = sum - sum_;
        const double error = (sum_ - (sum - x_part)) + (x - x_part);
        sum_ = sum;
        errors_ = errors_ + error;
    }
    double value() const noexcept { return sum_ + errors_; }

private:
    double sum_ = 0.0;
    double errors_ = 0.0;
};

inline double smaller(double a, double b) noexcept { return a < b ? a : b; }

// The factor 1 + 2^-36 on the terms of one bin (step 2b of
// kernel_bound.cpp), applied to the kernel's factor once.
inline constexpr double term_factor = normal_density_factor * (1.0 + 0x1p-36);

// Half a unit in the last place of the doubles of y's binade, 2^(E - 53) for
// 2^E <= y < 2^(E+1): the exponent bits of a finite y >= 0 with a zero
// significand, times 2^-53 (exact from E = -1021 up; see step 2b of
// kernel_bound.cpp for E = -1022). +0 for a subnormal y or a zero; +inf for
// an infinite or NaN y.
inline double half_unit_of_binade(double y) noexcept {
    const auto exponent_bits = std::bit_cast<std::uint64_t>(y) & 0x7ff0000000000000u;
    return std::bit_cast<double>(exponent_bits) * 0x1p-53;
}

// The bound on the kernel sum at every member of bins[target], to the
// expansion's order, as kernel_bound.cpp proves it; sets the target's
// window. With `moments` (one for each bin) for Expansion::fourth_order.
template <Expansion expansion, typename BinType, typename Weighing>
double expanded_bound_sum(std::span<BinType> bins, std::span<const BinMoments> moments, std::size_t target,
                          double bandwidth, const Weighing& weighing, TermOrder order) noexcept {
    constexpr double reach = bound_reach;
    BinType& t = bins[target];
    std::size_t low = target;
    while (low > 0 && (t.first - bins[low - 1].last) / bandwidth <= reach) --low;
    std::size_t high = target + 1;
    while (high < bins.size() && (bins[high].first - t.last) / bandwidth <= reach) ++high;
    t.window_begin = low;
    t.window_end = high;

    const double middle = t.span * 0.5;
    const double rho = larger(middle, t.span - middle);
    const double tail = weighing.tail_mass(std::span<const BinType>(bins), low, high) * tail_kernel;
    // The rounding margin (2b): the terms of the bins so far, bounded, and
    // the rounding charged so far.
    const double outside = term_factor * tail + weighing.absolute_terms();
    double terms_so_far = outside;
    double rounding = outside;
    CompensatedSum model;
    // The target's offset s enters as a polynomial (step 5): its
    // coefficients are summed over the window with the magnitudes of their
    // pieces (step 6), those of s and s^2 here for the second order, those
    // of s to s^4 in `polynomial` for the fourth.
    double linear = 0.0;
    double linear_magnitude = 0.0;
    double quadratic = 0.0;
    double quadratic_magnitude = 0.0;
    OffsetPolynomial polynomial;
    double magnitudes = 0.0;
    const double rho_square = rho * rho;
    const double rho_cube = rho_square * rho;
    const ReachPowers rho_powers{rho, rho_square, rho_cube};
    for (std::size_t b = low; b < high; ++b) {
        const BinType& s = bins[b];
        const double count = weighing.mass(s);
        const BinPoint point = bin_point(s, t, middle, rho, bandwidth);
        const double tau = point.tau;
        const double distance = point.distance;
        const double square = point.square;
        const double k = point.k;
        const double r = point.r;
        const double level = count * k;

        const double first_magnitude = distance * k;
        const double second_magnitude = (square + 1.0) * k;
        const double third_bound = third_derivative_bound(point);
        // The bound of 5b on |K''| over the bin's reach.
        const double curvature_magnitude = second_magnitude + r * third_bound;
        if constexpr (expansion == Expansion::fourth_order) {
            const BinMoments& higher = moments[b];
            const FourthOrderPoint d = fourth_order_point(point);
            const double second = d.second;
            const double third = d.third;
            const double third_magnitude = d.third_magnitude;
            const double kappa = d.fourth + d.reach_part;
            const double kappa_magnitude = d.kappa_magnitude;
            double drift = fourth_order_drift(d, s, higher, rho_powers);
            if constexpr (Weighing::weighted) {
                // What the exact mass could move in p0 .. p4, each at its
                // largest |s|.
                const double rho_fourth = rho_square * rho_square;
                drift = drift +
                        weighing.mass_doubt(s) *
                            ((((24.0 * k + 24.0 * (rho * first_magnitude)) + 12.0 * (rho_square * second_magnitude)) +
                              4.0 * (rho_cube * third_magnitude)) +
                             rho_fourth * kappa_magnitude);
            }
            const double scatter_chosen = second >= 0.0 ? s.scatter_high : s.scatter_low;
            const double fourth_chosen = kappa >= 0.0 ? higher.fourth_high : higher.fourth_low;
            const double level_24 = 24.0 * level;
            model.add(level_24 + 12.0 * (second * scatter_chosen) + 4.0 * (third * higher.skew) +
                      kappa * fourth_chosen + drift);
            magnitudes = magnitudes + (level_24 + 12.0 * (second_magnitude * s.scatter_high) +
                                       4.0 * (third_magnitude * magnitude(higher.skew)) +
                                       kappa_magnitude * higher.fourth_high + drift);
            polynomial.add(count, d, kappa, s.scatter_high, higher.skew);
        } else {
            // Step 5a.
            const double curvature = (square - 1.0) * k + r * third_bound;
            const double spread_high = s.scatter_high + 2.0 * rho * s.residual + count * rho_square;
            const double spread =
                curvature >= 0.0 ? s.scatter_high + 2.0 * rho * s.residual : s.scatter_low - 2.0 * rho * s.residual;
            double drift = first_magnitude * s.residual;
            if constexpr (Weighing::weighted) {
                // What the exact mass could move in the level, the slope
                // and the target's width.
                drift = drift + weighing.mass_doubt(s) *
                                    ((k + rho * first_magnitude) + 0.5 * (rho_square * curvature_magnitude));
            }
            model.add(level + drift + 0.5 * curvature * spread);
            linear = linear + level * tau;
            linear_magnitude = linear_magnitude + level * distance;
            quadratic = quadratic + curvature * count;
            quadratic_magnitude = quadratic_magnitude + curvature_magnitude * count;
            magnitudes = magnitudes + (level + drift + 0.5 * (curvature_magnitude * spread_high));
        }

        // The rounding margin (2b) takes the second-order bound of step 5b on
        // the bin's terms, at its largest mass.
        double bin_magnitude;
        if constexpr (Weighing::weighted) {
            const double count_high = weighing.mass_high(s);
            const double level_high = count_high * k;
            const double spread_high = s.scatter_high + 2.0 * rho * s.residual + count_high * rho_square;
            bin_magnitude = level_high + first_magnitude * s.residual + 0.5 * (curvature_magnitude * spread_high) +
                            rho * level_high * distance;
        } else {
            const double spread_high = s.scatter_high + 2.0 * rho * s.residual + count * rho_square;
            bin_magnitude = level + first_magnitude * s.residual + 0.5 * (curvature_magnitude * spread_high) +
                            rho * level * distance;
        }
        const double bin_terms = term_factor * bin_magnitude;
        terms_so_far = terms_so_far + bin_terms;
        if (order == TermOrder::ascending) {
            const double partial_sum = terms_so_far * (1.0 + Weighing::partial_growth);
            rounding = rounding + smaller(as_double(s.end - s.begin) * half_unit_of_binade(partial_sum), bin_terms);
        } else {
            bins[b].terms_bound = bin_terms;
        }
    }
    if (order == TermOrder::any) {
        // Every partial sum is at most the whole (2b, in any order).
        const double half_unit = half_unit_of_binade(terms_so_far * (1.0 + Weighing::partial_growth));
        for (std::size_t b = low; b < high; ++b) {
            const double count = as_double(bins[b].end - bins[b].begin);
            rounding = rounding + smaller(count * half_unit, bins[b].terms_bound);
        }
    }
    const double pieces = as_double(high - low);
    const double growth = 2.0 * (pieces * 0x1p-52);
    const double slack = 0x1p-40 + growth;
    if constexpr (expansion == Expansion::second_order) {
        // Step 6a: the slope is the coefficient of s, the target's width's
        // that of s^2 / 2.
        const double offset_part = 0.5 * rho_square * (larger(0.0, quadratic) + quadratic_magnitude * slack);
        const double covered = ((model.value() + rho * magnitude(linear)) + offset_part) +
                               magnitudes * (0x1p-40 + growth * growth) + rho * linear_magnitude * slack;
        return (normal_density_factor * (covered + tail)) * (1.0 + 0x1p-38) + rounding * (1.0 + 0x1p-16) +
               weighing.absolute_margin(pieces);
    }
    const double rho_fourth = rho_square * rho_square;
    const OffsetPolynomial& p = polynomial;
    const double offset_part = ((rho * (magnitude(p.linear) + p.linear_magnitude * slack) +
                                 rho_square * (larger(0.0, p.quadratic) + p.quadratic_magnitude * slack)) +
                                rho_cube * (magnitude(p.cubic) + p.cubic_magnitude * slack)) +
                               rho_fourth * (larger(0.0, p.quartic) + p.quartic_magnitude * slack);
    const double covered = ((model.value() + offset_part) + magnitudes * (0x1p-40 + growth * growth)) / 24.0;
    return (normal_density_factor * (covered + tail)) * (1.0 + 0x1p-38) + rounding * (1.0 + 0x1p-16) +
           weighing.absolute_margin(pieces);
}

}  // namespace valdor::window_bound
