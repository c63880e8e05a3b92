#pragma once

#include <cstddef>
#include <span>

#include "base/sample.hpp"
#include "base/scratch_buffer.hpp"
#include "kernel/kernel_bound.hpp"

namespace valdor {

// The finite values of the sample with their indices, appended to `members`
// in ascending order, equal values (the two zeros among them, which compare
// equal) in index order. False when the scratch cannot be had. The sample
// has at most 2^32 values.
bool sorted_finite_members(Sample sample, ScratchBuffer<Member>& members) noexcept;

// Sorts members of distinct indices ascending, equal values (the two zeros
// among them) in index order.
void sort_members(std::span<Member> members) noexcept;

// One distinct finite value of a sample: +0.0 and -0.0 are one value. It
// carries the bits and the index of the first element that holds it, the
// position of that element among the sorted members, and how many elements
// hold it.
struct DistinctValue {
    double value;
    std::size_t first_index;
    std::size_t first_member;
    std::size_t multiplicity;
};

// The distinct values of sorted members, ascending, appended to `distinct`.
// False when the scratch cannot be had.
bool distinct_values_of(std::span<const Member> members, ScratchBuffer<DistinctValue>& distinct) noexcept;

}  // namespace valdor
