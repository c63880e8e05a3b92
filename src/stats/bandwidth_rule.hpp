#pragma once

#include "base/sample.hpp"

namespace valdor {

// Rule-of-thumb Gaussian kernel bandwidth of an ascending sample:
// (0.51 / n^0.2) * the smaller of the standard deviation and IQR / 1.349.
double rule_of_thumb_bandwidth(Sample sample) noexcept;

}  // namespace valdor
