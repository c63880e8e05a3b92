#pragma once

#include <cstddef>
#include <span>

#include "extra/modes/kernel_slope_bound.hpp"
#include "extra/weighted/weighted_bound.hpp"

namespace valdor {

// Bounds on G(x) = sum_j w_j d_j K(d_j), d_j = (p_j - x) / h exactly and
// K(d) = exp(-d^2 / 2), over every real x in [hull_first, hull_last], the
// sum over every term of the weighted density (values and images, p_j
// their positions): the slope of the exact weighted sum sum_j w_j K(d_j) is
// G(x) / h. The bins are sorted, disjoint and hold every member; `near` is
// a bin that touches the hull. h is in [2^-500, 2^500] and the hull's ends
// are finite; a hull too wide to measure in bandwidths gets the bounds -inf
// and +inf. near_members is an upper bound on the weight of the members
// within reach of the hull.
SlopeBounds weighted_slope_bounds(std::span<const WeightedBin> bins, std::size_t near, double hull_first,
                                  double hull_last, double bandwidth, const WeightedTerms& terms) noexcept;

}  // namespace valdor
