#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/arithmetic.hpp"
#include "window/window.hpp"
#include "window/window_modes.hpp"

namespace valdor {
namespace {

// The selection rule, fed one window at a time in centre order. The member
// count comes first, from a scan without rounding; the scatter, the only
// rounding that selection needs, is formed only for a window that can be
// selected (at least the best count). Only the window selected last gives
// the estimate, so its weights are formed once, after the search.
template <typename Selected>
class WeightedWindowSearch {
public:
    bool can_select(std::int64_t members) const noexcept { return members != 0 && members >= best_count_; }

    // An empty window ties only at a best count of 0, where 0.0 > 0.0 fails;
    // can_select keeps it out.
    void offer(std::int64_t members, double scatter, Selected window) noexcept {
        if (members > best_count_ || best_scatter_ > scatter) {
            best_count_ = members;
            best_scatter_ = scatter;
            selected_ = window;
        }
    }

    const std::optional<Selected>& selected() const noexcept { return selected_; }
    double scatter() const noexcept { return best_scatter_; }

private:
    std::int64_t best_count_ = 0;
    double best_scatter_ = 0.0;
    std::optional<Selected> selected_;
};

// Mean of the members weighted by 1 - d / S, in ascending index order. Each
// squared distance is formed again rather than kept: the same operations on
// the same operands give the same double, so no working storage is needed
// and none can fail.
double weighted_mean(const double* first, const double* last, double centre, Window window,
                     double scatter) noexcept {
    double weight_sum = 0.0;
    double weighted_sum = 0.0;
    for (const double* p = first; p != last; ++p) {
        const double v = *p;
        if (window.contains(v)) {
            const double weight = 1.0 - squared_distance(v, centre) / scatter;
            weight_sum = weight_sum + weight;
            weighted_sum = weighted_sum + v * weight;
        }
    }
    return weighted_sum / weight_sum;
}

struct CentreIndex {
    std::size_t centre;
};

// The estimate of a finished search over a sample in any order, or nothing
// when no window has a member.
std::optional<double> estimate(const WeightedWindowSearch<CentreIndex>& search, Sample sample,
                               double half_width) noexcept {
    if (!search.selected()) return std::nullopt;
    const double centre = sample[search.selected()->centre];
    return weighted_mean(sample.data(), sample.data() + sample.size(), centre, Window::around(centre, half_width),
                         search.scatter());
}

std::optional<double> scan_every_window(Sample sample, double half_width, InstructionSet isa) noexcept {
    WeightedWindowSearch<CentreIndex> search;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        const double centre = sample[i];
        const Window window = Window::around(centre, half_width);
        const std::int64_t members = count_members(sample, window, isa);
        if (!search.can_select(members)) continue;
        search.offer(members, member_scatter(sample, window, centre, isa), {i});
    }
    return estimate(search, sample, half_width);
}

// A window of an ascending sample: its members are the run [first, last).
struct Run {
    std::size_t centre;
    std::size_t first;
    std::size_t last;
};

// The estimate of a finished search over the runs of an ascending sample,
// or nothing when no window has a member. Every value of the run is a
// member; the test inside weighted_mean is then always true.
std::optional<double> estimate(const WeightedWindowSearch<Run>& search, Sample sample, double half_width) noexcept {
    if (!search.selected()) return std::nullopt;
    const Run run = *search.selected();
    const double centre = sample[run.centre];
    return weighted_mean(sample.data() + run.first, sample.data() + run.last, centre,
                         Window::around(centre, half_width), search.scatter());
}

// Every window of at least the running best count is offered: the search as
// it was before the largest count was found first, kept to be timed.
std::optional<double> slide_over_sorted(Sample sample, double half_width) noexcept {
    const double* v = sample.data();
    WeightedWindowSearch<Run> search;
    SortedRuns runs(sample);
    // The window summed last: an equal centre (a repeated value) with the
    // same run has the same scatter. Centres -0.0 and +0.0 compare equal and
    // give the same squared distances too.
    Run summed{0, 0, 0};
    double scatter = 0.0;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        const double centre = v[i];
        runs.advance(Window::around(centre, half_width));
        const std::int64_t members = runs.members();
        if (!search.can_select(members)) continue;
        const Run run{i, runs.first(), runs.last()};
        if (run.first != summed.first || run.last != summed.last || !(centre == v[summed.centre])) {
            scatter = runs.sum([centre](double x) { return squared_distance(x, centre); });
            summed = run;
        }
        search.offer(members, scatter, run);
    }
    return estimate(search, sample, half_width);
}

// The same, offering only the windows of the largest count, each distinct
// centre once (largest_windows.hpp: the others are never selected).
std::optional<double> slide_over_largest(Sample sample, double half_width) noexcept {
    const double* v = sample.data();
    WeightedWindowSearch<Run> search;
    for_each_largest_window(sample, half_width, SameWindow::same_centre, [&](SortedWindow window) {
        const double centre = v[window.centre];
        const double scatter =
            run_sum(sample, window.first, window.last, [centre](double x) { return squared_distance(x, centre); });
        search.offer(static_cast<std::int64_t>(window.last - window.first), scatter,
                     {window.centre, window.first, window.last});
    });
    return estimate(search, sample, half_width);
}

// Any order: the windows of the largest count, from a sorted copy, one per
// distinct centre (repeats are never selected, largest_windows.hpp).
std::optional<double> search_largest(Sample sample, double half_width, InstructionSet isa, MemberOrder order,
                                     Reallocate reallocate) noexcept {
    std::optional<LargestWindows> windows =
        LargestWindows::find(sample, half_width, SameWindow::same_centre, isa, order, reallocate);
    if (!windows) return scan_every_window(sample, half_width, isa);
    WeightedWindowSearch<CentreIndex> search;
    for (std::size_t k = 0; k < windows->size(); ++k) {
        search.offer(windows->members(), windows->member_scatter(k), {windows->centre(k)});
    }
    return estimate(search, sample, half_width);
}

}  // namespace

std::optional<double> weighted_window_by_copy(Sample sample, double half_width, InstructionSet isa,
                                              MemberOrder order, Reallocate reallocate) noexcept {
    if (half_width != half_width) return std::nullopt;
    return search_largest(sample, half_width, isa, order, reallocate);
}

std::optional<double> weighted_window_mode(Sample sample, double half_width, ScanPlan plan) noexcept {
    if (plan.ascending) {
        return plan.largest_only ? slide_over_largest(sample, half_width) : slide_over_sorted(sample, half_width);
    }
    if (plan.by_copy) return search_largest(sample, half_width, plan.isa, MemberOrder::automatic, std::realloc);
    return scan_every_window(sample, half_width, plan.isa);
}

}  // namespace valdor
