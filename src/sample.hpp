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

// A count enters arithmetic only through an exact conversion; every size_t
// here came from a non-negative 32-bit count, so the conversion is exact.
inline double as_double(std::size_t n) noexcept { return static_cast<double>(n); }

}  // namespace valdor
