#pragma once

#include <cstddef>

#include "base/sample.hpp"

namespace valdor {

// When densest_index_by_bounds takes on a sample: `when_cheaper` lets it
// decline a sample on which its first bound pass would cost more than a
// small part of the direct search (a few hundred values, or values so
// spread that every bin holds one); `always` makes it search whenever it
// can, for the tests.
enum class BoundedSearch { when_cheaper, always };

// The index of the largest kernel density of a non-empty sample, by
// kernestim's rule (strict comparisons in index order: the first of equal
// densities wins and a NaN density never does), found by bounding every
// density from above and computing kernel_density, unchanged, only where a
// bound cannot rule a value out. `ascending` is is_ascending(sample).
//
// Returns false, and leaves `index` alone, when the direct search must run
// instead: a finite non-zero bandwidth outside [2^-500, 2^500] (negative
// ones included), scratch storage that cannot be had, or a sample that
// `when_cheaper` declines. (A NaN in the sample, a non-finite first value
// and a zero, NaN or infinite bandwidth give index 0 without any scratch.) The scratch is a sorted copy of the finite
// values with their indices and the bins of the bound, on the heap, freed
// before returning.
bool densest_index_by_bounds(Sample sample, double bandwidth, bool ascending, BoundedSearch use,
                             std::size_t& index) noexcept;

}  // namespace valdor
