#pragma once

#include <cmath>
#include <cstddef>

#include "base/sample.hpp"
#include "kernel/kernel_constants.hpp"

namespace valdor {

// Gaussian kernel density of the whole sample at sample[centre], which the
// caller guarantees to be an index of the sample. `ascending` says that the
// caller has found the sample in ascending order (is_ascending); whole
// blocks of terms are then judged by their two ends. The result is the same
// either way.
double kernel_density(Sample sample, double bandwidth, std::size_t centre, bool ascending) noexcept;

// The term of value v in the kernel sum at `at`, by the operations
// kernel_density forms every term with: u = (v - at) / h, then
// exp(-(u * u) * 0.5) times normal_density_factor. Never negative for a
// finite `at` (+0 for an infinite v); NaN when v or at is NaN.
inline double kernel_term(double v, double at, double bandwidth) noexcept {
    const double u = (v - at) / bandwidth;
    const double exponent = (-(u * u)) * 0.5;
    return std::exp(exponent) * normal_density_factor;
}

// A number at most kernel_density(sample, bandwidth, centre, ascending), at
// a third or less of its cost on a smooth sample: the same terms, of the
// values within density_floor_reach bandwidths of the centre only, summed in
// the same order; see kernel_density.cpp for why it is never above. For a
// finite sample[centre], a proved positive bandwidth (is_proved_bandwidth)
// and a sample without NaN; `ascending` as for kernel_density.
double kernel_density_floor(Sample sample, double bandwidth, std::size_t centre, bool ascending) noexcept;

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
