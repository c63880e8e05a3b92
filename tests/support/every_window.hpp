#pragma once

// The sorted path of the window estimators as it was before the largest
// count was found first: every window of at least the running best count is
// offered to the estimator's selection rule. Never reached from the library,
// which offers only the windows of the largest count; kept here so that the
// window benchmark can time the two side by side and the fast-path tests can
// check that they agree to the last bit. For an ascending sample and a
// finite half-width only (the sorted path's condition). Needs the library's
// internal headers: compile it only where the library's sources are
// compiled in.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/arithmetic.hpp"
#include "base/sample.hpp"
#include "window/weighted_window_search.hpp"
#include "window/window.hpp"
#include "window/window_mean_search.hpp"
#include "window/window_scan.hpp"

namespace valdor::test {

inline std::optional<double> window_mean_every_window(Sample sample, double half_width) noexcept {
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

inline std::optional<double> weighted_window_every_window(Sample sample, double half_width) noexcept {
    const double* v = sample.data();
    WeightedWindowSearch<SortedWindow> search;
    SortedRuns runs(sample);
    // The window summed last: an equal centre (a repeated value) with the
    // same run has the same scatter. Centres -0.0 and +0.0 compare equal and
    // give the same squared distances too.
    SortedWindow summed{0, 0, 0};
    double scatter = 0.0;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        const double centre = v[i];
        runs.advance(Window::around(centre, half_width));
        const std::int64_t members = runs.members();
        if (!search.can_select(members)) continue;
        const SortedWindow window = runs.window(i);
        if (window.first != summed.first || window.last != summed.last || !(centre == v[summed.centre])) {
            scatter = runs.sum([centre](double x) { return squared_distance(x, centre); });
            summed = window;
        }
        search.offer(members, scatter, window);
    }
    return estimate(search, sample, half_width);
}

}  // namespace valdor::test
