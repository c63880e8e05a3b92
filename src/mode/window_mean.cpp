#include <cstdint>
#include <optional>

#include "mode/window.hpp"
#include "valdor.h"

namespace valdor {
namespace {

struct WindowSum {
    std::int64_t member_count;
    double sum;
};

WindowSum sum_members(Sample sample, Window window) noexcept {
    WindowSum total{0, 0.0};
    for (const double v : sample) {
        if (window.contains(v)) {
            total.member_count += 1;
            total.sum = total.sum + v;
        }
    }
    return total;
}

// True when the whole sample lies strictly closer, in squared deviations, to
// the candidate than to the current estimate. A NaN on either side is false.
bool closer_to_sample(Sample sample, double current, double candidate) noexcept {
    double current_deviations = 0.0;
    double candidate_deviations = 0.0;
    for (const double v : sample) {
        current_deviations = current_deviations + (v - current) * (v - current);
        candidate_deviations = candidate_deviations + (v - candidate) * (v - candidate);
    }
    return current_deviations > candidate_deviations;
}

std::optional<double> window_mean_mode(Sample sample, double half_width) noexcept {
    std::optional<double> estimate;
    std::int64_t best_count = 0;
    for (const double centre : sample) {
        const WindowSum window = sum_members(sample, Window::around(centre, half_width));
        // An empty window's mean is 0 / 0; its deviation sums are NaN and it
        // can never be selected.
        if (window.member_count == 0 || window.member_count < best_count) {
            continue;
        }
        const double candidate = window.sum / static_cast<double>(window.member_count);
        if (window.member_count > best_count) {
            estimate = candidate;
            best_count = window.member_count;
        } else if (candidate != *estimate && closer_to_sample(sample, *estimate, candidate)) {
            // A candidate equal to the estimate forms both deviation sums by
            // the same operations and cannot win, so it is not summed.
            estimate = candidate;
        }
    }
    return estimate;
}

}  // namespace
}  // namespace valdor

extern "C" void histestim(const double* values, const int* count, double* bandwidth, double* mode) {
    const valdor::Sample sample = valdor::sample_of(values, *count);
    const double half_width = valdor::resolve_half_width(sample, bandwidth);
    if (const auto estimate = valdor::window_mean_mode(sample, half_width)) {
        *mode = *estimate;
    }
}
