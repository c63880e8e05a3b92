#include "extra/weighted/weighted_density.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

#include "base/arithmetic.hpp"
#include "kernel/kernel_density.hpp"

namespace valdor {
namespace {

// Terms are judged a block at a time, against the sum as it stood when the
// block began (the sum never decreases, so a term that cannot change it
// then cannot later in the block).
constexpr std::size_t block_size = 64;

// 2^e for -1074 <= e <= 1023, exactly.
double power_of_two(int e) noexcept {
    if (e >= -1022) return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52);
    return std::bit_cast<double>(std::uint64_t{1} << (e + 1074));
}

// 2^-k for the least k with largest < 2^k: largest has the binary exponent
// e (2^e <= largest < 2^(e+1); e = -1022 for a subnormal one), k = e + 1.
double weight_scale(double largest) noexcept {
    const auto biased = static_cast<int>((std::bit_cast<std::uint64_t>(largest) >> 52) & 0x7ff);
    const int e = biased == 0 ? -1022 : biased - 1023;
    return power_of_two(-(e + 1));
}

// Why a weighted term may be skipped: an extension of kernel_density's
// term-skip proof (kernel_density.cpp), whose two bounds are used as they
// are, to terms fl(w * t) with 0 <= w <= largest < 2^k.
//
// Let s >= +0.0 be the running sum (it never decreases: every term is
// >= +0.0), 2^E <= s < 2^(E+1).
// - s < 2^-1000 (or s' below): the limit is the underflow exponent of
//   skip_exponent: only terms with exp(a) = +0 are skipped, and then
//   fl(w * +0) = +0 (w finite) and s + 0 = s.
// - s >= 2^-1000: s' = fl(s * 2^-k). If s' >= 2^-1000 it is exact (a
//   power-of-two scaling of a normal double into the normal range), with
//   exponent E' = E - k, and skip_exponent(s') is that proof's T for E'. For
//   a < T it shows t < 2^(E'-54). Then w t < 2^k 2^(E'-54) = 2^(E-54) and
//       fl(w t) <= w t (1 + 2^-53) + 2^-1075 < 2^(E-53),
//   half a unit in the last place of s (E >= -1000): s + fl(w t) = s. If s'
//   is below 2^-1000 or subnormal, skip_exponent gives the underflow
//   exponent (first case); if it overflows to +inf, or s is NaN, -inf:
//   nothing is skipped.
// - skip_distance(T, h) needs T low enough that a skipped u is not tiny
//   (there |u| > 4 follows from X = -2 T > 16). The sum of at most 3 * 2^31
//   terms (values and two images), each below 0.4 * 2^k (1 + 2^-50), is
//   below 2^(k+31), so E' <= 30 and T <= -25 ln 2 + 0.92 < -16.
// The limit only tightens as s grows (skip_exponent is non-decreasing in
// s, and so is s'), as a block's judgement needs.
double skip_limit(double sum, double scale, double bandwidth) noexcept {
    const double exponent = sum < 0x1p-1000 ? skip_exponent(0.0) : skip_exponent(sum * scale);
    return skip_distance(exponent, bandwidth);
}

}  // namespace

// On an ascending sample (no NaN; -0.0 and +0.0 compare equal) with a
// finite `at`, the differences d_j = fl(p_j - at) are monotone along a block:
// the positions are the values themselves (non-decreasing) or their images
// fl(fl(b + b) - v) with b + b finite (non-increasing), and subtraction
// rounds monotonically (an infinite value gives an infinite position and
// d, in order still). So every d of a block lies between those of its two
// ends, and fl(d * d), monotone in |d|, is at least that of the end nearer
// zero when both ends have one sign. The ends then settle a block:
// - both ends beyond the limit on one side of zero (d * d > limit, the
//   same strict test as each term's): every term of the block is beyond
//   it, and the term-by-term loop would form none of them;
// - the block's first end beyond the limit on the side the differences
//   move towards (positive for the values, negative for the images): every
//   later d, of this block and the next, is beyond it too; the sum does not
//   change while terms are passed over, so neither does the limit, and no
//   later term of this pass is formed: the pass is done.
// A zero weight is passed over by either loop. The result is the loop's.
double weighted_kernel_sum(Sample values, Weights weights, double largest, Positions positions, double at,
                           double bandwidth, double sum, bool ascending) noexcept {
    const double scale = weight_scale(largest);
    const std::size_t n = values.size();
    const bool by_ends =
        ascending && is_finite(at) && (!positions.mirrored || is_finite(positions.bound + positions.bound));
    const bool rising = !positions.mirrored;
    for (std::size_t start = 0; start < n; start += block_size) {
        const std::size_t end = n - start < block_size ? n : start + block_size;
        const double limit = skip_limit(sum, scale, bandwidth);
        if (by_ends) {
            const double first = positions(values[start]) - at;
            const double last = positions(values[end - 1]) - at;
            const bool first_beyond = first * first > limit;
            if (first_beyond && (rising ? first > 0.0 : first < 0.0)) break;
            const bool last_beyond = last * last > limit;
            if (first_beyond && last_beyond && ((first > 0.0 && last > 0.0) || (first < 0.0 && last < 0.0))) {
                continue;
            }
        }
        for (std::size_t j = start; j < end; ++j) {
            const double w = weights[j];
            if (!takes_part(w)) continue;
            const double d = positions(values[j]) - at;
            // A NaN difference is not above the limit: its term is formed.
            if (d * d > limit) continue;
            const double u = d / bandwidth;
            const double exponent = (-(u * u)) * 0.5;
            sum = sum + w * (std::exp(exponent) * normal_density_factor);
        }
    }
    return sum;
}

double weighted_density(Sample values, Weights weights, const WeightTotals& totals, Support support, double at,
                        double bandwidth, bool ascending) noexcept {
    double sum = weighted_kernel_sum(values, weights, totals.largest, Positions{}, at, bandwidth, 0.0, ascending);
    if (support.has_lower()) {
        sum = weighted_kernel_sum(values, weights, totals.largest, Positions{true, support.lower}, at, bandwidth, sum,
                                  ascending);
    }
    if (support.has_upper()) {
        sum = weighted_kernel_sum(values, weights, totals.largest, Positions{true, support.upper}, at, bandwidth, sum,
                                  ascending);
    }
    return (1.0 / (bandwidth * totals.total)) * sum;
}

}  // namespace valdor
