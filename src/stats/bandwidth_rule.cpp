#include "stats/bandwidth_rule.hpp"

#include <cmath>

#include "base/arithmetic.hpp"
#include "stats/mean.hpp"
#include "stats/quantile.hpp"

namespace valdor {
namespace {

// Two passes from the finished mean, never a running one-pass formula: the
// bits of the result depend on it.
double sum_of_squared_deviations(Sample sample) noexcept {
    if (sample.empty()) {
        return 0.0;
    }
    const double mean = sample_mean(sample);
    double sum_of_squares = 0.0;
    for (const double v : sample) {
        sum_of_squares = sum_of_squares + squared_distance(v, mean);
    }
    return sum_of_squares;
}

}  // namespace

double rule_of_thumb_bandwidth(Sample sample) noexcept {
    const double n = as_double(sample.size());
    // n - 1.0 rather than an integer count - 1: exact, and cannot overflow.
    const double variance = sum_of_squared_deviations(sample) / (n - 1.0);
    const double standard_deviation = std::pow(variance, 0.5);

    const double lower_quartile = sample_quantile(sample, 0.25);
    const double upper_quartile = sample_quantile(sample, 0.75);
    const double quartile_spread = (upper_quartile - lower_quartile) / 1.349;

    const double root = std::pow(n, 0.2);
    // Strict and ordered: on equality, or when either side is NaN, the
    // quartile term is taken. A NaN standard deviation thus never hides it.
    const double spread = standard_deviation < quartile_spread ? standard_deviation : quartile_spread;
    return (0.51 / root) * spread;
}

}  // namespace valdor
