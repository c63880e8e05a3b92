#include <cstddef>
#include <cstdint>
#include <optional>

#include "window/window.hpp"
#include "window/window_mean_search.hpp"
#include "window/window_modes.hpp"

namespace valdor {
namespace {

std::optional<double> scan_every_window(Sample sample, double half_width, InstructionSet isa) noexcept {
    WindowMeanSearch search(sample);
    for (const double centre : sample) {
        const Window window = Window::around(centre, half_width);
        const std::int64_t members = count_members(sample, window, isa);
        if (search.can_select(members)) search.offer(members, member_sum(sample, window, isa));
    }
    return search.estimate();
}

// Ascending sample, finite half-width: each window is a run of indices.
// Only the windows of the largest count are offered, each run once
// (largest_windows.hpp: the others cannot change the estimate).
std::optional<double> slide_over_largest(Sample sample, double half_width) noexcept {
    WindowMeanSearch search(sample);
    for_each_largest_window(sample, half_width, SameWindow::same_members, [&](SortedWindow window) {
        const double sum = run_sum(sample, window.first, window.last, [](double v) { return v; });
        search.offer(window.members(), sum);
    });
    return search.estimate();
}

// Any order: the windows of the largest count, from a sorted copy, each
// offered once (repeats cannot change the estimate, largest_windows.hpp).
std::optional<double> search_largest(Sample sample, double half_width, InstructionSet isa, MemberOrder order,
                                     Reallocate reallocate) noexcept {
    std::optional<LargestWindows> windows =
        LargestWindows::find(sample, half_width, SameWindow::same_members, isa, order, reallocate);
    if (!windows) return scan_every_window(sample, half_width, isa);
    WindowMeanSearch search(sample);
    for (std::size_t k = 0; k < windows->size(); ++k) search.offer(windows->members(), windows->member_sum(k));
    return search.estimate();
}

}  // namespace

std::optional<double> window_mean_by_copy(Sample sample, double half_width, InstructionSet isa, MemberOrder order,
                                          Reallocate reallocate) noexcept {
    if (half_width != half_width) return std::nullopt;
    return search_largest(sample, half_width, isa, order, reallocate);
}

std::optional<double> window_mean_mode(Sample sample, double half_width, ScanPlan plan) noexcept {
    if (plan.ascending) return slide_over_largest(sample, half_width);
    if (plan.by_copy) return search_largest(sample, half_width, plan.isa, MemberOrder::automatic, std::realloc);
    return scan_every_window(sample, half_width, plan.isa);
}

}  // namespace valdor
