// The C entries of the weighted window estimators.
#include <cstdlib>
#include <limits>
#include <optional>

#include "base/sample.hpp"
#include "extra/weighted/weighted_windows.hpp"
#include "extra/weighted/weights.hpp"
#include "valdor_extra.h"

namespace valdor {
namespace {

using WeightedWindowEstimator = std::optional<double> (*)(Sample sample, Weights weights, double half_width,
                                                          Reallocate reallocate) noexcept;
using WindowEntry = void (*)(const double* values, const int* count, double* bandwidth, double* mode);

// Unit weights (a null array) are the unweighted entry itself, with its fast
// paths: the estimates are defined to be its bits. Otherwise the half-width
// is resolved and written back (NaN for the automatic one of invalid
// weights), an invalid weight makes the mode NaN, and the estimate is
// written only when some window has a member.
void write_weighted_window_mode(const double* values, const double* weights, const int* count, double* bandwidth,
                                double* mode, WeightedWindowEstimator estimator, WindowEntry unweighted) noexcept {
    if (weights == nullptr) {
        unweighted(values, count, bandwidth, mode);
        return;
    }
    const Sample sample = sample_of(values, *count);
    const Weights w(weights);
    const bool valid = weight_totals(sample, w).valid;
    const double given = *bandwidth;
    const double width = given != 0.0 ? given
                         : valid      ? weighted_automatic_width(sample, w)
                                      : std::numeric_limits<double>::quiet_NaN();
    const double half_width = width * 0.5;
    *bandwidth = half_width;
    if (!valid) {
        *mode = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    // A NaN half-width makes both bounds of every window NaN: no window has
    // a member.
    if (half_width != half_width) return;
    if (const std::optional<double> estimate = estimator(sample, w, half_width, std::realloc)) *mode = *estimate;
}

}  // namespace
}  // namespace valdor

extern "C" void valdor_weighted_histestim(const double* values, const double* weights, const int* count,
                                          double* bandwidth, double* mode) {
    valdor::write_weighted_window_mode(values, weights, count, bandwidth, mode, valdor::weighted_window_mean_mode,
                                       histestim);
}

extern "C" void valdor_weighted_distestim(const double* values, const double* weights, const int* count,
                                          double* bandwidth, double* mode) {
    valdor::write_weighted_window_mode(values, weights, count, bandwidth, mode, valdor::weighted_distance_window_mode,
                                       distestim);
}
