#pragma once

#include "base/sample.hpp"

namespace valdor {

// The plain mean: a left-to-right sum from +0.0, then one true division by n.
// No compensation and no reordering; the statistics built on it are defined
// with exactly this rounding.
inline double sample_mean(Sample sample) noexcept {
    double sum = 0.0;
    for (const double v : sample) {
        sum = sum + v;
    }
    return sum / as_double(sample.size());
}

}  // namespace valdor
