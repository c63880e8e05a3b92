#include "kernel/kernel_density.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/arithmetic.hpp"
#include "kernel/kernel_constants.hpp"

namespace valdor {
namespace {

// -ln(normal_density_factor), to 17 digits. Only exp, pow, floor and ceil may
// be called, so it is a constant; the margins below dwarf any error in it.
constexpr double minus_log_factor = 0.91893853326995922;
constexpr double ln_2 = 0.69314718055994531;

// Below this exponent exp gives +0. The true value e^-750 is below 2^-1082,
// far under half the smallest subnormal (2^-1075, reached at -745.133):
// correctly rounded it is +0, and so it is from every exp we know.
constexpr double underflow_exponent = -750.0;

// Terms are judged a block at a time, against the sum as it stood when the
// block began: the sum never decreases (every term is >= +0.0), so a term
// that cannot change it then cannot change it later in the block either.
// The judgement of a block is one 64-bit mask, a bit per term; the exp calls
// of the kept terms then follow without a branch per skipped term.
constexpr std::size_t block_size = 64;

}  // namespace

// Why a term may be skipped.
//
// The term is t = fl(fl(exp(a)) * c), c = normal_density_factor, a <= 0, so
// t >= +0.0, and the running sum s never becomes -0.0 or decreases. Adding
// t >= 0 leaves s unchanged when t is below half a unit in the last place of
// s: with 2^E <= s < 2^(E+1), ulp(s) = 2^(E-52), and s + t < s + 2^(E-53)
// rounds to s (the next double up is a whole ulp away).
//
// For s >= 2^-1000, let T = (E - 55) ln 2 - ln c. For a < T, e^a c <
// 2^(E-55). Granting exp an error below one unit in the last place
// (relative 2^-52 for a normal result, 2^-1074 absolute in the subnormal
// range), and the product its rounding:
//     t <= e^a c (1 + 2^-52)(1 + 2^-53) + 2^-1074 c + 2^-1075
//       <  2^(E-55) (1 + 2^-51) + 2^-1073 < 2^(E-54),
// half of the half ulp required, since E >= -1000. That factor 2 also
// covers the rounding of T itself (a few units in 10^-16 of |T| < 800).
//
// For s < 2^-1000 (+0.0 at the start) only terms that exp takes to +0 are
// skipped: a < -750, see underflow_exponent. t = +0 then, and s + 0 = s.
//
// A NaN sum is left to the additions: nothing is skipped.
double skip_exponent(double sum) noexcept {
    const auto bits = std::bit_cast<std::uint64_t>(sum) & ~(std::uint64_t{1} << 63);
    const auto biased = static_cast<int>(bits >> 52);
    if (biased == 0x7ff) return -std::numeric_limits<double>::infinity();
    if (biased < 1023 - 1000) return underflow_exponent;
    const int exponent = biased - 1023;
    return static_cast<double>(exponent - 55) * ln_2 + minus_log_factor;
}

// Why the exponent need not be formed for a skipped term.
//
// The exponent is a = fl(-fl(u * u) * 0.5) with u = fl(d / h). Let T < -17
// be the limit (every limit above is: a sum of at most 2^31 terms below 0.4
// each stays below 2^30, so E <= 29), X = -2 T, and for a proved bandwidth
// (2^-500 <= |h| <= 2^500, so that h * h is normal) take
// L = fl(fl(h * h) * fl(X (1 + 2^-40))).
// If fl(d * d) > L (d * d may be +inf), then, each product and quotient
// rounding by at most a factor 1 +- 2^-53 (or overflowing, which only makes
// it larger):
//     d^2 >= fl(d * d) / (1 + 2^-53) > h^2 X (1 + 2^-40)(1 - 2^-53)^4,
//     (d / h)^2 > X (1 + 2^-41), |u| > 4 (no underflow), and
//     fl(u * u) >= u^2 (1 - 2^-53) > (d / h)^2 (1 - 2^-53)^3 > X,
// so a < -X / 2 = T (the halving is exact). The test costs a product and a
// comparison; the quotient is formed only for the terms that are kept.
static_assert(smallest_proved_bandwidth * smallest_proved_bandwidth >= std::numeric_limits<double>::min() &&
                  largest_proved_bandwidth * largest_proved_bandwidth <= std::numeric_limits<double>::max(),
              "the proof takes h * h to be a normal double");

double skip_distance(double exponent_limit, double bandwidth) noexcept {
    const double size = magnitude(bandwidth);
    if (!is_proved_bandwidth(size)) return std::numeric_limits<double>::infinity();
    const double spread = -2.0 * exponent_limit;
    return (bandwidth * bandwidth) * (spread * (1.0 + 0x1p-40));
}

namespace {

// Bit j of the result is set when term j of the block must be formed: its
// squared difference is not above `limit` (a NaN one is not above either).
// SSE2 is part of x86-64, so this needs no question to the processor. (An
// AVX2 variant halves the cost of this pass, but on the processors tried
// the 256-bit instructions slow the exp calls that follow them by more.)
std::uint64_t kept_terms(const double* block, std::size_t length, double at, double limit) noexcept {
    std::uint64_t kept = 0;
    std::size_t j = 0;
#if defined(__SSE2__)
    const __m128d centre = _mm_set1_pd(at);
    const __m128d bound = _mm_set1_pd(limit);
    for (; j + 8 <= length; j += 8) {
        const __m128d d0 = _mm_sub_pd(_mm_loadu_pd(block + j), centre);
        const __m128d d1 = _mm_sub_pd(_mm_loadu_pd(block + j + 2), centre);
        const __m128d d2 = _mm_sub_pd(_mm_loadu_pd(block + j + 4), centre);
        const __m128d d3 = _mm_sub_pd(_mm_loadu_pd(block + j + 6), centre);
        const auto bits = static_cast<unsigned>(_mm_movemask_pd(_mm_cmpngt_pd(_mm_mul_pd(d0, d0), bound))) |
                          static_cast<unsigned>(_mm_movemask_pd(_mm_cmpngt_pd(_mm_mul_pd(d1, d1), bound))) << 2 |
                          static_cast<unsigned>(_mm_movemask_pd(_mm_cmpngt_pd(_mm_mul_pd(d2, d2), bound))) << 4 |
                          static_cast<unsigned>(_mm_movemask_pd(_mm_cmpngt_pd(_mm_mul_pd(d3, d3), bound))) << 6;
        kept |= static_cast<std::uint64_t>(bits) << j;
    }
#endif
    for (; j < length; ++j) {
        kept |= static_cast<std::uint64_t>(!(squared_distance(block[j], at) > limit)) << j;
    }
    return kept;
}

}  // namespace

// On an ascending sample the differences d = v - values[centre] do not
// decrease along a block (the subtraction rounds monotonically), and with a
// finite centre none is NaN, so d * d falls and then rises: it is largest
// at an end of the block, and the terms that stay are one run. The two ends
// then settle most blocks:
// - both ends within the limit: every term stays;
// - the last end negative and beyond it: every d <= that one < 0, none stays;
// - the first end positive and beyond it: every d from here on is at least
//   that one, and the limit only shrinks as the sum grows, so no term of
//   this block or of any later one can change the sum: the sum is final.
// A block that straddles the limit gets its mask.
double kernel_density(Sample sample, double bandwidth, std::size_t centre, bool ascending) noexcept {
    const double at = sample[centre];
    const double* v = sample.data();
    const std::size_t n = sample.size();
    const bool by_ends = ascending && is_finite(at);
    double sum = 0.0;
    for (std::size_t start = 0; start < n; start += block_size) {
        const std::size_t length = n - start < block_size ? n - start : block_size;
        const double* block = v + start;
        const double limit = skip_distance(skip_exponent(sum), bandwidth);
        std::uint64_t kept;
        if (by_ends) {
            const double first = block[0] - at;
            const double last = block[length - 1] - at;
            const bool first_beyond = first * first > limit;
            const bool last_beyond = last * last > limit;
            if (first_beyond && first > 0.0) break;
            if (!first_beyond && !last_beyond) {
                kept = length == block_size ? ~std::uint64_t{0} : (std::uint64_t{1} << length) - 1;
            } else if (last_beyond && last < 0.0) {
                kept = 0;
            } else {
                kept = kept_terms(block, length, at, limit);
            }
        } else {
            kept = kept_terms(block, length, at, limit);
        }
        // The kept terms enter the sum in ascending index order, each the
        // moment it is formed, by the operations of the plain loop.
        while (kept != 0) {
            const double term = kernel_term(block[std::countr_zero(kept)], at, bandwidth);
            kept &= kept - 1;
            sum = sum + term;
        }
    }
    // 1 / (h n) times the sum, not the sum divided by h n: the two round
    // differently.
    return (1.0 / (bandwidth * as_double(n))) * sum;
}

// Why kernel_density_floor is never above kernel_density.
//
// kernel_density's sum is S = s_n, s_0 = +0, s_j = fl(s_(j-1) + t_j) over
// every index j in ascending order, t_j = kernel_term(v_j, x, h): the terms
// it skips leave the sum as it stands (the proofs above), so adding them
// would give the same bits. The floor forms P = p_n the same way with
// t'_j = t_j for the indices it keeps and without the others, which is
// p_j = fl(p_(j-1) + t'_j) with t'_j = +0 for those (adding +0 to a sum
// >= +0 leaves it). Every t_j >= +0 (x finite: exp >= +0, times a positive
// factor), so t'_j <= t_j, and by induction p_j <= s_j: p_(j-1) + t'_j <=
// s_(j-1) + t_j, and rounding to nearest never reverses an order. No sum
// overflows (at most 2^32 terms below 0.4) and none is NaN (no NaN value, x
// finite, h proved). Both results are fl(q * sum) with the same q =
// fl(1 / fl(h n)) > 0 (h > 0), and a product with q > 0 rounds in order
// too: the floor's result is at most kernel_density's.
//
// Which indices are kept changes only how close P comes to S, never the
// order: those whose value is within density_floor_reach bandwidths of x,
// as judged in doubles. A value beyond 8 bandwidths has a term below e^-32 <
// 1.3e-14 of a term at distance zero; near a peak, where the sum is many
// such terms, the floor falls short of the density by about 1e-14 of it or
// less, besides the roundings that the two sums make differently (some
// units in the last place of the sum): far below what the bounds tell apart
// (tests/fastpath/kernel_floor_test.cpp measures it).
namespace {

constexpr double density_floor_reach = 8.0;

}  // namespace

double kernel_density_floor(Sample sample, double bandwidth, std::size_t centre, bool ascending) noexcept {
    const double at = sample[centre];
    const double low = at - density_floor_reach * bandwidth;
    const double high = at + density_floor_reach * bandwidth;
    const double* v = sample.data();
    std::size_t begin = 0;
    std::size_t end = sample.size();
    if (ascending) {
        // Ascending values: the kept ones are a run, found by bisection.
        begin = static_cast<std::size_t>(std::partition_point(v, v + end, [&](double y) { return y < low; }) - v);
        end = static_cast<std::size_t>(std::partition_point(v + begin, v + end, [&](double y) { return !(y > high); }) -
                                       v);
    }
    double sum = 0.0;
    if (ascending) {
        for (std::size_t j = begin; j < end; ++j) sum = sum + kernel_term(v[j], at, bandwidth);
    } else {
        for (std::size_t j = begin; j < end; ++j) {
            if (v[j] >= low && v[j] <= high) sum = sum + kernel_term(v[j], at, bandwidth);
        }
    }
    return (1.0 / (bandwidth * as_double(sample.size()))) * sum;
}

}  // namespace valdor
