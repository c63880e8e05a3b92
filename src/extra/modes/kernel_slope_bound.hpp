#pragma once

#include <cstddef>
#include <span>

#include "kernel/kernel_bound.hpp"

namespace valdor {

// Bounds on G(x) = sum_j d_j K(d_j), d_j = (v_j - x) / h exactly and
// K(d) = exp(-d^2 / 2), over every real x in [hull_first, hull_last]: the
// slope of the exact kernel sum sum_j K(d_j) is G(x) / h. The bins are
// sorted, disjoint and hold every finite member (`finite_count` in all);
// `near` is a bin that touches the hull. The bandwidth is in
// [2^-500, 2^500] and the hull's ends are finite; a hull too wide to
// measure in bandwidths gets the bounds -inf and +inf.
struct SlopeBounds {
    double low;
    double high;
    double near_members;  // members of the bins within reach of the hull
};

SlopeBounds slope_bounds(std::span<const Bin> bins, std::size_t near, double hull_first, double hull_last,
                         double bandwidth, std::size_t finite_count) noexcept;

}  // namespace valdor
