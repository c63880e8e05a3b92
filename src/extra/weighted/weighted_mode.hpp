#pragma once

#include <cstddef>

#include "base/sample.hpp"
#include "extra/weighted/support.hpp"
#include "extra/weighted/weights.hpp"

namespace valdor {

// One weighted, possibly bounded, kernel mode problem. The candidates are
// the values of positive weight in index order, then the lower bound, then
// the upper bound (when finite); their ranks are j, n and n + 1. The mode is
// the candidate of largest weighted_density, by strict comparisons in that
// order: the first of equal densities wins and a NaN density never does.
struct WeightedModeProblem {
    Sample values;
    Weights weights;
    WeightTotals totals;
    Support support;
    double bandwidth;

    std::size_t lower_rank() const noexcept { return values.size(); }
    std::size_t upper_rank() const noexcept { return values.size() + 1; }
    // The place of a candidate.
    double candidate(std::size_t rank) const noexcept {
        return rank < values.size() ? values[rank] : rank == lower_rank() ? support.lower : support.upper;
    }
    // The first candidate, values.size() + 2 when there is none.
    std::size_t first_rank() const noexcept;
};

// When the bounded search runs: never, when it is likely to be cheaper than
// computing every density, or whenever it can (for the tests).
enum class WeightedSearch { direct, when_cheaper, always };

// The rank of the mode, by the rule above: the direct search computes every
// candidate's density; the bounded one (weighted_search.cpp) the same
// result with fewer. values.size() + 2 when there is no candidate.
std::size_t weighted_mode_rank(const WeightedModeProblem& problem, WeightedSearch use) noexcept;

// The bounded search: false when it declines or cannot have its scratch
// (the direct search runs then); otherwise `rank` is the direct search's.
bool weighted_mode_by_bounds(const WeightedModeProblem& problem, bool always, std::size_t& rank) noexcept;

}  // namespace valdor
