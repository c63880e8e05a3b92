#pragma once

#include <cstddef>

#include "sample.hpp"

namespace valdor {

// Gaussian kernel density of the whole sample at sample[center], which the
// caller guarantees to be an index of the sample.
double kernel_density(Sample sample, double bandwidth, std::size_t center) noexcept;

}  // namespace valdor
