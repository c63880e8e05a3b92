#pragma once

#include <span>

#include "base/sample.hpp"
#include "extra/modes/distinct_values.hpp"

namespace valdor {

// density[i] = kernel_density at distinct[i].first_index, for every i.
void every_density(Sample sample, double bandwidth, std::span<const DistinctValue> distinct,
                   double* density) noexcept;

}  // namespace valdor
