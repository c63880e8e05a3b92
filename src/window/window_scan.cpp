#include "window/window_scan.hpp"

#include <bit>

#if defined(__x86_64__)
#include <immintrin.h>
#define VALDOR_X86_64 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/arithmetic.hpp"

namespace valdor {
namespace {

// Baseline scans. The count is branch-free, so that a shuffled sample costs
// no mispredicted branches: two values per comparison with SSE2, which every
// x86-64 processor has, and plain C++ elsewhere and for the last value. The
// sums test each value in turn.

std::int64_t count_scalar(const double* v, std::size_t n, Window w) noexcept {
    std::int64_t members = 0;
    for (std::size_t i = 0; i < n; ++i) {
        members += static_cast<std::int64_t>((w.upper >= v[i]) & (v[i] >= w.lower));
    }
    return members;
}

std::int64_t count_baseline(const double* v, std::size_t n, Window w) noexcept {
#if defined(__SSE2__)
    // _mm_cmple_pd is an ordered comparison: false when either side is NaN.
    // Each all-ones lane is -1 as a 64-bit integer.
    const __m128d lower = _mm_set1_pd(w.lower);
    const __m128d upper = _mm_set1_pd(w.upper);
    __m128i c0 = _mm_setzero_si128();
    __m128i c1 = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128d x0 = _mm_loadu_pd(v + i);
        const __m128d x1 = _mm_loadu_pd(v + i + 2);
        c0 = _mm_sub_epi64(c0, _mm_castpd_si128(_mm_and_pd(_mm_cmple_pd(x0, upper), _mm_cmple_pd(lower, x0))));
        c1 = _mm_sub_epi64(c1, _mm_castpd_si128(_mm_and_pd(_mm_cmple_pd(x1, upper), _mm_cmple_pd(lower, x1))));
    }
    alignas(16) std::int64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_add_epi64(c0, c1));
    return lanes[0] + lanes[1] + count_scalar(v + i, n - i, w);
#else
    return count_scalar(v, n, w);
#endif
}

// The sum of term(v) over the members v, from +0.0, in ascending index order.
template <typename Term>
double sum_baseline(const double* v, std::size_t n, Window w, Term term) noexcept {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (w.contains(v[i])) sum = sum + term(v[i]);
    }
    return sum;
}

#if VALDOR_X86_64

// AVX2 scans. Membership is the same pair of ordered comparisons as
// Window::contains, four values at a time: _CMP_LE_OQ and _CMP_GE_OQ are
// false when either side is NaN. The count subtracts each all-ones lane
// (-1 as a 64-bit integer) from one of four 64-bit counters. The sums turn
// the comparisons into a bit mask and add the members it names one at a
// time, lowest index first, so that they see exactly the additions of the
// baseline scans.

#define VALDOR_AVX2 __attribute__((target("avx2")))

VALDOR_AVX2 inline __m256d members_of(__m256d x, __m256d lower, __m256d upper) noexcept {
    return _mm256_and_pd(_mm256_cmp_pd(x, upper, _CMP_LE_OQ), _mm256_cmp_pd(x, lower, _CMP_GE_OQ));
}

VALDOR_AVX2 std::int64_t count_avx2(const double* v, std::size_t n, Window w) noexcept {
    const __m256d lower = _mm256_set1_pd(w.lower);
    const __m256d upper = _mm256_set1_pd(w.upper);
    __m256i c0 = _mm256_setzero_si256();
    __m256i c1 = _mm256_setzero_si256();
    __m256i c2 = _mm256_setzero_si256();
    __m256i c3 = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        c0 = _mm256_sub_epi64(c0, _mm256_castpd_si256(members_of(_mm256_loadu_pd(v + i), lower, upper)));
        c1 = _mm256_sub_epi64(c1, _mm256_castpd_si256(members_of(_mm256_loadu_pd(v + i + 4), lower, upper)));
        c2 = _mm256_sub_epi64(c2, _mm256_castpd_si256(members_of(_mm256_loadu_pd(v + i + 8), lower, upper)));
        c3 = _mm256_sub_epi64(c3, _mm256_castpd_si256(members_of(_mm256_loadu_pd(v + i + 12), lower, upper)));
    }
    for (; i + 4 <= n; i += 4) {
        c0 = _mm256_sub_epi64(c0, _mm256_castpd_si256(members_of(_mm256_loadu_pd(v + i), lower, upper)));
    }
    const __m256i total = _mm256_add_epi64(_mm256_add_epi64(c0, c1), _mm256_add_epi64(c2, c3));
    alignas(32) std::int64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), total);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3] + count_scalar(v + i, n - i, w);
}

// Calls add(index) for every member, in ascending index order.
template <typename Add>
VALDOR_AVX2 inline void for_each_member_avx2(const double* v, std::size_t n, Window w, Add add) noexcept {
    const __m256d lower = _mm256_set1_pd(w.lower);
    const __m256d upper = _mm256_set1_pd(w.upper);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        unsigned mask =
            static_cast<unsigned>(_mm256_movemask_pd(members_of(_mm256_loadu_pd(v + i), lower, upper))) |
            static_cast<unsigned>(_mm256_movemask_pd(members_of(_mm256_loadu_pd(v + i + 4), lower, upper))) << 4 |
            static_cast<unsigned>(_mm256_movemask_pd(members_of(_mm256_loadu_pd(v + i + 8), lower, upper))) << 8 |
            static_cast<unsigned>(_mm256_movemask_pd(members_of(_mm256_loadu_pd(v + i + 12), lower, upper))) << 12;
        while (mask != 0) {
            add(i + static_cast<std::size_t>(std::countr_zero(mask)));
            mask &= mask - 1;
        }
    }
    for (; i < n; ++i) {
        if (w.contains(v[i])) add(i);
    }
}

// The sum of term(v) over the members v, from +0.0, in ascending index order.
template <typename Term>
VALDOR_AVX2 double sum_avx2(const double* v, std::size_t n, Window w, Term term) noexcept {
    double sum = 0.0;
    for_each_member_avx2(v, n, w, [&](std::size_t i) { sum = sum + term(v[i]); });
    return sum;
}

#endif  // VALDOR_X86_64

}  // namespace

ScanPlan plan_scan(Sample sample, double half_width) noexcept {
    if (is_finite(half_width) && is_ascending(sample)) {
        return {.ascending = true, .isa = InstructionSet::baseline, .by_copy = false};
    }
    const bool by_copy = sample.size() >= sorted_copy_min_count;
    const InstructionSet isa = sample.size() < avx2_scan_min_count ? InstructionSet::baseline : best_instruction_set();
    return {.ascending = false, .isa = isa, .by_copy = by_copy};
}

std::int64_t count_members(Sample sample, Window window, InstructionSet isa) noexcept {
#if VALDOR_X86_64
    if (isa == InstructionSet::avx2) return count_avx2(sample.data(), sample.size(), window);
#endif
    (void)isa;
    return count_baseline(sample.data(), sample.size(), window);
}

namespace {

template <typename Term>
double sum_members(Sample sample, Window window, InstructionSet isa, Term term) noexcept {
#if VALDOR_X86_64
    if (isa == InstructionSet::avx2) return sum_avx2(sample.data(), sample.size(), window, term);
#endif
    (void)isa;
    return sum_baseline(sample.data(), sample.size(), window, term);
}

}  // namespace

double member_sum(Sample sample, Window window, InstructionSet isa) noexcept {
    return sum_members(sample, window, isa, [](double v) { return v; });
}

double member_scatter(Sample sample, Window window, double centre, InstructionSet isa) noexcept {
    return sum_members(sample, window, isa, [centre](double v) { return squared_distance(v, centre); });
}

}  // namespace valdor
