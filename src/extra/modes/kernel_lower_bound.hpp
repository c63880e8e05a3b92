#pragma once

#include <cstddef>
#include <span>

#include "kernel/kernel_bound.hpp"

namespace valdor {

// A lower bound on the kernel sum S (the sum that kernel_density forms, in
// index order, before its factor 1 / (h n)) at every member of
// bins[target], from the bins of its window: call bound_sum for the target
// first, which sets the window. The bins are sorted and disjoint; the sample
// has `sample_count` values; the bandwidth is in [2^-500, 2^500]. Never
// negative.
double lower_bound_sum(std::span<const Bin> bins, std::size_t target, double bandwidth,
                       std::size_t sample_count) noexcept;

// The same bound from the expansion to the third order with a remainder of
// the fourth, with `moments` those of `bins`, one for one: tighter where
// the densities of neighbouring values differ by little (the bottom of a
// valley).
double lower_bound_sum(std::span<const Bin> bins, std::span<const BinMoments> moments, std::size_t target,
                       double bandwidth, std::size_t sample_count) noexcept;

}  // namespace valdor
