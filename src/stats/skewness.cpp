#include <cmath>

#include "stats/mean.hpp"
#include "valdor.h"

namespace valdor {
namespace {

// Sum of cubed deviations from the mean. The total itself is tested, not the
// third moment, so a positive total too small to survive a division by n
// still counts.
// The bindings form this total again, in this order, only to tell whether it
// overflowed (python/valdor/_overflow.py, r/src/init.cpp): change them together.
double sum_of_cubed_deviations(Sample sample) noexcept {
    const double mean = sample_mean(sample);
    double total = 0.0;
    for (const double v : sample) {
        total = total + std::pow(v - mean, 3.0);
    }
    return total;
}

}  // namespace
}  // namespace valdor

extern "C" void skewcheck(const double* values, const int* count, int* positive) {
    const valdor::Sample sample = valdor::sample_of(values, *count);
    if (sample.empty()) {
        return;
    }
    if (valdor::sum_of_cubed_deviations(sample) > 0.0) {
        *positive = 1;
    }
}
