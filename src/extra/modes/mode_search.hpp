#pragma once

#include <cstddef>
#include <span>

#include "base/sample.hpp"
#include "base/scratch_buffer.hpp"
#include "extra/modes/distinct_values.hpp"
#include "kernel/kernel_bound.hpp"

namespace valdor {

// The densities the report is built from: `present` the positions of
// distinct values (ascending), `density` kernel_density at the first index
// of each.
struct ReportDensities {
    ScratchBuffer<std::size_t> present;
    ScratchBuffer<double> density;
};

// Every distinct value with its density. False when the scratch cannot be
// had.
bool every_density(Sample sample, double bandwidth, std::span<const DistinctValue> distinct,
                   ReportDensities& found) noexcept;

enum class BoundedModes { when_cheaper, always };

enum class BoundedOutcome { found, declined, out_of_scratch };

// The densities of the distinct values that bounds on the densities cannot
// show to change nothing of the report with this min_prominence: the rest
// are left out of `present` (the proof is in mode_search.cpp). Declines,
// for every_density to run, a bandwidth outside [2^-500, 2^500], scratch
// that the search for the highest density cannot have, and under
// `when_cheaper` a sample of few distinct values. `members` are the sorted
// finite members, `distinct` their distinct values.
BoundedOutcome bounded_densities(Sample sample, double bandwidth, double min_prominence,
                                 std::span<const Member> members, std::span<const DistinctValue> distinct,
                                 BoundedModes use, ReportDensities& found, Reallocate reallocate) noexcept;

}  // namespace valdor
