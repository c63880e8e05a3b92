#pragma once

#include <cstddef>

#include "base/sample.hpp"
#include "base/scratch_buffer.hpp"

namespace valdor {

// One distinct finite value of a sample: +0.0 and -0.0 are one value. It
// carries the bits and the index of the first element that holds it, and
// how many elements hold it.
struct DistinctValue {
    double value;
    std::size_t first_index;
    std::size_t multiplicity;
};

// The distinct finite values of the sample in ascending order, appended to
// `distinct`, and the count of finite elements in `finite_count`. Infinite
// values are left out; the caller has made sure that there is no NaN. False
// when the scratch cannot be had (the contents are then incomplete).
bool distinct_finite_values(Sample sample, ScratchBuffer<DistinctValue>& distinct, std::size_t& finite_count,
                            Reallocate reallocate) noexcept;

}  // namespace valdor
