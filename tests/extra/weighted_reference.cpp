/*
 * Works out weighted kernel densities, their mode, a bandwidth and two window estimates by direct
 * summation, as values to hold the library's entries against. The mode search evaluates the
 * density afresh at each candidate. Both window estimates start from one shared list of windows
 * and its largest weight, then differ in how they settle equal weights and average the members. A
 * value enters an estimate only when its weight is positive. Sums run in index order: the window
 * tests compare bits, and another order could round differently.
 */
#include "weighted_reference.hpp"

#include <cmath>
#include <limits>

namespace valdor::test {
namespace {

constexpr double factor = 0.39894228037538715;

double term(double position, double at, double bandwidth) {
    const double u = (position - at) / bandwidth;
    const double exponent = (-(u * u)) * 0.5;
    return std::exp(exponent) * factor;
}

}  // namespace

double reference_density(const WeightedCase& c, double at, double bandwidth) {
    double sum = 0.0;
    for (std::size_t j = 0; j < c.values.size(); ++j) {
        // The weight is tested before multiplying because 0 * NaN is NaN: a NaN value of weight
        // zero would otherwise spoil the whole sum.
        if (c.weight(j) > 0.0) sum = sum + c.weight(j) * term(c.values[j], at, bandwidth);
    }
    if (std::isfinite(c.lower)) {
        for (std::size_t j = 0; j < c.values.size(); ++j) {
            // The value mirrored in the bound: with lower 0 and value 0.3 the image is -0.3. At
            // the bound itself a value and its image contribute alike.
            const double image = (c.lower + c.lower) - c.values[j];
            if (c.weight(j) > 0.0) sum = sum + c.weight(j) * term(image, at, bandwidth);
        }
    }
    if (std::isfinite(c.upper)) {
        for (std::size_t j = 0; j < c.values.size(); ++j) {
            const double image = (c.upper + c.upper) - c.values[j];
            if (c.weight(j) > 0.0) sum = sum + c.weight(j) * term(image, at, bandwidth);
        }
    }
    // Images add to the sum but not to this divisor, since they only fold back the mass that falls
    // outside the bounds.
    double total = 0.0;
    for (std::size_t j = 0; j < c.values.size(); ++j) total = total + c.weight(j);
    return (1.0 / (bandwidth * total)) * sum;
}

double reference_mode(const WeightedCase& c, double bandwidth) {
    std::vector<double> candidates;
    for (std::size_t j = 0; j < c.values.size(); ++j) {
        if (c.weight(j) > 0.0) candidates.push_back(c.values[j]);
    }
    if (std::isfinite(c.lower)) candidates.push_back(c.lower);
    if (std::isfinite(c.upper)) candidates.push_back(c.upper);
    // Must come before candidates[0] is read. A finite bound is a candidate even when no value has
    // a positive weight.
    if (candidates.empty()) return std::numeric_limits<double>::quiet_NaN();
    double best = reference_density(c, candidates[0], bandwidth);
    double mode = candidates[0];
    for (std::size_t k = 1; k < candidates.size(); ++k) {
        const double density = reference_density(c, candidates[k], bandwidth);
        // Strictly greater, so equal densities keep the earliest candidate: values in index order,
        // then lower, then upper. A NaN density at the first candidate is never replaced, as
        // comparisons with NaN are false.
        if (density > best) {
            best = density;
            mode = candidates[k];
        }
    }
    return mode;
}

namespace {

// The weighted type 6 quantile, from the list of points.
double quantile(const std::vector<double>& v, const std::vector<double>& at, double prob) {
    // The positions run up to about the number of points. Four equal weights give 1, 2, 3, 4, so
    // prob 0.25 has target 1.25 and lands a quarter of the way from v[0] to v[1].
    const double target = prob * (at.back() + 1.0);
    // The added term is the interpolation below with both ends equal. It leaves a finite value as
    // it is, apart from turning -0.0 into 0.0, and makes an infinite one NaN.
    if (!(target > at.front())) return v.front() + (v.front() - v.front()) * 0.0;
    for (std::size_t k = 0; k + 1 < at.size(); ++k) {
        if (target == at[k]) return v[k] + (v[k] - v[k]) * 0.0;
        if (target > at[k] && target < at[k + 1]) {
            const double fraction = (target - at[k]) / (at[k + 1] - at[k]);
            return v[k] + (v[k + 1] - v[k]) * fraction;
        }
    }
    return v.back() + (v.back() - v.back()) * 0.0;
}

}  // namespace

double reference_bandwidth(const WeightedCase& c) {
    std::vector<double> v;
    std::vector<double> w;
    for (std::size_t j = 0; j < c.values.size(); ++j) {
        if (c.weight(j) > 0.0) {
            v.push_back(c.values[j]);
            w.push_back(c.weight(j));
        }
    }
    if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
    double total = 0.0;
    for (const double x : w) total = total + x;
    double squares = 0.0;
    for (const double x : w) squares = squares + x * x;
    // Weights 1, 1, 2 give total 4, squares 6, ratio 1.5 and an effective count of 4 / 1.5, about
    // 2.67. With n unit weights the ratio is 1, so the effective count is n and the variance
    // divisor below is n - 1.
    const double ratio = squares / total;
    const double effective = total / ratio;
    double moment = 0.0;
    for (std::size_t k = 0; k < v.size(); ++k) moment = moment + w[k] * v[k];
    const double mean = moment / total;
    double deviations = 0.0;
    for (std::size_t k = 0; k < v.size(); ++k) deviations = deviations + w[k] * ((v[k] - mean) * (v[k] - mean));
    const double sd = std::pow(deviations / (total - ratio), 0.5);

    // Dividing by the mean weight makes the positions independent of the weights' scale: 1, 1, 2
    // have mean 4/3 and positions 0.75, 1.5, 3.
    const double mean_weight = total / static_cast<double>(v.size());
    std::vector<double> at;
    double cumulative = 0.0;
    for (const double x : w) {
        cumulative = cumulative + x / mean_weight;
        at.push_back(cumulative);
    }
    const double spread = (quantile(v, at, 0.75) - quantile(v, at, 0.25)) / 1.349;
    const double root = std::pow(effective, 0.2);
    // The comparison also picks spread when sd is NaN. A single value of weight 1 has sd 0/0 and
    // spread 0, so the result is 0.
    return (0.51 / root) * (sd < spread ? sd : spread);
}

}  // namespace valdor::test

namespace valdor::test {
namespace {

struct ReferenceWindow {
    double centre;
    double lower;
    double upper;
    double weight;  // W
};

// Both ends are closed. A NaN value or a NaN end fails the comparisons, so it yields no member.
bool is_window_member(const WeightedCase& c, std::size_t j, const ReferenceWindow& window) {
    const double w = c.weight(j);
    const double v = c.values[j];
    return w > 0.0 && window.upper >= v && v >= window.lower;
}

// Phase one: every window with a member, and the largest weight among them.
std::vector<ReferenceWindow> windows_with_members(const WeightedCase& c, double half_width, double& largest) {
    std::vector<ReferenceWindow> windows;
    largest = 0.0;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
        if (!(c.weight(i) > 0.0)) continue;
        ReferenceWindow window{c.values[i], c.values[i] - half_width, c.values[i] + half_width, 0.0};
        bool has_member = false;
        for (std::size_t j = 0; j < c.values.size(); ++j) {
            if (!is_window_member(c, j, window)) continue;
            window.weight = window.weight + c.weight(j);
            has_member = true;
        }
        // A centre need not belong to its own window: a negative half-width puts upper below
        // lower, and a NaN centre or half-width makes the ends NaN.
        if (!has_member) continue;
        if (window.weight > largest) largest = window.weight;
        windows.push_back(window);
    }
    return windows;
}

// Runs over the whole sample, not just one window, so means from different windows are judged on
// the same points.
double deviation_sum(const WeightedCase& c, double estimate) {
    double total = 0.0;
    for (std::size_t j = 0; j < c.values.size(); ++j) {
        if (!(c.weight(j) > 0.0)) continue;
        const double d = c.values[j] - estimate;
        const double square = d * d;
        total = total + c.weight(j) * square;
    }
    return total;
}

}  // namespace

double reference_window_mean(const WeightedCase& c, double half_width) {
    double largest = 0.0;
    const std::vector<ReferenceWindow> windows = windows_with_members(c, half_width, largest);
    double estimate = std::numeric_limits<double>::quiet_NaN();
    bool first = true;
    for (const ReferenceWindow& window : windows) {
        // Exact equality is enough, because largest was copied from one of these very weights.
        if (window.weight != largest) continue;
        double weighted_sum = 0.0;
        for (std::size_t j = 0; j < c.values.size(); ++j) {
            if (is_window_member(c, j, window)) weighted_sum = weighted_sum + c.weight(j) * c.values[j];
        }
        const double mean = weighted_sum / window.weight;
        // The first mean is taken outright, since a comparison against the initial NaN would be
        // false. After that only a strictly smaller deviation sum replaces it, so equals keep the
        // earlier window.
        if (first || deviation_sum(c, estimate) > deviation_sum(c, mean)) estimate = mean;
        first = false;
    }
    return estimate;
}

double reference_distance_window(const WeightedCase& c, double half_width) {
    double largest = 0.0;
    const std::vector<ReferenceWindow> windows = windows_with_members(c, half_width, largest);
    const ReferenceWindow* chosen = nullptr;
    double chosen_scatter = 0.0;
    for (const ReferenceWindow& window : windows) {
        if (window.weight != largest) continue;
        // The scatter leaves the weights out; they enter only in the factors below.
        double scatter = 0.0;
        for (std::size_t j = 0; j < c.values.size(); ++j) {
            if (!is_window_member(c, j, window)) continue;
            const double d = c.values[j] - window.centre;
            scatter = scatter + d * d;
        }
        if (chosen == nullptr || chosen_scatter > scatter) {
            chosen = &window;
            chosen_scatter = scatter;
        }
    }
    if (chosen == nullptr) return std::numeric_limits<double>::quiet_NaN();
    std::vector<double> factors;
    std::vector<double> members;
    for (std::size_t j = 0; j < c.values.size(); ++j) {
        if (!is_window_member(c, j, *chosen)) continue;
        const double d = c.values[j] - chosen->centre;
        // Members at distances 0, 0.3 and 0.4 have scatter 0.25 and shares 0, 0.36 and 0.64, so
        // their weights are multiplied by 1, 0.64 and 0.36. When every member sits on the centre
        // the scatter is 0, and 0/0 makes the result NaN.
        const double share = (d * d) / chosen_scatter;
        factors.push_back(c.weight(j) * (1.0 - share));
        members.push_back(c.values[j]);
    }
    double factor_total = 0.0;
    double weighted_sum = 0.0;
    for (std::size_t k = 0; k < factors.size(); ++k) {
        factor_total = factor_total + factors[k];
        weighted_sum = weighted_sum + members[k] * factors[k];
    }
    return weighted_sum / factor_total;
}

}  // namespace valdor::test
