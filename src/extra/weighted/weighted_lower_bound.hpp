#pragma once

#include <cstddef>
#include <span>

#include "extra/weighted/weighted_bound.hpp"

namespace valdor {

// A lower bound on the weighted kernel sum S (the sum that weighted_density
// forms, values and images, before its factor 1 / (h W)) at every member
// of bins[target], from the bins of its window: call weighted_bound_sum for
// the target first, which sets the window. The bins are sorted and
// disjoint; h is in [2^-500, 2^500]. Never negative, never NaN.
double weighted_lower_bound_sum(std::span<const WeightedBin> bins, std::size_t target, double bandwidth,
                                const WeightedTerms& terms) noexcept;

}  // namespace valdor
