#include "extra/weighted/weighted_bandwidth.hpp"

#include <cmath>
#include <cstddef>
#include <limits>

#include "base/arithmetic.hpp"

namespace valdor {

// Unit weights: c_j = fl(1 / fl(n / n)) = 1, C_k = k exactly, P = fl(p *
// (n + 1)). sample_quantile takes fl(P - 1) as its 0-based position, which
// is exact for P >= 1, and its fraction fl(P - 1) - floor(fl(P - 1)) equals
// P - floor(P) here, fl(P - C_k) / 1; below P = 1 both give v_1, from P = n
// on both give v_n (at P = n exactly, v_n + (v_n - v_n) * 0 = v_n too).
double weighted_quantile(Sample values, Weights weights, double prob) noexcept {
    double total = 0.0;
    double positive = 0.0;
    for (std::size_t j = 0; j < values.size(); ++j) {
        if (!takes_part(weights[j])) continue;
        total = total + weights[j];
        positive = positive + 1.0;
    }
    if (positive == 0.0 || !is_finite(prob)) return std::numeric_limits<double>::quiet_NaN();
    const double mean_weight = total / positive;

    // First the cumulative position of the last value, for P.
    double last_position = 0.0;
    for (std::size_t j = 0; j < values.size(); ++j) {
        if (takes_part(weights[j])) last_position = last_position + weights[j] / mean_weight;
    }
    const double target = prob * (last_position + 1.0);

    // The two points around P and the fraction between them, as type 6
    // forms them: a P on a point, or beyond the first or the last, takes
    // that point twice with a fraction of 0 (v + (v - v) * 0, as sample_quantile
    // forms it, so that -0.0 and the infinities come out as they do there).
    double lower = std::numeric_limits<double>::quiet_NaN();
    double upper = lower;
    double fraction = 0.0;
    double position = 0.0;
    double previous_position = 0.0;
    bool first = true;
    for (std::size_t j = 0; j < values.size(); ++j) {
        if (!takes_part(weights[j])) continue;
        position = position + weights[j] / mean_weight;
        const double v = values[j];
        if (first) {
            lower = upper = v;
            first = false;
            if (!(target > position)) break;
        } else if (target < position) {
            upper = v;
            fraction = (target - previous_position) / (position - previous_position);
            break;
        } else {
            lower = upper = v;
            if (target == position) break;
        }
        previous_position = position;
    }
    return lower + (upper - lower) * fraction;
}

double weighted_rule_of_thumb_bandwidth(Sample values, Weights weights) noexcept {
    double total = 0.0;
    double squares = 0.0;
    double weighted_sum = 0.0;
    for (std::size_t j = 0; j < values.size(); ++j) {
        const double w = weights[j];
        if (!takes_part(w)) continue;
        total = total + w;
        squares = squares + w * w;
        weighted_sum = weighted_sum + w * values[j];
    }
    const double ratio = squares / total;
    const double effective_count = total / ratio;
    const double mean = weighted_sum / total;
    double deviations = 0.0;
    for (std::size_t j = 0; j < values.size(); ++j) {
        const double w = weights[j];
        if (!takes_part(w)) continue;
        deviations = deviations + w * squared_distance(values[j], mean);
    }
    const double standard_deviation = std::pow(deviations / (total - ratio), 0.5);

    const double lower_quartile = weighted_quantile(values, weights, 0.25);
    const double upper_quartile = weighted_quantile(values, weights, 0.75);
    const double quartile_spread = (upper_quartile - lower_quartile) / 1.349;

    const double root = std::pow(effective_count, 0.2);
    const double spread = standard_deviation < quartile_spread ? standard_deviation : quartile_spread;
    return (0.51 / root) * spread;
}

}  // namespace valdor
