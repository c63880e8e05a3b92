#include "extra/weighted/weighted_windows.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

#include "base/arithmetic.hpp"
#include "base/scratch_buffer.hpp"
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

// The centres whose windows are looked at: every one, or the candidates
// that the bound left (ascending indices).
class Centres {
public:
    explicit Centres(std::size_t count) noexcept : count_(count) {}
    explicit Centres(std::span<const std::size_t> chosen) noexcept : chosen_(chosen), listed_(true) {}
    std::size_t size() const noexcept { return listed_ ? chosen_.size() : count_; }
    std::size_t operator[](std::size_t k) const noexcept { return listed_ ? chosen_[k] : k; }

private:
    std::size_t count_ = 0;
    std::span<const std::size_t> chosen_;
    bool listed_ = false;
};

// Both estimators visit the centres in index order and let a window of
// larger weight replace the estimate. A window without members has W = +0.0
// and is passed over: in the unweighted estimator its count 0 can only tie
// a best count of 0, and the tie's candidate 0 / 0 = NaN then loses (its
// deviation sum is NaN), so skipping it changes nothing.
std::optional<double> window_mean_over(Sample sample, Weights weights, double half_width, Centres centres) noexcept {
    std::optional<double> estimate;
    double best_weight = 0.0;
    for (std::size_t k = 0; k < centres.size(); ++k) {
        const std::size_t i = centres[k];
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

std::optional<double> distance_window_over(Sample sample, Weights weights, double half_width,
                                           Centres centres) noexcept {
    std::optional<double> estimate;
    double best_weight = 0.0;
    double best_scatter = 0.0;
    for (std::size_t k = 0; k < centres.size(); ++k) {
        const std::size_t i = centres[k];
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

// ---- The bound that leaves out windows too light to matter -------------
//
// Only the windows of the largest weight W* decide either estimate: the
// first of them replaces whatever estimate the lighter windows before it
// left (its weight is larger than theirs), and after it only windows of
// weight W* are compared. So the loops above give the same result over any
// set of centres that holds every window of weight W*, in index order. The
// bound finds such a set without summing every window in index order.
//
// A sorted copy of the m values of positive weight (NaN left out: it is
// never a member) gives each window's members as one run [lo, hi) of it:
// membership, upper >= v && v >= lower, is monotone in v for the sorted
// values, so two searches by the same comparisons find the run (a NaN bound
// gives an empty one; -0.0 and +0.0 compare equal in both). With the prefix
// sums P_k = fl(P_(k-1) + w_(k)) of the copy's weights, A = fl(P_hi - P_lo)
// approximates the window's exact weight T (the real sum of its members'
// weights) and W, its sum in index order, lies within
//     W - A <= (3 g / (1 - g) + 2u) P_m <= 5 m u P_m,  g = gamma_(m-1)
// (u = 2^-53, gamma_k = k u / (1 - k u); a sum of at most m nonnegative
// terms in any order is within gamma_(m-1) of its exact value, so W <= T
// (1 + g), |P_k - S_k| <= g S_m for the exact prefix sums S_k, T <= S_m <=
// P_m / (1 - g), and the subtraction adds at most u A <= 2u P_m; m < 2^31
// keeps m u below 2^-22). The slack fl(fl(m * 2^-50) * P_m) is 8 m u P_m
// rounded once (the first product is exact, a power of two times m), and
// fl(A + slack) loses at most u (A + slack) < 2u P_m to rounding, so
// fl(A + slack) >= A + 8 m u P_m (1 - u) - 2u P_m >= A + 5 m u P_m >= W
// for every m >= 1. With L the exact weight W of one window (the one of
// largest A), a window whose fl(A + slack) < L has W < L <= W* and is left
// out. Additions of nonnegative
// doubles are exact where they are subnormal, but a slack that underflows
// is not the bound: totals below 2^-900 (and infinite ones, or above
// 2^1000, where the slack or fl(A + slack) could overflow) take every
// centre instead.

struct WeightedValue {
    double value;
    double weight;
};

constexpr double smallest_bounded_total = 0x1p-900;
constexpr double largest_bounded_total = 0x1p1000;

// The run [lo, hi) of the sorted copy that holds the window's members.
struct Run {
    std::size_t lo;
    std::size_t hi;
};

Run members_run(std::span<const WeightedValue> sorted, Window window) noexcept {
    const auto below = [&](const WeightedValue& m) { return !(m.value >= window.lower); };
    const auto within_top = [&](const WeightedValue& m) { return window.upper >= m.value; };
    const std::size_t lo =
        static_cast<std::size_t>(std::partition_point(sorted.begin(), sorted.end(), below) - sorted.begin());
    const std::size_t hi =
        static_cast<std::size_t>(std::partition_point(sorted.begin(), sorted.end(), within_top) - sorted.begin());
    return {lo, hi};
}

// The centres that the bound cannot leave out, in ascending index order;
// false when the scratch cannot be had or the total is outside the bounded
// range (the caller then takes every centre).
bool heavy_window_centres(Sample sample, Weights weights, double half_width, ScratchBuffer<std::size_t>& chosen,
                          Reallocate reallocate) noexcept {
    ScratchBuffer<WeightedValue> sorted(reallocate);
    ScratchBuffer<double> prefix(reallocate);
    if (!sorted.reserve(sample.size()) || !prefix.reserve(sample.size() + 1)) return false;
    for (std::size_t j = 0; j < sample.size(); ++j) {
        if (takes_part(weights[j]) && sample[j] == sample[j]) sorted.push({sample[j], weights[j]});
    }
    std::sort(sorted.data(), sorted.data() + sorted.size(),
              [](const WeightedValue& a, const WeightedValue& b) { return a.value < b.value; });
    prefix.push(0.0);
    for (std::size_t k = 0; k < sorted.size(); ++k) prefix.push(prefix[k] + sorted[k].weight);
    const double total = prefix[sorted.size()];
    if (!(total >= smallest_bounded_total && total <= largest_bounded_total)) return false;
    const double slack = (static_cast<double>(sorted.size()) * 0x1p-50) * total;

    const auto approximate_weight = [&](std::size_t i) {
        const Run run = members_run(sorted.span(), window_around(sample[i], half_width));
        return run.lo < run.hi ? prefix[run.hi] - prefix[run.lo] : 0.0;
    };
    std::size_t heaviest = sample.size();
    double heaviest_weight = -1.0;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        if (!takes_part(weights[i]) || sample[i] != sample[i]) continue;
        const double a = approximate_weight(i);
        if (a > heaviest_weight) {
            heaviest_weight = a;
            heaviest = i;
        }
    }
    if (heaviest == sample.size()) return true;  // no centre: no window has a member
    const double floor_weight = window_sums(sample, weights, window_around(sample[heaviest], half_width)).weight;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        if (!takes_part(weights[i]) || sample[i] != sample[i]) continue;
        if (!(approximate_weight(i) + slack < floor_weight) && !chosen.push(i)) return false;
    }
    return true;
}

template <class Estimator>
std::optional<double> over_heavy_windows(Sample sample, Weights weights, double half_width, Reallocate reallocate,
                                         Estimator estimator) noexcept {
    ScratchBuffer<std::size_t> chosen(reallocate);
    if (!heavy_window_centres(sample, weights, half_width, chosen, reallocate)) {
        return estimator(sample, weights, half_width, Centres(sample.size()));
    }
    return estimator(sample, weights, half_width, Centres(chosen.span()));
}

}  // namespace

std::optional<double> weighted_window_mean_mode(Sample sample, Weights weights, double half_width,
                                                Reallocate reallocate) noexcept {
    return over_heavy_windows(sample, weights, half_width, reallocate, window_mean_over);
}

std::optional<double> weighted_distance_window_mode(Sample sample, Weights weights, double half_width,
                                                    Reallocate reallocate) noexcept {
    return over_heavy_windows(sample, weights, half_width, reallocate, distance_window_over);
}

std::optional<double> weighted_window_mean_plain(Sample sample, Weights weights, double half_width) noexcept {
    return window_mean_over(sample, weights, half_width, Centres(sample.size()));
}

std::optional<double> weighted_distance_window_plain(Sample sample, Weights weights, double half_width) noexcept {
    return distance_window_over(sample, weights, half_width, Centres(sample.size()));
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
