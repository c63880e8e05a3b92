#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>

#include "base/scratch_buffer.hpp"

namespace valdor {

// An unsigned integer for each double that is not NaN, ordered as the
// doubles are by `<`, with -0.0 and +0.0 (which `<` holds equivalent) given
// one key.
//
// Why the order is that of `<`: a double that is not NaN is its sign bit s,
// then its biased exponent, then its fraction. Among doubles of sign bit 0
// (+0.0, subnormals, normals, +inf) the 63 bits below the sign grow with the
// value: a larger biased exponent means a larger value, and for one exponent
// a larger fraction does (for the subnormals, exponent 0, the value is the
// fraction times 2^-1074). Among those of sign bit 1 the same bits grow with
// the magnitude, so they fall as the value grows. The key of a sign-0
// pattern is the pattern with its top bit set: [2^63, 2^64), ascending with
// the value. The key of a sign-1 pattern is its complement: [0, 2^63),
// descending with the magnitude, so ascending with the value. Every negative
// value is then below every non-negative one, as `<` has it. The only values
// of distinct patterns that `<` holds equivalent are -0.0 and +0.0, and -0.0
// (pattern 2^63, the only one whose lower 63 bits are zero besides +0.0's)
// is first turned into +0.0. So key(a) < key(b) exactly when a < b, and
// key(a) == key(b) exactly when a == b. Only integer operations are used:
// no floating-point mode (flushing subnormals to zero included) changes a
// key.
inline std::uint64_t value_order_key(double value) noexcept {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    if ((bits << 1) == 0) bits = 0;
    const std::uint64_t flip = static_cast<std::uint64_t>(static_cast<std::int64_t>(bits) >> 63) | (1ull << 63);
    return bits ^ flip;
}

// Sorts `records` ascending by their `value` (a double, never NaN), equal
// values (-0.0 and +0.0 among them) by ascending `index` (an unsigned
// integer, distinct for every record): the order of std::sort with
//   a.value < b.value || (a.value == b.value && a.index < b.index),
// which is one order, since no two records compare equal under it.
//
// How: a least-significant-digit radix sort on value_order_key, a byte a
// pass in eight passes, each a stable counting sort from one array into the
// other, in the order of the array it reads. Stable passes on the digits
// from the lowest up leave the records ordered by the whole key and, among
// equal keys, in the order they came in; when they came in ascending index
// (as every copy of a sample made in index order does), that is the order
// above. A pass whose digit is the same for every record would move nothing
// and is skipped. All eight counts come from one read of the records, which
// also checks that the indices ascend and whether the records are sorted
// already.
//
// The other way, the comparison sort above, gives the same order, as the
// whole order is fixed by the comparison. It is taken for fewer than
// `radix_sort_threshold` records (see below), for records that do not come
// in ascending index, for more records than a 32-bit count holds, and when
// the scratch array (one record per record, from `reallocate`, released
// with std::free before returning) cannot be had.
//
// Cost: O(n) for n >= radix_sort_threshold: one read, at most eight
// passes that each read and write every record once, 8 KiB of counts on
// the stack. Bytes beat 11-bit digits in six passes: 256 destinations a
// pass stay in the first-level cache, 2,048 do not (measured: 0.23 s
// against 0.29 s for 10^7 records, 1.2 s for the comparison sort).
//
// The threshold: on records it has not seen, the comparison sort is the
// slower from about a hundred records on (at a thousand, 55 ns a record
// against 14). But a program that sorts the same records again and again,
// as a benchmark does, lets the processor learn the comparison sort's
// branches, up to a few thousand records (8 ns a record at 2,000); from
// 4,096 on the radix sort is the faster either way, so no call gets slower
// than the comparison sort made it.
constexpr std::size_t radix_sort_threshold = 4096;

namespace radix_detail {

constexpr int digit_bits = 8;
constexpr int digits = 8;
constexpr std::size_t buckets = std::size_t{1} << digit_bits;

inline std::size_t digit_of(std::uint64_t key, int d) noexcept {
    return static_cast<std::size_t>(key >> (d * digit_bits)) & (buckets - 1);
}

template <class Record>
void comparison_sort(std::span<Record> records) noexcept {
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return a.value < b.value || (a.value == b.value && a.index < b.index);
    });
}

}  // namespace radix_detail

template <class Record>
void sort_by_value(std::span<Record> records, Reallocate reallocate = std::realloc) noexcept {
    static_assert(std::is_trivially_copyable_v<Record>);
    using namespace radix_detail;
    const std::size_t n = records.size();
    if (n < 2) return;
    if (n < radix_sort_threshold || n > std::numeric_limits<std::uint32_t>::max()) {
        comparison_sort(records);
        return;
    }

    std::uint32_t counts[digits][buckets] = {};
    bool ascending_index = true;
    bool sorted = true;
    std::uint64_t previous_key = value_order_key(records[0].value);
    for (int d = 0; d < digits; ++d) ++counts[d][digit_of(previous_key, d)];
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint64_t key = value_order_key(records[i].value);
        ascending_index &= records[i - 1].index < records[i].index;
        sorted &= previous_key <= key;
        previous_key = key;
        for (int d = 0; d < digits; ++d) ++counts[d][digit_of(key, d)];
    }
    if (!ascending_index) {
        comparison_sort(records);
        return;
    }
    if (sorted) return;  // keys ascending, and equal keys in ascending index

    void* scratch = reallocate(nullptr, n * sizeof(Record));
    if (scratch == nullptr) {
        comparison_sort(records);
        return;
    }
    Record* from = records.data();
    Record* to = static_cast<Record*>(scratch);
    const std::uint64_t first_key = value_order_key(records[0].value);
    for (int d = 0; d < digits; ++d) {
        std::uint32_t* count = counts[d];
        if (count[digit_of(first_key, d)] == n) continue;  // one digit for all: the pass keeps the order
        std::uint32_t start = 0;
        for (std::size_t b = 0; b < buckets; ++b) {
            const std::uint32_t in_bucket = count[b];
            count[b] = start;
            start += in_bucket;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t b = digit_of(value_order_key(from[i].value), d);
            to[count[b]++] = from[i];
        }
        std::swap(from, to);
    }
    if (from != records.data()) std::memcpy(records.data(), from, n * sizeof(Record));
    std::free(scratch);
}

}  // namespace valdor
