// The weighted, bounded report of every mode against its plain definition
// (weighted_modes_reference.hpp, on the plain weighted density), bit for
// bit: a table of cases that pin what weights and bounds change, the inputs
// that give one row of NaN, generated samples with adversarial weights and
// bounds, and with unit weights and no bound valdor_modes' report itself.
// VALDOR_DIFFERENTIAL_SCALE=<n> runs n times as many generated cases.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extra/weighted/weighted_modes.hpp"
#include "mode_rows.hpp"
#include "support/bits.hpp"
#include "support/failing_scratch.hpp"
#include "support/generators.hpp"
#include "valdor_extra.h"
#include "weighted_cases.hpp"
#include "weighted_modes_reference.hpp"

namespace {

using namespace valdor::test;

using Rows = std::vector<ModesRow>;

// Through the exported entry, sized by a first call.
Rows library_weighted_modes(const WeightedCase& c, double bandwidth, double min_prominence) {
    const int count = static_cast<int>(c.values.size());
    const int needed = valdor_weighted_modes(c.values.data(), c.weight_data(), count, bandwidth, c.lower, c.upper,
                                             min_prominence, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_GE(needed, 0);
    if (needed <= 0) return {};
    std::vector<double> col[6];
    for (auto& column : col) column.assign(static_cast<std::size_t>(needed), unwritten());
    EXPECT_EQ(valdor_weighted_modes(c.values.data(), c.weight_data(), count, bandwidth, c.lower, c.upper,
                                    min_prominence, needed, col[0].data(), col[1].data(), col[2].data(), col[3].data(),
                                    col[4].data(), col[5].data()),
              needed);
    Rows rows;
    for (std::size_t i = 0; i < static_cast<std::size_t>(needed); ++i) {
        rows.push_back({col[0][i], col[1][i], col[2][i], col[3][i], col[4][i], col[5][i]});
    }
    return rows;
}

Rows rows_of(const valdor::ScratchBuffer<valdor::ModeRow>& rows) {
    Rows out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const valdor::ModeRow& r = rows[i];
        out.push_back({r.location, r.density, r.prominence, r.basin_low, r.basin_high, r.mass});
    }
    return out;
}

// The every-point path itself, which the entry passes over for unit
// weights without bounds.
Rows every_point_modes(const WeightedCase& c, double bandwidth, double min_prominence) {
    const valdor::Sample sample(c.values.data(), c.values.size());
    valdor::ScratchBuffer<valdor::ModeRow> rows;
    const valdor::WeightedModesOutcome outcome = valdor::weighted_modes_of(
        sample, valdor::Weights(c.weight_data()), valdor::Support{c.lower, c.upper}, bandwidth, min_prominence,
        valdor::WeightedModesPath::every_point, rows, std::realloc);
    EXPECT_NE(outcome, valdor::WeightedModesOutcome::out_of_scratch);
    if (outcome == valdor::WeightedModesOutcome::not_a_number) return {{qnan, qnan, qnan, qnan, qnan, qnan}};
    return rows_of(rows);
}

Rows library_modes(const std::vector<double>& v, double bandwidth, double min_prominence) {
    const int count = static_cast<int>(v.size());
    const int needed = valdor_modes(v.data(), count, bandwidth, min_prominence, 0, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr);
    if (needed <= 0) return {};
    std::vector<double> col[6];
    for (auto& column : col) column.assign(static_cast<std::size_t>(needed), unwritten());
    valdor_modes(v.data(), count, bandwidth, min_prominence, needed, col[0].data(), col[1].data(), col[2].data(),
                 col[3].data(), col[4].data(), col[5].data());
    Rows rows;
    for (std::size_t i = 0; i < static_cast<std::size_t>(needed); ++i) {
        rows.push_back({col[0][i], col[1][i], col[2][i], col[3][i], col[4][i], col[5][i]});
    }
    return rows;
}

// valdor_weighted_kernestim's mode with the same bandwidth and bounds on
// the same array is one of the locations of a report that is not NaN, but
// where the first value of positive weight is infinite (its density is
// NaN, and kernestim's rules keep it) or the densities overflow.
void expect_kernestim_among(const WeightedCase& c, double bandwidth, const Rows& rows) {
    if (rows.empty() || std::isnan(rows[0].location)) return;
    for (std::size_t j = 0; j < c.values.size(); ++j) {
        if (c.weight(j) > 0.0) {
            if (std::isinf(c.values[j])) return;
            break;
        }
    }
    for (const ModesRow& r : rows) {
        if (std::isinf(r.density)) return;
    }
    const int count = static_cast<int>(c.values.size());
    double h = bandwidth;
    double mode = qnan;
    valdor_weighted_kernestim(c.values.data(), c.weight_data(), &count, c.lower, c.upper, &h, &mode);
    bool found = false;
    for (const ModesRow& r : rows) found = found || same_bits(r.location, mode);
    EXPECT_TRUE(found) << "kernestim " << hex(mode) << " not among\n" << describe(rows);
}

constexpr double not_bounded = INFINITY;

struct RuleCase {
    const char* name;
    WeightedCase sample;
    double bandwidth;
    double min_prominence;
    std::vector<double> locations;  // expected, bit for bit
    std::vector<double> basin_lows;
    std::vector<double> basin_highs;
};

TEST(WeightedModes, FollowTheRules) {
    const RuleCase cases[] = {
        // Without its zero weight 50 would close the last basin.
        {"a zero weight takes its value out, a NaN too",
         {{0.0, 0.1, 0.2, 5.0, 50.0, qnan, 10.0, 10.1, 10.2},
          {1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 2.0, 2.0, 2.0},
          -not_bounded,
          not_bounded},
         1.0,
         0.1,
         {0.1, 10.1},
         {0.0, 5.0},
         {0.2, 10.2}},
        // Unweighted the pair near 10 would be no peak (a value next to
        // denser ground); weighted it is the highest mode.
        {"weights raise a smaller cluster above a larger one",
         {{0.0, 0.1, 0.2, 5.0, 10.0, 10.1}, {1.0, 1.0, 1.0, 1.0, 4.0, 4.0}, -not_bounded, not_bounded},
         1.0,
         0.1,
         {0.1, 10.0},
         {0.0, 5.0},
         {0.2, 10.1}},
        // Values piled against a bound of 0: the reflected density is
        // highest at the bound, which is reported (with +0.0's bits) and
        // opens the first basin.
        {"a density highest at the lower bound reports the bound",
         {{0.05, 0.1, 0.2, 0.4, 1.5, 2.9, 3.0, 3.1}, {}, 0.0, not_bounded},
         0.5,
         0.1,
         {0.0, 3.0},
         {0.0, 1.5},
         {0.4, 3.1}},
        {"a value at the bound is that point, with the value's bits",
         {{0.3, -0.0, 0.2}, {}, 0.0, not_bounded},
         0.5,
         0.1,
         {-0.0},
         {-0.0},
         {0.3}},
        {"the upper bound closes the last basin",
         {{0.1, 0.2, 0.3, 1.0, 1.4, 1.5, 1.6}, {}, -not_bounded, 2.0},
         0.2,
         0.1,
         {0.2, 1.5},
         {0.1, 1.0},
         {0.3, 2.0}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Rows rows = library_weighted_modes(c.sample, c.bandwidth, c.min_prominence);
        EXPECT_TRUE(SameRows(reference_weighted_modes(c.sample, c.bandwidth, c.min_prominence), rows));
        ASSERT_EQ(rows.size(), c.locations.size()) << describe(rows);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_PRED2(same_bits, rows[i].location, c.locations[i]);
            EXPECT_PRED2(same_bits, rows[i].basin_low, c.basin_lows[i]);
            EXPECT_PRED2(same_bits, rows[i].basin_high, c.basin_highs[i]);
            EXPECT_PRED2(same_bits, rows[i].density,
                         valdor_bounded_kernel(c.sample.values.data(), c.sample.weight_data(),
                                               static_cast<int>(c.sample.values.size()), c.bandwidth, c.sample.lower,
                                               c.sample.upper, rows[i].location));
        }
        expect_kernestim_among(c.sample, c.bandwidth, rows);
    }
}

TEST(WeightedModes, WeighTheBasins) {
    // Two basins, split at 5 (the lowest density between the clusters); the
    // masses are the weights of each basin's values over all finite ones.
    const WeightedCase c{{0.0, 0.1, 5.0, INFINITY, 10.0, 10.1}, {1.0, 3.0, 0.5, 7.0, 2.0, 0.25}, -INFINITY, INFINITY};
    const Rows rows = library_weighted_modes(c, 1.0, 0.1);
    ASSERT_EQ(rows.size(), 2u) << describe(rows);
    const double total = ((((1.0 + 3.0) + 0.5) + 2.0) + 0.25);
    EXPECT_PRED2(same_bits, rows[0].mass, (1.0 + 3.0) / total);
    EXPECT_PRED2(same_bits, rows[1].mass, (0.5 + 2.0 + 0.25) / total);
    EXPECT_TRUE(SameRows(reference_weighted_modes(c, 1.0, 0.1), rows));
}

TEST(WeightedModes, GiveOneRowOfNaNOrNoneWhereThereIsNoDensity) {
    const std::vector<double> v = {0.5, 1.0, 1.0, 2.0};
    struct Case {
        const char* name;
        WeightedCase sample;
        double bandwidth;
        int rows;  // 1: a row of NaN; 0: no row
    } cases[] = {
        {"a negative weight", {v, {1.0, -1.0, 1.0, 1.0}, -INFINITY, INFINITY}, 1.0, 1},
        {"a NaN weight", {v, {1.0, qnan, 1.0, 1.0}, -INFINITY, INFINITY}, 1.0, 1},
        {"an infinite weight", {v, {1.0, INFINITY, 1.0, 1.0}, -INFINITY, INFINITY}, 1.0, 1},
        {"weights whose sum overflows", {v, {1e308, 1e308, 1.0, 1.0}, -INFINITY, INFINITY}, 1.0, 1},
        {"a NaN value of positive weight", {{0.5, qnan, 2.0}, {}, -INFINITY, INFINITY}, 1.0, 1},
        {"a value outside the bounds", {v, {}, 0.6, INFINITY}, 1.0, 1},
        {"a value outside the bounds, of weight zero", {v, {0.0, 1.0, 1.0, 1.0}, 0.6, INFINITY}, 1.0, -1},
        {"a NaN bound", {v, {}, qnan, INFINITY}, 1.0, 1},
        {"crossed bounds", {v, {}, 3.0, 0.0}, 1.0, 1},
        {"a lower bound of +inf", {v, {}, INFINITY, INFINITY}, 1.0, 1},
        {"a zero bandwidth", {v, {}, -INFINITY, INFINITY}, 0.0, 1},
        {"a negative bandwidth", {v, {}, -INFINITY, INFINITY}, -1.0, 1},
        {"an infinite bandwidth", {v, {}, -INFINITY, INFINITY}, INFINITY, 1},
        // fl(h * W) underflows to zero: every density is inf or NaN.
        {"weights too small for the bandwidth", {v, {5e-324, 5e-324, 0.0, 0.0}, -INFINITY, INFINITY}, 0.25, 1},
        {"every weight zero", {v, {0.0, 0.0, -0.0, 0.0}, -INFINITY, INFINITY}, 1.0, 0},
        {"only infinite values of positive weight", {{INFINITY, 1.0}, {2.0, 0.0}, 0.0, INFINITY}, 1.0, 0},
        {"no value", {{}, {}, 0.0, 1.0}, 1.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rows rows = library_weighted_modes(c.sample, c.bandwidth, 0.1);
        EXPECT_TRUE(SameRows(reference_weighted_modes(c.sample, c.bandwidth, 0.1), rows));
        if (c.rows < 0) {
            EXPECT_TRUE(!rows.empty() && !std::isnan(rows[0].location)) << describe(rows);
            continue;
        }
        ASSERT_EQ(static_cast<int>(rows.size()), c.rows) << describe(rows);
        for (const ModesRow& r : rows) EXPECT_TRUE(std::isnan(r.location) && std::isnan(r.mass));
    }
}

int scaled(int cases) {
    const char* scale = std::getenv("VALDOR_DIFFERENTIAL_SCALE");
    return scale != nullptr ? cases * std::max(1, std::atoi(scale)) : cases;
}

// A bandwidth for a case: the weighted rule of thumb on a sorted copy (when
// positive and finite) times a spread of factors, or a fixed or extreme one.
double bandwidth_for(Random& random, const WeightedCase& c) {
    WeightedCase sorted;
    for (std::size_t j = 0; j < c.values.size(); ++j) {
        if (std::isfinite(c.values[j]) && c.weight(j) > 0.0) {
            sorted.values.push_back(c.values[j]);
            sorted.weights.push_back(c.weight(j));
        }
    }
    std::vector<std::size_t> order(sorted.values.size());
    for (std::size_t j = 0; j < order.size(); ++j) order[j] = j;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sorted.values[a] < sorted.values[b]; });
    WeightedCase ascending;
    for (const std::size_t j : order) {
        ascending.values.push_back(sorted.values[j]);
        ascending.weights.push_back(sorted.weights[j]);
    }
    double h = ascending.values.empty() ? 1.0 : reference_bandwidth(ascending);
    if (!(h > 0.0 && std::isfinite(h))) h = random.pick({1.0, 1e-3, 1e6});
    switch (random.below(10)) {
        case 0: return random.pick({5e-324, 1e-300, 0x1p-600, 1e300, 0x1p600, 0.0, -1.0, qnan});
        case 1: return h * random.pick({0.01, 0.1, 0.3});
        case 2: return h * random.pick({3.0, 30.0});
        default: return h;
    }
}

TEST(WeightedModes, MatchThePlainDefinitionOnGeneratedCases) {
    Random random(0x77e16d0de5);
    for (int trial = 0; trial < scaled(500); ++trial) {
        WeightedCase c = draw_case(random, 200, random.one_in(2));
        if (random.one_in(3)) {  // a mixture with the drawn weights' kind
            const std::vector<double> v = normal_mixture(random, static_cast<int>(c.values.size()), 20);
            if (std::isinf(c.lower) && std::isinf(c.upper)) c.values = v;
        }
        const double h = bandwidth_for(random, c);
        const double min_prominence = random.pick({0.0, 0.01, VALDOR_MODES_MIN_PROMINENCE, 0.5});
        SCOPED_TRACE(describe(c, h, min_prominence));
        const Rows rows = library_weighted_modes(c, h, min_prominence);
        ASSERT_TRUE(SameRows(reference_weighted_modes(c, h, min_prominence), rows));
        expect_kernestim_among(c, h, rows);
        for (const ModesRow& r : rows) {
            if (std::isnan(r.location)) continue;
            EXPECT_TRUE(r.basin_low >= c.lower && r.basin_high <= c.upper);
        }
    }
}

// Larger samples, sorted as the front ends pass them for the automatic
// bandwidth (so the densities pass whole blocks over by their ends), with
// every kind of weight and bound.
TEST(WeightedModes, MatchThePlainDefinitionOnLargerSortedSamples) {
    Random random(0x1a76e5);
    for (int trial = 0; trial < scaled(12); ++trial) {
        WeightedCase c = draw_case(random, 2500, true);
        while (c.values.size() < 500) c = draw_case(random, 2500, true);
        const double h = bandwidth_for(random, c);
        const double min_prominence = random.pick({0.0, VALDOR_MODES_MIN_PROMINENCE});
        SCOPED_TRACE(describe(c, h, min_prominence));
        ASSERT_TRUE(
            SameRows(reference_weighted_modes(c, h, min_prominence), library_weighted_modes(c, h, min_prominence)));
    }
}

// With every weight 1 (an array of ones, or none) and no bound the report
// of every point's density is valdor_modes' bit for bit (so the entry may
// hand such a sample to it), on samples like those of its own tests.
TEST(WeightedModes, GiveTheUnweightedReportWithUnitWeights) {
    for (int k = 0; k < scaled(300); ++k) {
        Random random(std::uint64_t{0x756e6974} + static_cast<std::uint64_t>(k));
        std::vector<double> v = k % 2 == 0 ? random_sample(random, random_count(random, 300)).values
                                           : normal_mixture(random, random.between(1, 600), 20);
        WeightedCase c{v, {}, -INFINITY, INFINITY};
        double h = bandwidth_for(random, c);
        if (random.one_in(4)) h = random.pick({5e-324, 1e-300, 1.7e308, 0.0, qnan});
        const double min_prominence = random.pick({0.0, 0.01, VALDOR_MODES_MIN_PROMINENCE, 0.5});
        SCOPED_TRACE(describe(c, h, min_prominence));
        const Rows expected = library_modes(v, h, min_prominence);
        EXPECT_TRUE(SameRows(expected, every_point_modes(c, h, min_prominence)));
        EXPECT_TRUE(SameRows(expected, library_weighted_modes(c, h, min_prominence)));
        c.weights.assign(v.size(), 1.0);
        EXPECT_TRUE(SameRows(expected, every_point_modes(c, h, min_prominence)));
        EXPECT_TRUE(SameRows(expected, library_weighted_modes(c, h, min_prominence)));
    }
}

// Every request for scratch may fail: the outcome says so (the entry then
// returns -1), until enough succeed for the whole report, on the weighted
// path and on the unweighted one it hands unit weights to.
TEST(WeightedModes, ReportScratchThatCannotBeHad) {
    Random random(9);
    std::vector<double> v = normal_mixture(random, 2000, 20);
    std::vector<double> w(v.size());
    for (double& x : w) x = random.unit();
    for (double& x : v) x = std::fabs(x);
    const WeightedCase cases[] = {{v, w, 0.0, INFINITY}, {v, {}, -INFINITY, INFINITY}};
    for (const WeightedCase& c : cases) {
        const double h = bandwidth_for(random, c);
        const Rows expected = every_point_modes(c, h, 0.1);
        const valdor::Sample sample(c.values.data(), c.values.size());
        const int failing_from = attempts_until_scratch_suffices(
            [&](valdor::Reallocate reallocate) {
                valdor::ScratchBuffer<valdor::ModeRow> rows;
                const valdor::WeightedModesOutcome outcome = valdor::weighted_modes_of(
                    sample, valdor::Weights(c.weight_data()), valdor::Support{c.lower, c.upper}, h, 0.1,
                    valdor::WeightedModesPath::fastest, rows, reallocate);
                if (outcome == valdor::WeightedModesOutcome::report) {
                    EXPECT_TRUE(SameRows(expected, rows_of(rows)));
                }
                return outcome;
            },
            valdor::WeightedModesOutcome::report, valdor::WeightedModesOutcome::out_of_scratch);
        EXPECT_GT(failing_from, 3);
    }
}

}  // namespace
