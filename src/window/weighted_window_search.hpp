#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/arithmetic.hpp"
#include "base/sample.hpp"
#include "window/window.hpp"
#include "window/window_scan.hpp"

namespace valdor {

// The selection rule of the weighted-window estimator, fed one window at a
// time in centre order. The member count comes first, from a scan without
// rounding; the scatter, the only rounding that selection needs, is formed
// only for a window that can be selected (at least the best count). Only the
// window selected last gives the estimate, so its weights are formed once,
// after the search.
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
inline double weighted_mean(const double* first, const double* last, double centre, Window window,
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

// A window of a sample in any order, by its centre's index.
struct CentreIndex {
    std::size_t centre;
};

// The estimate of a finished search over a sample in any order, or nothing
// when no window has a member.
inline std::optional<double> estimate(const WeightedWindowSearch<CentreIndex>& search, Sample sample,
                                      double half_width) noexcept {
    if (!search.selected()) return std::nullopt;
    const double centre = sample[search.selected()->centre];
    return weighted_mean(sample.data(), sample.data() + sample.size(), centre, Window::around(centre, half_width),
                         search.scatter());
}

// The estimate of a finished search over the windows of an ascending sample,
// or nothing when no window has a member. Every value of the run is a
// member; the test inside weighted_mean is then always true.
inline std::optional<double> estimate(const WeightedWindowSearch<SortedWindow>& search, Sample sample,
                                      double half_width) noexcept {
    if (!search.selected()) return std::nullopt;
    const SortedWindow window = *search.selected();
    const double centre = sample[window.centre];
    return weighted_mean(sample.data() + window.first, sample.data() + window.last, centre,
                         Window::around(centre, half_width), search.scatter());
}

}  // namespace valdor
