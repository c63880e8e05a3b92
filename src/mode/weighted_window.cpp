#include <cstdint>
#include <optional>

#include "mode/window.hpp"
#include "valdor.h"

namespace valdor {
namespace {

double squared_distance(double v, double centre) noexcept { return (v - centre) * (v - centre); }

struct WindowScatter {
    std::int64_t member_count;
    double scatter;
};

WindowScatter scatter_of(Sample sample, double centre, Window window) noexcept {
    WindowScatter total{0, 0.0};
    for (const double v : sample) {
        if (window.contains(v)) {
            total.member_count += 1;
            total.scatter = total.scatter + squared_distance(v, centre);
        }
    }
    return total;
}

// Mean of the members weighted by 1 - d / S. Each squared distance is formed
// again rather than kept: the same operations on the same operands give the
// same double, so no working storage is needed and none can fail.
double weighted_mean(Sample sample, double centre, Window window, double scatter) noexcept {
    double weight_sum = 0.0;
    double weighted_sum = 0.0;
    for (const double v : sample) {
        if (window.contains(v)) {
            const double weight = 1.0 - squared_distance(v, centre) / scatter;
            weight_sum = weight_sum + weight;
            weighted_sum = weighted_sum + v * weight;
        }
    }
    return weighted_sum / weight_sum;
}

std::optional<double> weighted_window_mode(Sample sample, double half_width) noexcept {
    std::optional<double> estimate;
    std::int64_t best_count = 0;
    double best_scatter = 0.0;
    for (const double centre : sample) {
        const Window window = Window::around(centre, half_width);
        const WindowScatter members = scatter_of(sample, centre, window);
        // Fewer members never win; an empty window ties only at a best count
        // of 0, where 0.0 > 0.0 fails.
        if (members.member_count == 0 || members.member_count < best_count) {
            continue;
        }
        const bool selected =
            members.member_count > best_count || best_scatter > members.scatter;
        if (!selected) {
            continue;
        }
        estimate = weighted_mean(sample, centre, window, members.scatter);
        best_count = members.member_count;
        best_scatter = members.scatter;
    }
    return estimate;
}

}  // namespace
}  // namespace valdor

extern "C" void distestim(const double* values, const int* count, double* bandwidth, double* mode) {
    const valdor::Sample sample = valdor::sample_of(values, *count);
    const double half_width = valdor::resolve_half_width(sample, bandwidth);
    if (const auto estimate = valdor::weighted_window_mode(sample, half_width)) {
        *mode = *estimate;
    }
}
