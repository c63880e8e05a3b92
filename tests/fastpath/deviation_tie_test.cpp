// The tie bound of the window-mean estimator: whenever it claims to know
// whether D(current) > D(candidate), the two sums, formed as the estimator
// defines them, must agree; and it must actually decide ties that are not
// close, or the sorted path would sum every one.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/expect_bits.hpp"
#include "support/samples.hpp"
#include "window/deviation_tie.hpp"

namespace {

using namespace valdor::test;

// D(current) > D(candidate), each sum from +0.0 in index order.
bool summed(const std::vector<double>& values, double current, double candidate) {
    double current_deviations = 0.0;
    double candidate_deviations = 0.0;
    for (const double v : values) {
        current_deviations = current_deviations + (v - current) * (v - current);
        candidate_deviations = candidate_deviations + (v - candidate) * (v - candidate);
    }
    return current_deviations > candidate_deviations;
}

double mean_of(const std::vector<double>& values) {
    double sum = 0.0;
    for (const double v : values) sum = sum + v;
    return sum / static_cast<double>(values.size());
}

struct TieSample {
    const char* name;
    std::vector<double> values;
    double spread;  // the scale of the values about their mean
    bool decisive;  // false where the squares underflow and the bound must stand aside
};

// Two values, each repeated: every deviation sum adds the same two terms
// over and over, so that its rounding errors pile up in one direction
// instead of cancelling, towards the worst case the bound allows for.
std::vector<double> repeated_pair(int copies, double low, double high, bool interleaved) {
    std::vector<double> v;
    for (int k = 0; k < copies; ++k) {
        if (interleaved) {
            v.push_back(low);
            v.push_back(high);
        } else {
            v.insert(v.begin() + k, low);
            v.push_back(high);
        }
    }
    return v;
}

std::vector<TieSample> tie_samples() {
    return {
        {"repeated_pair_in_runs", repeated_pair(3000, 0.1, 0.7, false), 0.3, true},
        {"repeated_pair_interleaved", repeated_pair(3000, 0.1, 0.7, true), 0.3, true},
        {"repeated_thirds", std::vector<double>(5000, 1.0 / 3.0), 1e-3, false},
        {"evenly_spaced", evenly_spaced(1000, 1, 1), 300.0, true},
        {"tenths", evenly_spaced(999, -50, 0.1), 30.0, true},
        {"normal", normal_values(2000, 21), 1.0, true},
        {"mirrored", symmetric_values(500, 22), 1.0, true},
        {"large_offset", normal_values(2000, 23, 1.0, 1e9), 1.0, true},
        {"heavy_tailed", heavy_values(1000, 26), 10.0, true},
        {"sorted_heavy_tailed", sorted(heavy_values(5000, 28)), 10.0, true},
        {"small_scale", normal_values(500, 24, 1e-150), 1e-150, true},
        {"squares_underflow", normal_values(500, 25, 1e-200), 1e-200, false},
        {"subnormal_scale", normal_values(500, 27, 1e-310), 1e-310, false},
    };
}

// Pairs of points about the mean: mirror images (D equal in exact
// arithmetic), mirror images off by a relative epsilon, and pairs further
// apart, at many scales.
std::vector<std::pair<double, double>> pairs_about(double mean, double spread) {
    std::vector<std::pair<double, double>> pairs;
    for (double offset = spread * 1e-12; offset < spread * 10; offset *= 3.7) {
        for (const double epsilon : {0.0, 1e-16, -1e-16, 1e-13, -1e-13, 1e-9, -1e-9, 1e-5, -1e-5, 0.3}) {
            const double a = mean + offset;
            const double b = mean - offset * (1.0 + epsilon);
            pairs.emplace_back(a, b);
            pairs.emplace_back(b, a);
            pairs.emplace_back(std::nextafter(a, inf), b);
        }
        pairs.emplace_back(mean + offset, mean + 2.0 * offset);
    }
    return pairs;
}

TEST(DeviationTie, EveryProvenOutcomeIsTheOutcomeOfTheSums) {
    for (const TieSample& s : tie_samples()) {
        SCOPED_TRACE(s.name);
        valdor::DeviationTie tie(valdor::Sample(s.values.data(), s.values.size()));
        const double mean = mean_of(s.values);
        int proven = 0;
        int far_apart = 0;
        int far_apart_proven = 0;
        for (const auto& [current, candidate] : pairs_about(mean, s.spread)) {
            if (current == candidate) continue;
            const bool expected = summed(s.values, current, candidate);
            const std::optional<bool> outcome = tie.proven(current, candidate);
            if (outcome) {
                ++proven;
                EXPECT_EQ(expected, *outcome) << "current " << hex(current) << ", candidate " << hex(candidate);
            }
            EXPECT_EQ(expected, tie.candidate_wins(current, candidate));
            // Far from even: the exact difference of the two sums is above
            // 1e-6 of the sums themselves.
            const double gap = std::fabs((current - candidate) * ((current - mean) + (candidate - mean)));
            if (s.decisive && gap > 1e-6 * s.spread * s.spread) {
                ++far_apart;
                far_apart_proven += outcome.has_value();
            }
        }
        if (s.decisive) {
            EXPECT_GT(proven, 0);
        }
        EXPECT_EQ(far_apart, far_apart_proven) << "ties far from even were left to the sums";
    }
}

// On a sorted heavy-tailed sample the total variance is a few huge terms
// at the ends, and a bound proportional to n u Q leaves the ties of
// neighbouring windows to the sums. The bound that follows the partial sums
// must decide every tie whose exact difference exceeds 4 u n Q, a quarter
// of what a whole-sum bound needs.
TEST(DeviationTie, DecidesTheTiesOfNeighbouringWindowsOnSortedHeavyTails) {
    for (const std::uint64_t seed : {31u, 32u, 33u}) {
        const std::vector<double> values = sorted(heavy_values(20000, seed));
        valdor::DeviationTie tie(valdor::Sample(values.data(), values.size()));
        const double n = static_cast<double>(values.size());
        const double mean = mean_of(values);
        double squares = 0.0;
        for (const double v : values) squares += (v - mean) * (v - mean);
        const double needed = 4.0 * 0x1p-53 * n * squares;
        int decisive = 0;
        for (double step = 1e-9; step < 1.0; step *= 1.9) {
            for (const double at : {-0.3, -0.05, 0.0, 0.02, 0.4}) {
                const double current = at;
                const double candidate = at + step;
                const double difference =
                    std::fabs(n * (candidate - current) * ((candidate - mean) + (current - mean)));
                const std::optional<bool> outcome = tie.proven(current, candidate);
                if (outcome) {
                    EXPECT_EQ(summed(values, current, candidate), *outcome);
                }
                if (difference > needed) {
                    ++decisive;
                    EXPECT_TRUE(outcome.has_value())
                        << "seed " << seed << ", current " << hex(current) << ", candidate " << hex(candidate);
                }
            }
        }
        EXPECT_GT(decisive, 0);
    }
}

TEST(DeviationTie, StandsAsideWhereItsAssumptionsFail) {
    struct Case {
        const char* name;
        std::vector<double> values;
        double current;
        double candidate;
    };
    const Case cases[] = {
        {"nan_in_sample", {1, 2, qnan, 4}, 1.0, 3.0},
        {"infinity_in_sample", {1, 2, inf, 4}, 1.0, 3.0},
        {"value_beyond_2_to_480", {1, 2, 0x1p481, 4}, 1.0, 3.0},
        {"candidate_beyond_2_to_480", {1, 2, 3, 4}, 1.0, 0x1p481},
        {"infinite_candidate", {1, 2, 3, 4}, 1.0, inf},
        {"nan_candidate", {1, 2, 3, 4}, 1.0, qnan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        valdor::DeviationTie tie(valdor::Sample(c.values.data(), c.values.size()));
        EXPECT_FALSE(tie.proven(c.current, c.candidate).has_value());
        EXPECT_EQ(summed(c.values, c.current, c.candidate), tie.candidate_wins(c.current, c.candidate));
    }
}

}  // namespace
