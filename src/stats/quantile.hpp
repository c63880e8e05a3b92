#pragma once

#include "base/sample.hpp"

namespace valdor {

// Type 6 sample quantile of an ascending sample. Positions outside the sample
// are clamped to its first or last element; an empty sample or a non-finite
// probability gives NaN without reading.
double sample_quantile(Sample sample, double prob) noexcept;

}  // namespace valdor
