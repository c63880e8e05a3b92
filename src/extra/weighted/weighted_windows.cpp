#include "extra/weighted/weighted_windows.hpp"

#include <cmath>
#include <cstddef>

#include "base/arithmetic.hpp"
#include "extra/weighted/weighted_bandwidth.hpp"

namespace valdor {
namespace {

// The window around `centre`: its bounds as the unweighted estimators form
// them, and its membership test (ordered comparisons: false for NaN).
struct Window {
    double lower;
    double upper;
    bool holds(double v) const noexcept { return upper >= v && v >= lower; }
};

Window window_around(double centre, double half_width) noexcept { return {centre - half_width, centre + half_width}; }

// A window's weight W and weighted sum A, in index order from +0.0.
struct WindowSums {
    double weight = 0.0;
    double weighted_sum = 0.0;
};

WindowSums window_sums(Sample sample, Weights weights, Window window) noexcept {
    WindowSums sums;
    for (std::size_t j = 0; j < sample.size(); ++j) {
        const double w = weights[j];
        if (!takes_part(w) || !window.holds(sample[j])) continue;
        sums.weight = sums.weight + w;
        sums.weighted_sum = sums.weighted_sum + w * sample[j];
    }
    return sums;
}

// The weighted sum of squared deviations from `estimate` over the values of
// positive weight: the tie rule's measure.
double weighted_deviations(Sample sample, Weights weights, double estimate) noexcept {
    double total = 0.0;
    for (std::size_t j = 0; j < sample.size(); ++j) {
        const double w = weights[j];
        if (takes_part(w)) total = total + w * squared_distance(sample[j], estimate);
    }
    return total;
}

// A window's weight and its scatter S = sum d_j over the members.
struct WindowSpread {
    double weight = 0.0;
    double scatter = 0.0;
};

WindowSpread window_spread(Sample sample, Weights weights, double centre, Window window) noexcept {
    WindowSpread spread;
    for (std::size_t j = 0; j < sample.size(); ++j) {
        const double w = weights[j];
        if (!takes_part(w) || !window.holds(sample[j])) continue;
        spread.weight = spread.weight + w;
        spread.scatter = spread.scatter + squared_distance(sample[j], centre);
    }
    return spread;
}

// The distance-weighted mean of the window: each squared distance is formed
// again as in window_spread, to the same bits.
double distance_weighted_mean(Sample sample, Weights weights, double centre, Window window, double scatter) noexcept {
    double factor_total = 0.0;
    double weighted_sum = 0.0;
    for (std::size_t j = 0; j < sample.size(); ++j) {
        const double w = weights[j];
        if (!takes_part(w) || !window.holds(sample[j])) continue;
        const double factor = w * (1.0 - squared_distance(sample[j], centre) / scatter);
        factor_total = factor_total + factor;
        weighted_sum = weighted_sum + sample[j] * factor;
    }
    return weighted_sum / factor_total;
}

}  // namespace

// A window without members has W = +0.0 and is passed over: in the
// unweighted estimator its count 0 can only tie a best count of 0, and the
// tie's candidate 0 / 0 = NaN then loses (its deviation sum is NaN), so
// skipping it changes nothing.
std::optional<double> weighted_window_mean_mode(Sample sample, Weights weights, double half_width) noexcept {
    std::optional<double> estimate;
    double best_weight = 0.0;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        if (!takes_part(weights[i])) continue;
        const WindowSums sums = window_sums(sample, weights, window_around(sample[i], half_width));
        if (!(sums.weight > 0.0)) continue;
        const double mean = sums.weighted_sum / sums.weight;
        if (sums.weight > best_weight) {
            estimate = mean;
            best_weight = sums.weight;
        } else if (sums.weight == best_weight &&
                   weighted_deviations(sample, weights, *estimate) > weighted_deviations(sample, weights, mean)) {
            estimate = mean;
        }
    }
    return estimate;
}

std::optional<double> weighted_distance_window_mode(Sample sample, Weights weights, double half_width) noexcept {
    std::optional<double> estimate;
    double best_weight = 0.0;
    double best_scatter = 0.0;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        if (!takes_part(weights[i])) continue;
        const double centre = sample[i];
        const Window window = window_around(centre, half_width);
        const WindowSpread spread = window_spread(sample, weights, centre, window);
        if (!(spread.weight > 0.0)) continue;
        if (spread.weight > best_weight || (spread.weight == best_weight && best_scatter > spread.scatter)) {
            estimate = distance_weighted_mean(sample, weights, centre, window, spread.scatter);
            best_weight = spread.weight;
            best_scatter = spread.scatter;
        }
    }
    return estimate;
}

double weighted_automatic_width(Sample ascending, Weights weights) noexcept {
    double total = 0.0;
    double squares = 0.0;
    for (std::size_t j = 0; j < ascending.size(); ++j) {
        const double w = weights[j];
        if (!takes_part(w)) continue;
        total = total + w;
        squares = squares + w * w;
    }
    const double effective_count = total / (squares / total);
    const double upper_quantile = weighted_quantile(ascending, weights, 0.975);
    const double lower_quantile = weighted_quantile(ascending, weights, 0.025);
    const double spread = upper_quantile - lower_quantile;
    return spread / std::pow(effective_count, 0.5);
}

}  // namespace valdor
