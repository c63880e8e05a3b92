#pragma once

#include <cstddef>
#include <span>

namespace valdor {

// The caller's values, read only. A count of zero or less is an empty sample,
// so that no code path can form an address outside the caller's array.
using Sample = std::span<const double>;

inline Sample sample_of(const double* values, int count) noexcept {
    return count > 0 ? Sample(values, static_cast<std::size_t>(count)) : Sample();
}

// True when every value is <= the next. Ordered comparisons: a NaN anywhere
// makes the sample unordered; -0.0 and +0.0 compare equal and may alternate.
// Compared in blocks without a branch inside, which the compiler can
// vectorise: callers check the order of 10^7 values once per slice of work.
inline bool is_ascending(Sample sample) noexcept {
    constexpr std::size_t block = 256;
    for (std::size_t start = 1; start < sample.size(); start += block) {
        const std::size_t end = sample.size() - start < block ? sample.size() : start + block;
        bool ordered = true;
        for (std::size_t i = start; i < end; ++i) ordered &= sample[i - 1] <= sample[i];
        if (!ordered) return false;
    }
    // One value has nothing to be compared with; a lone NaN is still no
    // sample of ordered values.
    return sample.size() != 1 || sample[0] == sample[0];
}

// A count enters arithmetic only through an exact conversion; every size_t
// here came from a non-negative 32-bit count, so the conversion is exact.
inline double as_double(std::size_t n) noexcept { return static_cast<double>(n); }

}  // namespace valdor
