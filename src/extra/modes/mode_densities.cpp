/*
 * Evaluates the kernel density at each distinct value in turn, leaving none out.
 */
#include "extra/modes/mode_densities.hpp"

#include "kernel/kernel_density.hpp"

namespace valdor {

void every_density(Sample sample, double bandwidth, std::span<const DistinctValue> distinct,
                   double* density) noexcept {
    // Depends on the sample alone, so one test serves every call below.
    const bool ascending = is_ascending(sample);
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        density[i] = kernel_density(sample, bandwidth, distinct[i].first_index, ascending);
    }
}

}  // namespace valdor
