/*
 * Settles the window width once per call, deriving it from the sample's quantile spread when none
 * is given.
 */
#include "window/window.hpp"

#include <cmath>

#include "stats/quantile.hpp"

namespace valdor {
namespace {

double automatic_width(Sample sample) noexcept {
    const double upper_quantile = sample_quantile(sample, 0.975);
    const double lower_quantile = sample_quantile(sample, 0.025);
    const double spread = upper_quantile - lower_quantile;
    const double root = std::pow(as_double(sample.size()), 0.5);
    return spread / root;
}

}  // namespace

double resolve_half_width(Sample sample, double* bandwidth) noexcept {
    const double given = *bandwidth;
    const double width = given == 0.0 ? automatic_width(sample) : given;
    // Applies to given and automatic widths alike; 100 values with spread 8 give width 0.8 and
    // half-width 0.4.
    const double half_width = width * 0.5;
    *bandwidth = half_width;
    return half_width;
}

}  // namespace valdor
