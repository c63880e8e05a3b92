#pragma once

#include <cstdint>
#include <optional>

#include "base/sample.hpp"
#include "window/deviation_tie.hpp"

namespace valdor {

// The selection rule of the window-mean estimator, fed one window at a time
// in centre order. The member count comes first, from a scan without
// rounding; the sum of the members, the only rounding of a window, is formed
// only for a window that can be selected (at least the best count).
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

}  // namespace valdor
