/*
 * Picks the window with the most members, ties going to the smaller scatter, and returns the
 * weighted mean of its members. Three routes feed windows in centre order to a
 * WeightedWindowSearch, and estimate then forms the mean from the window selected last. They
 * differ only in how windows are found and how many are offered, so the scan plan decides cost,
 * not the result.
 */
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/arithmetic.hpp"
#include "window/weighted_window_search.hpp"
#include "window/window.hpp"
#include "window/window_modes.hpp"

namespace valdor {
namespace {

std::optional<double> scan_every_window(Sample sample, double half_width, InstructionSet isa) noexcept {
    WeightedWindowSearch<CentreIndex> search;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        const double centre = sample[i];
        const Window window = Window::around(centre, half_width);
        const std::int64_t members = count_members(sample, window, isa);
        // This test must come before offer, which does not itself turn away a lower count: with 5
        // members and scatter 4.0 held, a window of 3 members and scatter 1.0 would replace it. It
        // also saves the scatter pass.
        if (!search.can_select(members)) continue;
        search.offer(members, member_scatter(sample, window, centre, isa), {i});
    }
    return estimate(search, sample, half_width);
}

// Ascending sample, finite half-width: each window is a run of indices.
// Only the windows of the largest count are offered, each distinct centre
// once (largest_windows.hpp: the others are never selected).
std::optional<double> slide_over_largest(Sample sample, double half_width) noexcept {
    const double* v = sample.data();
    WeightedWindowSearch<SortedWindow> search;
    for_each_largest_window(sample, half_width, SameWindow::same_centre, [&](SortedWindow window) {
        const double centre = v[window.centre];
        const double scatter =
            run_sum(sample, window.first, window.last, [centre](double x) { return squared_distance(x, centre); });
        // No can_select is needed, since each window here has the same nonzero count; after the
        // first, scatter alone decides.
        search.offer(window.members(), scatter, window);
    });
    return estimate(search, sample, half_width);
}

// Any order: the windows of the largest count, from a sorted copy, one per
// distinct centre (repeats are never selected, largest_windows.hpp).
std::optional<double> search_largest(Sample sample, double half_width, InstructionSet isa, MemberOrder order,
                                     Reallocate reallocate) noexcept {
    std::optional<LargestWindows> windows =
        LargestWindows::find(sample, half_width, SameWindow::same_centre, isa, order, reallocate);
    // Also taken for an empty sample, where the scan selects nothing.
    if (!windows) return scan_every_window(sample, half_width, isa);
    WeightedWindowSearch<CentreIndex> search;
    for (std::size_t k = 0; k < windows->size(); ++k) {
        search.offer(windows->members(), windows->member_scatter(k), {windows->centre(k)});
    }
    return estimate(search, sample, half_width);
}

}  // namespace

std::optional<double> weighted_window_by_copy(Sample sample, double half_width, InstructionSet isa, MemberOrder order,
                                              Reallocate reallocate) noexcept {
    if (half_width != half_width) return std::nullopt;
    return search_largest(sample, half_width, isa, order, reallocate);
}

std::optional<double> weighted_window_mode(Sample sample, double half_width, ScanPlan plan) noexcept {
    // Tested first because a sorted sample needs no copy; the slide relies on the plan setting
    // ascending only with a finite half-width.
    if (plan.ascending) return slide_over_largest(sample, half_width);
    if (plan.by_copy) return search_largest(sample, half_width, plan.isa, MemberOrder::automatic, std::realloc);
    return scan_every_window(sample, half_width, plan.isa);
}

}  // namespace valdor
