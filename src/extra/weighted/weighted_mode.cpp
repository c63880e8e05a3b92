/*
 * Finds the rank of the candidate place with the highest weighted density. Unless told to go
 * direct, weighted_mode_rank tries the bounded search first, and computes each candidate's density
 * only when that search declines. Both use the same ranks, values before bounds, which candidate()
 * turns back into places.
 */
#include "extra/weighted/weighted_mode.hpp"

#include "extra/weighted/weighted_density.hpp"

namespace valdor {

std::size_t WeightedModeProblem::first_rank() const noexcept {
    for (std::size_t j = 0; j < values.size(); ++j) {
        if (takes_part(weights[j])) return j;
    }
    if (support.has_lower()) return lower_rank();
    if (support.has_upper()) return upper_rank();
    return values.size() + 2;
}

namespace {

std::size_t densest_rank_directly(const WeightedModeProblem& p) noexcept {
    const std::size_t n = p.values.size();
    std::size_t best_rank = n + 2;
    double best = 0.0;
    const auto offer = [&](std::size_t rank) {
        const double density =
            weighted_density(p.values, p.weights, p.totals, p.support, p.candidate(rank), p.bandwidth);
        // The first candidate is taken whatever its density, so one is returned even when all
        // densities are 0. Later ones must be strictly higher: 0.2, 0.3, 0.3 at ranks 0, 1, 2 give
        // rank 1.
        if (best_rank == n + 2 || density > best) {
            best = density;
            best_rank = rank;
        }
    };
    for (std::size_t j = 0; j < n; ++j) {
        if (takes_part(p.weights[j])) offer(j);
    }
    if (p.support.has_lower()) offer(p.lower_rank());
    if (p.support.has_upper()) offer(p.upper_rank());
    return best_rank;
}

}  // namespace

std::size_t weighted_mode_rank(const WeightedModeProblem& problem, WeightedSearch use) noexcept {
    std::size_t rank = 0;
    if (use != WeightedSearch::direct && weighted_mode_by_bounds(problem, use == WeightedSearch::always, rank)) {
        return rank;
    }
    return densest_rank_directly(problem);
}

}  // namespace valdor
