// histestim and distestim: the same course around two estimators.
#include <optional>

#include "valdor.h"
#include "window/window.hpp"
#include "window/window_modes.hpp"

namespace valdor {
namespace {

using WindowEstimator = std::optional<double> (*)(Sample sample, double half_width, ScanPlan plan) noexcept;

// Resolves the width into the half-width and writes it back (always), then
// writes the estimate to *mode only when some window has a member.
void write_window_mode(const double* values, const int* count, double* bandwidth, double* mode,
                       WindowEstimator estimator) noexcept {
    const Sample sample = sample_of(values, *count);
    const double half_width = resolve_half_width(sample, bandwidth);
    // A NaN half-width makes both bounds of every window NaN: no window has
    // a member, and none need be looked at.
    if (half_width != half_width) return;
    if (const std::optional<double> estimate = estimator(sample, half_width, plan_scan(sample, half_width))) {
        *mode = *estimate;
    }
}

}  // namespace
}  // namespace valdor

extern "C" void histestim(const double* values, const int* count, double* bandwidth, double* mode) {
    valdor::write_window_mode(values, count, bandwidth, mode, valdor::window_mean_mode);
}

extern "C" void distestim(const double* values, const int* count, double* bandwidth, double* mode) {
    valdor::write_window_mode(values, count, bandwidth, mode, valdor::weighted_window_mode);
}
