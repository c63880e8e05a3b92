/*
 * Computes a skewness sign, an interpolated quantile, a Gaussian kernel density and three mode
 * estimates with direct loops over the sample. The window estimators histestim and distestim get
 * their half-width from half_width, which falls back on two quantiles when the width is zero;
 * kernestim falls back on smoothPar, which uses the quartiles. Quantiles are taken by index, so
 * values must be in ascending order for those fallbacks to mean anything. No state outlives a
 * call, but the bandwidth argument is both input and output.
 */
#include "reference/reference.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace valdor::reference {
namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// The half-width of the window estimators, written back through `bandwidth`.
double half_width(const double* values, int count, double* bandwidth) {
    double width = *bandwidth;
    // Both 0.0 and -0.0 select the automatic width. For the values 1 to 39 the positions are 38
    // and 0, so the width is 38 / sqrt(39), about 6.08, and about 3.04 is written back. Without
    // values the quantiles are NaN, and so is the result.
    if (width == 0.0) {
        const double q_hi = quantile(values, count, 0.975);
        const double q_lo = quantile(values, count, 0.025);
        const double d = q_hi - q_lo;
        const double r = std::pow(static_cast<double>(count), 0.5);
        width = d / r;
    }
    // The caller gets back half of what it passed, so feeding the result into another call halves
    // it again.
    const double h = width * 0.5;
    *bandwidth = h;
    return h;
}

// Both ends belong to the window, and a NaN value or bound makes the test false.
bool is_member(double v, double lower, double upper) { return upper >= v && v >= lower; }

}  // namespace

void skewcheck(const double* values, const int* count, int* positive) {
    const int n = *count;
    if (n < 1) return;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum = sum + values[i];
    const double mean = sum / static_cast<double>(n);
    double total = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = values[i] - mean;
        total = total + std::pow(d, 3.0);
    }
    // The flag is only ever raised: a zero, negative or NaN total leaves the caller's value in
    // place.
    if (total > 0.0) *positive = 1;
}

double quantile(const double* values, int count, double prob) {
    if (count <= 0 || std::isnan(prob) || std::isinf(prob)) return not_a_number;
    // Positions count from zero: prob 0.5 of 3 values gives 0.5 * 4 - 1 = 1, the middle one.
    // Widening before adding 1 keeps a count of INT_MAX from overflowing.
    const double position = prob * static_cast<double>(static_cast<std::int64_t>(count) + 1) - 1.0;
    // Positions outside the sample take both indices at the nearer end and
    // keep the fraction (none for an infinite position).
    std::int64_t lower;
    std::int64_t upper;
    double fraction;
    if (position < 0.0 || position > static_cast<double>(count - 1)) {
        lower = upper = position < 0.0 ? 0 : count - 1;
        // Subtracting the floor of an infinite position would give NaN, hence the explicit 0. With
        // finite values the fraction has no weight here, since both indices name the same element.
        fraction = std::isinf(position) ? 0.0 : position - std::floor(position);
    } else {
        lower = static_cast<std::int64_t>(std::floor(position));
        upper = static_cast<std::int64_t>(std::ceil(position));
        fraction = position - static_cast<double>(lower);
    }
    const double v = values[lower];
    const double w = values[upper];
    const double difference = w - v;
    const double product = difference * fraction;
    return v + product;
}

double smoothPar(const double* values, int count) {
    const double n = static_cast<double>(count);
    double sum_of_squares = 0.0;
    if (count > 0) {
        double sum = 0.0;
        for (int i = 0; i < count; ++i) sum = sum + values[i];
        const double mean = sum / n;
        for (int i = 0; i < count; ++i) {
            const double d = values[i] - mean;
            sum_of_squares = sum_of_squares + d * d;
        }
    }
    // One value gives 0 / 0, a NaN variance. The subtraction is done in 64 bits so that INT_MIN
    // does not overflow.
    const double variance = sum_of_squares / static_cast<double>(static_cast<std::int64_t>(count) - 1);
    const double sd = std::pow(variance, 0.5);
    const double q1 = quantile(values, count, 0.25);
    const double q3 = quantile(values, count, 0.75);
    const double iqr_term = (q3 - q1) / 1.349;
    const double root = std::pow(n, 0.2);
    double spread;
    // A NaN sd fails this comparison and leaves the quartile term, so a single finite value yields
    // a bandwidth of 0, not NaN. Swapping the operands would change that.
    if (sd < iqr_term) {
        spread = sd;
    } else {
        spread = iqr_term;
    }
    const double factor = 0.51 / root;
    return factor * spread;
}

double kernel(const double* values, int count, double bandwidth, int center) {
    if (count <= 0 || center < 0 || center >= count) return not_a_number;
    const double h = bandwidth;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const double difference = values[i] - values[center];
        // With a bandwidth of 0 the centre's own term is 0 / 0, which turns the whole density into
        // NaN.
        const double u = difference / h;
        const double square = u * u;
        const double a = (-square) * 0.5;
        const double term = std::exp(a) * 0.39894228037538715;
        sum = sum + term;
    }
    const double product = h * static_cast<double>(count);
    const double reciprocal = 1.0 / product;
    return reciprocal * sum;
}

void kernestim(const double* values, const int* count, double* bandwidth, double* mode) {
    const int n = *count;
    double h = *bandwidth;
    if (h == 0.0) {
        h = smoothPar(values, n);
        *bandwidth = h;
    }
    // Tested after the automatic bandwidth, so an empty sample still has a zero bandwidth
    // replaced, by NaN.
    if (n < 1) {
        *mode = not_a_number;
        return;
    }
    double best = kernel(values, n, h, 0);
    int index = 0;
    for (int i = 1; i < n; ++i) {
        const double d = kernel(values, n, h, i);
        // Ties keep the earliest value, and a NaN density at index 0 is never displaced. For 0, 1,
        // 2 with bandwidth 1 the densities are about 0.232, 0.294 and 0.232, so the mode is 1.
        if (d > best) {
            best = d;
            index = i;
        }
    }
    *mode = values[index];
}

void histestim(const double* values, const int* count, double* bandwidth, double* mode) {
    const int n = *count;
    const double h = half_width(values, n, bandwidth);
    // The bandwidth has been written by now, but the mode stays untouched.
    if (n <= 0) return;
    int best_count = 0;
    for (int i = 0; i < n; ++i) {
        const double c = values[i];
        const double upper = c + h;
        const double lower = c - h;
        double sum = 0.0;
        int m = 0;
        for (int j = 0; j < n; ++j) {
            if (is_member(values[j], lower, upper)) {
                sum = sum + values[j];
                m = m + 1;
            }
        }
        if (m > best_count) {
            *mode = sum / static_cast<double>(m);
            best_count = m;
        } else if (m == best_count) {
            const double a = sum / static_cast<double>(m);
            // With a best count of 0 this reads the caller's value; the NaN
            // candidate 0 / 0 then loses whatever it is.
            const double b = *mode;
            double d_b = 0.0;
            double d_a = 0.0;
            // Equal counts are settled by squared distance to the whole sample, not just the
            // window. For 0, 1, 8, 9, 20 and half-width 1, the means 0.5 and 8.5 both have two
            // members; their sums are 509.25 and 261.25, so 8.5 replaces 0.5.
            for (int j = 0; j < n; ++j) {
                d_b = d_b + (values[j] - b) * (values[j] - b);
                d_a = d_a + (values[j] - a) * (values[j] - a);
            }
            if (d_b > d_a) *mode = a;
        }
    }
}

void distestim(const double* values, const int* count, double* bandwidth, double* mode) {
    const int n = *count;
    const double h = half_width(values, n, bandwidth);
    if (n <= 0) return;
    // Both buffers are reused for each centre, and only their first m slots belong to the current
    // window.
    std::vector<double> member_values(static_cast<std::size_t>(n));
    std::vector<double> member_distances(static_cast<std::size_t>(n));
    int best_count = 0;
    double best_scatter = 0.0;
    for (int i = 0; i < n; ++i) {
        const double c = values[i];
        const double upper = c + h;
        const double lower = c - h;
        double s = 0.0;
        int m = 0;
        for (int j = 0; j < n; ++j) {
            const double v = values[j];
            if (is_member(v, lower, upper)) {
                member_values[static_cast<std::size_t>(m)] = v;
                const double d = (v - c) * (v - c);
                s = s + d;
                member_distances[static_cast<std::size_t>(m)] = d;
                m = m + 1;
            }
        }
        if (m < best_count) continue;
        double w_sum = 0.0;
        double a_sum = 0.0;
        if (m >= 1) {
            for (int k = 0; k < m; ++k) {
                const auto slot = static_cast<std::size_t>(k);
                // Members nearer the centre weigh more. Around 1 in 0, 1, 3 with half-width 2, the
                // squared distances 1, 0, 4 sum to 5 and give weights 0.8, 1, 0.2, hence 1.6 / 2 =
                // 0.8. When s is 0, as for a lone member, the weights are NaN.
                member_distances[slot] = 1.0 - (member_distances[slot] / s);
            }
            for (int k = 0; k < m; ++k) {
                const auto slot = static_cast<std::size_t>(k);
                w_sum = w_sum + member_distances[slot];
                a_sum = a_sum + member_values[slot] * member_distances[slot];
            }
        }
        // On equal counts the smaller scatter wins, and a full tie keeps the earlier centre. An
        // empty window has scatter 0, which cannot beat the initial 0, so the mode is not written
        // from 0 / 0.
        if (m > best_count || (m == best_count && best_scatter > s)) {
            *mode = a_sum / w_sum;
            best_count = m;
            best_scatter = s;
        }
    }
}

}  // namespace valdor::reference
