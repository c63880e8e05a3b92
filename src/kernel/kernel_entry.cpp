// The C entry lives in its own file, apart from the kernel density that the
// other entries call: a program linked with the static archive may define a
// function of this name itself, and then the archive member it pulls in for
// those entries must not bring a second definition.
#include <cstddef>
#include <limits>

#include "base/sample.hpp"
#include "kernel/kernel_density.hpp"
#include "valdor.h"

extern "C" double kernel(const double* values, int count, double bandwidth, int center) {
    if (count <= 0 || center < 0 || center >= count) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // The order check stops at the first value out of order, so it costs a
    // shuffled sample next to nothing, and saves a sorted one the masks.
    const valdor::Sample sample = valdor::sample_of(values, count);
    return valdor::kernel_density(sample, bandwidth, static_cast<std::size_t>(center), valdor::is_ascending(sample));
}
