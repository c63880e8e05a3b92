#include "extra/weighted/weighted_bound.hpp"

#include <limits>

#include "base/arithmetic.hpp"
#include "base/sample.hpp"
#include "kernel/kernel_bound.hpp"
#include "kernel/window_bound.hpp"

namespace valdor {

// The statistics are bounds in exact arithmetic on the computed offsets o_j
// (below 1: width <= 1/4) and the weights w_j, with m members, u = 2^-53.
//
// weight: the m weights >= 0 are summed by CompensatedSum (window_bound.hpp),
// whose result r is within 2^-53 |W| + g^2 sum |w_j| = (2^-53 + g^2) W of
// the exact sum W, g = m 2^-52 (the bound of Ogita, Rump and Oishi, step 6
// of kernel_bound.cpp; every w_j >= 0), so within (2^-53 + g^2)(1 + 2^-20) r.
// weight_doubt takes r (2^-52 + 2 g^2), which covers that and the few
// roundings of the doubt itself, and weight_high r + 2 weight_doubt, whose
// rounding (2^-53 of it) is below the second weight_doubt. (A sum of
// subnormal weights is exact; a subnormal doubt errs by 2^-1075 at most,
// left to the absolute terms of the bound.) Bounded to the count of members
// instead, as a plain sum would be, the doubt of a bin of a million members
// is some 2^-32 of its weight, far more than the rounding margin of the
// bound, and rules out less than the unweighted bound, whose counts are
// exact.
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
// skew: Z = sum w_j (o_j - centre)^3. The computed term fl(w_j fl(fl(d_j
// d_j) d_j)), d_j = fl(o_j - centre), is within a factor (1 +- u)^6 of
// w_j (o_j - centre)^3 (three for d_j's rounding cubed, one for each
// product), or within (w_j + 1) 2^-1074 of it where a product is
// subnormal (|d_j| < 1: 2^-1075 from each of the first two, carried by
// w_j, and one from the last); the signed sum of m of them is within
// (m - 1) u (1 + 2^-20) of the sum of their magnitudes, whose computed
// value a3 rounds down by a factor 1 - (m - 1) u at most: |Z - fl sum| <=
// (m + 8) 2^-52 a3 + m (w_max + 1) 2^-1070, which skew_error takes.
// fourth: sum w_j (o_j - centre)^4 >= 0 term by term; each computed term
// fl(w_j fl(fl(d_j d_j)^2)) is within a factor (1 +- u)^7, or (w_j + 1)
// 2^-1073, of its exact one, and the sum of m of them within (m - 1) u:
// fourth_low and fourth_high take the computed sum times 1 -+ (m + 10)
// 2^-52 and m (w_max + 1) 2^-1070 either way.
namespace {

// split_weighted_bins for one set of moments, fixed when compiled.
template <Expansion expansion>
bool split_with_moments(std::span<const WeightedMember> members, std::size_t begin, std::size_t end, double bandwidth,
                        double width, bool alive, ScratchBuffer<WeightedBin>& bins,
                        ScratchBuffer<BinMoments>* moments) noexcept {
    std::size_t i = begin;
    while (i < end) {
        const double first = members[i].value;
        window_bound::CompensatedSum weight_sum;
        double moment = 0.0;
        double largest = 0.0;
        double span = 0.0;
        bool candidates = false;
        std::size_t j = i;
        for (; j < end; ++j) {
            const double offset = (members[j].value - first) / bandwidth;
            if (!(offset <= width)) break;
            const double w = members[j].weight;
            weight_sum.add(w);
            moment = moment + w * offset;
            if (w > largest) largest = w;
            candidates = candidates || members[j].candidate();
            span = offset;
        }
        const double weight = weight_sum.value();
        // A bin of bounds alone has no weight: its statistics are zeros.
        const double centre = weight > 0.0 ? moment / weight : 0.0;
        double residual = 0.0;
        double absolute = 0.0;
        double scatter = 0.0;
        double skew = 0.0;
        double skew_absolute = 0.0;
        double fourth = 0.0;
        for (std::size_t k = i; k < j; ++k) {
            const double w = members[k].weight;
            const double d = (members[k].value - first) / bandwidth - centre;
            residual = residual + w * d;
            absolute = absolute + w * magnitude(d);
            const double square = d * d;
            scatter = scatter + w * square;
            if constexpr (expansion == Expansion::fourth_order) {
                const double cube = square * d;
                skew = skew + w * cube;
                skew_absolute = skew_absolute + w * magnitude(cube);
                fourth = fourth + w * (square * square);
            }
        }
        const double count = as_double(j - i);
        const double relative = (count + 4.0) * 0x1p-52;
        const double g = count * 0x1p-52;
        const double weight_doubt = weight * (0x1p-52 + 2.0 * (g * g));
        const double subnormal = count * (largest + 1.0) * 0x1p-1070;
        WeightedBin bin{};
        bin.begin = i;
        bin.end = j;
        bin.first = first;
        bin.last = members[j - 1].value;
        bin.span = span;
        bin.weight = weight;
        bin.weight_doubt = weight_doubt;
        bin.weight_high = weight + 2.0 * weight_doubt;
        bin.centre = centre;
        bin.residual = magnitude(residual) + relative * absolute + count * 0x1p-1070;
        bin.scatter_low = larger(0.0, scatter * (1.0 - relative) - subnormal);
        bin.scatter_high = scatter * (1.0 + relative) + subnormal;
        bin.candidates = candidates;
        bin.alive = alive && candidates;
        if (!bins.push(bin)) return false;
        if constexpr (expansion == Expansion::fourth_order) {
            const double fourth_relative = (count + 10.0) * 0x1p-52;
            BinMoments higher{};
            higher.skew = skew;
            higher.skew_error = ((count + 8.0) * 0x1p-52) * skew_absolute + subnormal;
            higher.fourth_low = larger(0.0, fourth * (1.0 - fourth_relative) - subnormal);
            higher.fourth_high = fourth * (1.0 + fourth_relative) + subnormal;
            if (!moments->push(higher)) return false;
        }
        i = j;
    }
    return true;
}

}  // namespace

bool split_weighted_bins(std::span<const WeightedMember> members, std::size_t begin, std::size_t end, double bandwidth,
                         double width, bool alive, ScratchBuffer<WeightedBin>& bins) noexcept {
    return split_with_moments<Expansion::second_order>(members, begin, end, bandwidth, width, alive, bins, nullptr);
}

bool split_weighted_bins(std::span<const WeightedMember> members, std::size_t begin, std::size_t end, double bandwidth,
                         double width, bool alive, ScratchBuffer<WeightedBin>& bins,
                         ScratchBuffer<BinMoments>& moments) noexcept {
    return split_with_moments<Expansion::fourth_order>(members, begin, end, bandwidth, width, alive, bins, &moments);
}

// What the bound covers: the unweighted bound of kernel_bound.cpp, whose
// window sum (window_bound.hpp) this one shares, with each bin weighed by
// its weights. Its steps, and what weights change in each. The density
// forms, over N <= 3 * 2^31 terms (values of positive weight, then their
// images in the lower bound, then in the upper, each pass in index order),
// S = sum of fl(w_j t_j), t_j = fl(fl(exp(a_j)) c), a_j = fl(-fl(u_j *
// u_j) * 0.5), u_j = fl(fl(p_j - x) / h), p_j a value or its computed
// image fl(fl(b + b) - v) (the member's own double), x the candidate (a
// value or a bound); d_j = (p_j - x) / h exactly, K(d) = exp(-d^2/2). The
// terms it skips cannot change the sum (weighted_density.cpp): they only
// leave additions out.
//
// 1. One term. As there, t_j <= c K(d_j)(1 + 2^-40) + 2^-1073; the weight
//    rounds once more: fl(w_j t_j) <= c w_j K(d_j)(1 + 2^-39) + w_j 2^-1073
//    + 2^-1075, so the absolute parts of all terms are at most N (w_max +
//    1) 2^-1073 (w_max the largest weight, WeightedTerms). A zero weight is
//    no term; a position that is not finite gives a term of +0.
// 2b. The rounding of the sum. Every term is >= +0 and so is every
//    partial sum, so an addition of a term t_k rounds up by at most t_k,
//    and by at most half a unit of the binade of the sum after it, which
//    is at most (1 + 2^-53)^N <= 1 + 2^-19.4 times the exact sum of the
//    terms added so far or skipped. In the density's order with a finite
//    bound (the values, then the images) no partial sum is known to be
//    smaller than the whole, so the margin is the one for `any` order of
//    kernel_bound.cpp: a bin B of the window charges min(m_B 2^(E - 53),
//    U_B), U_B = c' M_B the bound on its terms (M_B the second-order bound
//    of 5b with the bin's weight taken at weight_high, at least the exact
//    sum of its weights), m_B its members (at least its additions: a bound
//    is a member with no term), 2^E the binade of Y = (1 + 2^-19.4)(T +
//    sum U_B), T = c' weight_high tail_kernel + N (w_max + 1) 2^-1073 the
//    terms outside the window with every absolute part. Y is formed as the
//    sum of at most 2^33 non-negative terms times 1 + 2^-18 (partial_growth
//    below), which covers 2^-19.4 and that sum's own roundings down.
//    Without a finite bound, on values in ascending order, the terms are
//    those of the values of positive weight in index order, which is the
//    members' sorted order (equal values in index order, a run of equal
//    values never split between bins): every term added before one of bin
//    B is of a member in B or left of it, or outside the window, and the
//    `ascending` margin of kernel_bound.cpp holds as there, Y_B taking the
//    bins up to B. (Values of zero weight form no term. -inf can only lead
//    an ascending sample: with a positive weight it is the first candidate
//    and the search never starts; +inf ends it, with terms of +0 whose
//    additions are exact.)
// 3. Positions and 4. the window: as there (the offsets are formed as
//    there; the tail is the weight of every term, weight_high of
//    WeightedTerms, times tail_kernel, counting the window's again).
// 5 and 5a. A bin B of the window, weights w_j summing to W: the expansion
//    of kernel_bound.cpp holds for sum_B w_j K(tau + delta_j), as every
//    identity there is linear in the members' terms: the count m becomes W,
//    and e, Q and the sums of cubes and fourth powers become the weighted
//    sums that the bin's statistics bound. The coefficients are formed with
//    the computed weight; W is within its weight_doubt of it, and W enters
//    them linearly, as W K, -W K' s, W K''/2 s^2, -W K'''/6 s^3 and W
//    kappa/24 s^4 (W K, W tau K s and W curvature s^2 / 2 at the second
//    order), so doubt times the magnitudes of those at |s| = rho is added
//    to the bin's drift. (A bin of bounds alone has W = 0 and statistics of
//    zero: it adds nothing.)
// 6 and 6a. Rounding of the bound: as there, each piece within 2^-42 of its
//    magnitude, the mass doubt's being one more product of non-negative
//    inputs. Small weights can take a piece's products into the
//    subnormals, where a rounding errs by up to 2^-1075 whatever the
//    magnitude (k is never subnormal: |tau| < 14 in the window, k >
//    e^-98; the weights and the statistics they scale can be). A piece has
//    fewer than 40 roundings, and an error made in one is carried on by at
//    most a few constant factors and powers of |tau| and rho (the multiples
//    of 24, |tau| < 14, rho <= 1/8; below 2^16 together), and so is one in
//    each U_B; the bound adds pieces 2^-1049 more (2^-1054 for each piece
//    and each U_B, with room).
// 7. Together, as there: S <= c F (1 + 2^-39)(bound of 5 or 5a + tail) + T
//    + sum R_B + N (w_max + 1) 2^-1073 + the absolute errors of 2b and 6;
//    (1 + 2^-39)(1 + 2^-41) leaves more than 2^-41 of room under the last
//    line's 1 + 2^-38 for that line's roundings, and N (w_max + 1) 2^-1070
//    covers the absolute parts of 1 and the subnormal binade of 2b (N
//    2^-1075 four times over), as n 2^-1070 does there.
//
// Weights. A zero weight (or -0.0) is no member. Every weight is finite and
// the sum of every term's weight is finite (the search checks it), but huge
// weights can make a bin's products overflow: every signed piece is in
// magnitude at most its magnitude piece, formed by the same operations on
// the magnitudes of the same operands (rounding is monotone), so an
// overflow makes a magnitude +inf and the bound +inf or NaN; NaN is
// returned as +inf, which rules nothing out. Tiny weights, down to the
// subnormals, leave every step standing: their products round by at most
// 2^-1075 absolute, which the absolute terms carry, and the tail may
// underflow to +0, by at most 2^-1075 too. Bandwidths are in [2^-500,
// 2^500] only (the search's condition): offsets, distances and statistics
// are then as there.
namespace {

struct WeighedTerms {
    static constexpr bool weighted = true;
    // Y = (1 + 2^-19.4) times the sum, with room for its roundings (2b).
    static constexpr double partial_growth = 0x1p-18;
    const WeightedTerms& terms;

    double mass(const WeightedBin& bin) const noexcept { return bin.weight; }
    double mass_high(const WeightedBin& bin) const noexcept { return bin.weight_high; }
    double mass_doubt(const WeightedBin& bin) const noexcept { return bin.weight_doubt; }
    double tail_mass(std::span<const WeightedBin>, std::size_t, std::size_t) const noexcept {
        return terms.weight_high;
    }
    double absolute_terms() const noexcept { return terms.count * (terms.largest_weight + 1.0) * 0x1p-1073; }
    double absolute_margin(double pieces) const noexcept {
        return terms.count * (terms.largest_weight + 1.0) * 0x1p-1070 + pieces * 0x1p-1049;
    }
};

// NaN (an overflow) as +inf.
double usable(double bound) noexcept { return bound >= 0.0 ? bound : std::numeric_limits<double>::infinity(); }

}  // namespace

double weighted_bound_sum(std::span<WeightedBin> bins, std::size_t target, double bandwidth, const WeightedTerms& terms,
                          TermOrder order) noexcept {
    return usable(window_bound::expanded_bound_sum<Expansion::second_order>(bins, {}, target, bandwidth,
                                                                            WeighedTerms{terms}, order));
}

double weighted_bound_sum(std::span<WeightedBin> bins, std::span<const BinMoments> moments, std::size_t target,
                          double bandwidth, const WeightedTerms& terms, TermOrder order) noexcept {
    return usable(window_bound::expanded_bound_sum<Expansion::fourth_order>(bins, moments, target, bandwidth,
                                                                            WeighedTerms{terms}, order));
}

}  // namespace valdor
