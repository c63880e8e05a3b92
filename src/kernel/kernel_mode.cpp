#include <cstddef>
#include <limits>

#include "kernel/kernel_density.hpp"
#include "kernel/kernel_search.hpp"
#include "stats/bandwidth_rule.hpp"
#include "valdor.h"

namespace valdor {
namespace {

// Index of the largest density; strict and ordered, so the first of equal
// densities stays and a NaN density never wins.
// valdor_kernel_pick (src/extra/kernel_candidates.cpp) states it for
// densities computed in parts, and python/valdor/_kernel_search.py (best_of,
// pick) for ranges of centres: change them together.
std::size_t densest_index(Sample sample, double bandwidth) noexcept {
    // One O(n) order check serves all count densities.
    const bool ascending = is_ascending(sample);
    std::size_t best_index = 0;
    // The bounded search finds the same index when it runs; otherwise every
    // density is computed.
    if (densest_index_by_bounds(sample, bandwidth, ascending, BoundedSearch::when_cheaper, best_index)) {
        return best_index;
    }
    double best_density = kernel_density(sample, bandwidth, 0, ascending);
    for (std::size_t i = 1; i < sample.size(); ++i) {
        const double density = kernel_density(sample, bandwidth, i, ascending);
        if (density > best_density) {
            best_density = density;
            best_index = i;
        }
    }
    return best_index;
}

}  // namespace
}  // namespace valdor

extern "C" void kernestim(const double* values, const int* count, double* bandwidth, double* mode) {
    const valdor::Sample sample = valdor::sample_of(values, *count);
    double chosen = *bandwidth;
    if (chosen == 0.0) {
        chosen = valdor::rule_of_thumb_bandwidth(sample);
        *bandwidth = chosen;
    }
    if (sample.empty()) {
        *mode = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    *mode = sample[valdor::densest_index(sample, chosen)];
}
