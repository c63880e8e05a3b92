#include "stats/quantile.hpp"

#include <cmath>
#include <limits>

#include "base/arithmetic.hpp"

namespace valdor {

double sample_quantile(Sample sample, double prob) noexcept {
    if (sample.empty() || !is_finite(prob)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // count + 1 in double is exact for every 32-bit count, so it cannot overflow.
    const double plotting_count = as_double(sample.size()) + 1.0;
    double position = prob * plotting_count - 1.0;

    // Clamp before floor/ceil so that both indices, and their conversion to
    // integers, stay inside the array. Inside [0, count - 1] nothing changes.
    // Outside, both indices land on the same element v, where
    // v + (v - v) * fraction does not depend on the (finite) fraction, so a
    // clamped position of 0 or count - 1 gives what keeping the fraction would.
    const double last = as_double(sample.size() - 1);
    if (position < 0.0) {
        position = 0.0;
    } else if (position > last) {
        position = last;
    }

    const double lower_position = std::floor(position);
    const double upper_position = std::ceil(position);
    const double lower = sample[static_cast<std::size_t>(lower_position)];
    const double upper = sample[static_cast<std::size_t>(upper_position)];
    const double fraction = position - lower_position;
    return lower + (upper - lower) * fraction;
}

}  // namespace valdor
