#include <cstddef>
#include <cstdint>
#include <optional>

#include "window/deviation_tie.hpp"
#include "window/window.hpp"
#include "window/window_modes.hpp"

namespace valdor {
namespace {

// The selection rule, fed one window at a time in centre order. The member
// count comes first, from a scan without rounding; the sum of the members,
// the only rounding of a window, is formed only for a window that can be
// selected (at least the best count).
class WindowMeanSearch {
public:
    explicit WindowMeanSearch(Sample sample) noexcept : tie_(sample) {}

    bool can_select(std::int64_t members) const noexcept { return members != 0 && members >= best_count_; }

    void offer(std::int64_t members, double sum) noexcept {
        const double candidate = sum / static_cast<double>(members);
        if (members > best_count_) {
            estimate_ = candidate;
            best_count_ = members;
        } else if (candidate != *estimate_ && tie_.candidate_wins(*estimate_, candidate)) {
            // A candidate equal to the estimate forms both deviation sums by
            // the same operations and cannot win, so it is not summed.
            estimate_ = candidate;
        }
    }

    std::optional<double> estimate() const noexcept { return estimate_; }

private:
    DeviationTie tie_;
    std::optional<double> estimate_;
    std::int64_t best_count_ = 0;
};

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
// Every window of at least the running best count is offered: the search as
// it was before the largest count was found first, kept to be timed.
std::optional<double> slide_over_sorted(Sample sample, double half_width) noexcept {
    WindowMeanSearch search(sample);
    SortedRuns runs(sample);
    // The run summed last: a window with the same run has the same sum.
    std::size_t summed_first = 0;
    std::size_t summed_last = 0;
    double summed = 0.0;
    for (const double centre : sample) {
        runs.advance(Window::around(centre, half_width));
        const std::int64_t members = runs.members();
        if (!search.can_select(members)) continue;
        if (runs.first() != summed_first || runs.last() != summed_last) {
            summed = runs.sum([](double v) { return v; });
            summed_first = runs.first();
            summed_last = runs.last();
        }
        search.offer(members, summed);
    }
    return search.estimate();
}

// The same, offering only the windows of the largest count, each run once
// (largest_windows.hpp: the others cannot change the estimate).
std::optional<double> slide_over_largest(Sample sample, double half_width) noexcept {
    WindowMeanSearch search(sample);
    for_each_largest_window(sample, half_width, SameWindow::same_members, [&](SortedWindow window) {
        const double sum = run_sum(sample, window.first, window.last, [](double v) { return v; });
        search.offer(static_cast<std::int64_t>(window.last - window.first), sum);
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
    if (plan.ascending) {
        return plan.largest_only ? slide_over_largest(sample, half_width) : slide_over_sorted(sample, half_width);
    }
    if (plan.by_copy) return search_largest(sample, half_width, plan.isa, MemberOrder::automatic, std::realloc);
    return scan_every_window(sample, half_width, plan.isa);
}

}  // namespace valdor
