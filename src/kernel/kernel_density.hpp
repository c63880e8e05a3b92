#pragma once

#include <cstddef>

#include "base/sample.hpp"

namespace valdor {

// Gaussian kernel density of the whole sample at sample[centre], which the
// caller guarantees to be an index of the sample. `ascending` says that the
// caller has found the sample in ascending order (is_ascending); whole
// blocks of terms are then judged by their two ends. The result is the same
// either way.
double kernel_density(Sample sample, double bandwidth, std::size_t centre, bool ascending) noexcept;

// The two bounds kernel_density skips terms by (see kernel_density.cpp).
//
// skip_exponent(sum): for a running sum >= +0.0, an exponent below which a
// term exp(exponent) * normal_density_factor cannot change the sum: it is
// below half a unit in the last place of the sum, or exp underflows to +0.
// -inf when the sum is NaN: then nothing is skipped.
double skip_exponent(double sum) noexcept;

// skip_distance(exponent_limit, bandwidth): a bound on the squared
// difference d * d (d = v - values[centre]) above which the exponent
// formed from d is certainly below exponent_limit; +inf (nothing skipped)
// for a bandwidth that is not proved in magnitude (is_proved_bandwidth,
// kernel_constants.hpp) or a NaN one.
double skip_distance(double exponent_limit, double bandwidth) noexcept;

}  // namespace valdor
