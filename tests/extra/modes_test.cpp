// The mode report of the companion library against its plain definition
// (modes_reference.hpp, on the reference's kernel), bit for bit: a table of
// cases that pin each rule, the contract of the arrays and the capacity,
// and generated samples of every shape, mixtures of one to five components
// with tails, ties and duplicates, in every order and over a range of
// bandwidths (VALDOR_DIFFERENTIAL_SCALE=<n> runs n times as many).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extra/modes_reference.hpp"
#include "reference/reference.hpp"
#include "support/bits.hpp"
#include "support/generators.hpp"
#include "valdor_extra.h"

namespace {

using namespace valdor::test;

bool same(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return to_bits(a) == to_bits(b);
}

// The library's report, through the exported entry, sized by a first call.
std::vector<ModesRow> library_modes(const std::vector<double>& v, double bandwidth, double min_prominence) {
    const int count = static_cast<int>(v.size());
    const int needed = valdor_modes(v.data(), count, bandwidth, min_prominence, 0, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr);
    EXPECT_GE(needed, 0);
    if (needed <= 0) return {};
    std::vector<double> c[6];
    for (auto& column : c) column.assign(static_cast<std::size_t>(needed), unwritten());
    EXPECT_EQ(valdor_modes(v.data(), count, bandwidth, min_prominence, needed, c[0].data(), c[1].data(), c[2].data(),
                           c[3].data(), c[4].data(), c[5].data()),
              needed);
    std::vector<ModesRow> rows;
    for (std::size_t i = 0; i < static_cast<std::size_t>(needed); ++i) {
        rows.push_back({c[0][i], c[1][i], c[2][i], c[3][i], c[4][i], c[5][i]});
    }
    return rows;
}

std::string describe(const std::vector<ModesRow>& rows) {
    std::string s;
    for (const ModesRow& r : rows) {
        s += "  [" + hex(r.location) + " " + hex(r.density) + " " + hex(r.prominence) + " " + hex(r.basin_low) + " " +
             hex(r.basin_high) + " " + hex(r.mass) + "]\n";
    }
    return s;
}

::testing::AssertionResult SameReport(const std::vector<double>& v, double bandwidth, double min_prominence) {
    const std::vector<ModesRow> expected = reference_modes(v, bandwidth, min_prominence);
    const std::vector<ModesRow> actual = library_modes(v, bandwidth, min_prominence);
    bool equal = expected.size() == actual.size();
    for (std::size_t i = 0; equal && i < expected.size(); ++i) {
        const ModesRow& e = expected[i];
        const ModesRow& a = actual[i];
        equal = same(e.location, a.location) && same(e.density, a.density) && same(e.prominence, a.prominence) &&
                same(e.basin_low, a.basin_low) && same(e.basin_high, a.basin_high) && same(e.mass, a.mass);
    }
    if (equal) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "bandwidth " << hex(bandwidth) << " min_prominence " << min_prominence
                                         << "\nexpected\n"
                                         << describe(expected) << "actual\n"
                                         << describe(actual);
}

// kernestim's mode with the same bandwidth on the same array is one of the
// locations (a NaN-free sample whose first value is finite: otherwise
// kernestim gives values[0] by its NaN rule).
void expect_kernestim_among(const std::vector<double>& v, double bandwidth, const std::vector<ModesRow>& rows) {
    const bool nan_free = std::none_of(v.begin(), v.end(), [](double x) { return std::isnan(x); });
    if (!nan_free || v.empty() || !std::isfinite(v[0]) || !(bandwidth > 0.0 && std::isfinite(bandwidth))) return;
    int count = static_cast<int>(v.size());
    double h = bandwidth;
    double mode = 0.0;
    kernestim(v.data(), &count, &h, &mode);
    bool found = false;
    for (const ModesRow& r : rows) found = found || same(r.location, mode);
    EXPECT_TRUE(found) << "kernestim " << hex(mode) << " not among\n" << describe(rows);
}

struct RuleCase {
    const char* name;
    std::vector<double> values;
    double bandwidth;
    double min_prominence;
    std::vector<double> locations;  // expected, bit for bit
    std::vector<double> basin_lows;
    std::vector<double> basin_highs;
    std::vector<int> held;  // finite elements in each basin
};

TEST(Modes, FollowTheRules) {
    const RuleCase cases[] = {
        {"two clusters, the boundary in the gap",
         {0.0, 0.1, 0.2, 10.0, 10.1, 5.0},
         1.0,
         0.1,
         {0.1, 10.0},
         {0.0, 5.0},
         {0.2, 10.1},
         {3, 3}},
        // The smaller cluster rises about half the highest density above the
        // gap: kept at 0.4, not at 0.6.
        {"a prominent lower peak is kept",
         {0.0, 0.1, 0.2, 5.0, 10.0, 10.1, 10.1, 10.2},
         1.0,
         0.4,
         {0.1, 10.1},
         {0.0, 5.0},
         {0.2, 10.2},
         {3, 5}},
        {"a lower peak below the threshold is not",
         {0.0, 0.1, 0.2, 5.0, 10.0, 10.1, 10.1, 10.2},
         1.0,
         0.6,
         {10.1},
         {0.0},
         {10.2},
         {8}},
        // A cluster's edge value next to higher ground is no peak, however
        // isolated the cluster is: peaks are among the sample's values.
        {"a pair beside a denser cluster is no peak", {0.0, 0.1, 0.2, 10.0, 10.1}, 1.0, 0.0, {0.1}, {0.0}, {10.1}, {5}},
        // Densities 1 and 0 are bit-equal (the same two terms, in either
        // order): a top plateau whose leftmost value is 0 but whose earliest
        // index holds 1, which kernestim picks.
        {"a top plateau is located at kernestim's pick", {1.0, 0.0}, 1.0, 0.1, {1.0}, {0.0}, {1.0}, {2}},
        {"the zeros are one value with the first one's bits",
         {5.0, -0.0, 0.0, 0.0, 100.0},
         1.0,
         0.1,
         {-0.0},
         {-0.0},
         {100.0},
         {5}},
        {"infinite values count in no basin", {-INFINITY, 2.0, 2.0, 3.0, INFINITY}, 1.0, 0.1, {2.0}, {2.0}, {3.0}, {3}},
        {"one value", {7.5}, 0.3, 0.1, {7.5}, {7.5}, {7.5}, {1}},
        {"a NaN min_prominence keeps only the highest",
         {0.0, 0.1, 0.2, 10.0, 10.1},
         1.0,
         NAN,
         {0.1},
         {0.0},
         {10.1},
         {5}},
        {"a min_prominence above 1 keeps only the highest",
         {0.0, 0.1, 0.2, 10.0, 10.1},
         1.0,
         2.0,
         {0.1},
         {0.0},
         {10.1},
         {5}},
        {"a negative min_prominence keeps every peak as 0 does",
         {0.0, 0.1, 0.2, 5.0, 10.0, 10.1, 10.1, 10.2},
         1.0,
         -1.0,
         {0.1, 10.1},
         {0.0, 5.0},
         {0.2, 10.2},
         {3, 5}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(SameReport(c.values, c.bandwidth, c.min_prominence));
        const std::vector<ModesRow> rows = library_modes(c.values, c.bandwidth, c.min_prominence);
        ASSERT_EQ(rows.size(), c.locations.size()) << describe(rows);
        int finite = 0;
        for (const double v : c.values) finite += std::isfinite(v) ? 1 : 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_PRED2(same, rows[i].location, c.locations[i]);
            EXPECT_PRED2(same, rows[i].basin_low, c.basin_lows[i]);
            EXPECT_PRED2(same, rows[i].basin_high, c.basin_highs[i]);
            EXPECT_PRED2(same, rows[i].mass, static_cast<double>(c.held[i]) / finite);
            // The density is kernel()'s at the location's first index.
            const auto at =
                std::find_if(c.values.begin(), c.values.end(), [&](double v) { return v == rows[i].location; });
            EXPECT_PRED2(same, rows[i].density,
                         kernel(c.values.data(), static_cast<int>(c.values.size()), c.bandwidth,
                                static_cast<int>(at - c.values.begin())));
        }
        // The highest peak's prominence is its density.
        double highest = 0.0;
        for (const ModesRow& r : rows) highest = std::max(highest, r.density);
        for (const ModesRow& r : rows) {
            if (r.density == highest) {
                EXPECT_PRED2(same, r.prominence, r.density);
            }
        }
        expect_kernestim_among(c.values, c.bandwidth, rows);
    }
}

TEST(Modes, GiveOneRowOfNaNForNaNValuesOrBandwidths) {
    const std::vector<double> sample = {1.0, 2.0, 2.0, 3.0, 9.0};
    std::vector<double> with_nan = sample;
    with_nan[3] = std::nan("");
    const struct {
        const std::vector<double>* values;
        double bandwidth;
    } cases[] = {{&with_nan, 1.0}, {&sample, 0.0},      {&sample, -0.0},
                 {&sample, -1.0},  {&sample, INFINITY}, {&sample, NAN}};
    for (const auto& c : cases) {
        double column[6][2];
        for (auto& col : column) col[0] = col[1] = unwritten();
        EXPECT_EQ(valdor_modes(c.values->data(), 5, c.bandwidth, 0.1, 2, column[0], column[1], column[2], column[3],
                               column[4], column[5]),
                  1);
        for (auto& col : column) {
            EXPECT_TRUE(std::isnan(col[0]) && !is_unwritten(col[0]));
            EXPECT_TRUE(is_unwritten(col[1]));
        }
    }
}

TEST(Modes, WriteNoRowBeyondTheCapacity) {
    const std::vector<double> v = {0.0, 0.1, 0.2, 10.0, 10.1, 10.2, 20.0, 20.1, 20.2};
    const int total = valdor_modes(v.data(), 9, 1.0, 0.0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(total, 3);
    const std::vector<ModesRow> all = library_modes(v, 1.0, 0.0);
    for (const int capacity : {-3, 0, 1, 2, 3, 4}) {
        double column[6][5];
        for (auto& col : column) std::fill(std::begin(col), std::end(col), unwritten());
        EXPECT_EQ(valdor_modes(v.data(), 9, 1.0, 0.0, capacity, column[0], column[1], column[2], column[3], column[4],
                               column[5]),
                  total);
        for (int i = 0; i < 5; ++i) {
            const bool written = i < std::min(std::max(capacity, 0), total);
            EXPECT_EQ(!is_unwritten(column[0][i]), written) << "capacity " << capacity << " row " << i;
            if (written) {
                EXPECT_PRED2(same, column[0][i], all[static_cast<std::size_t>(i)].location);
            }
        }
    }
    // No value read for a count below one, no finite value: no row.
    EXPECT_EQ(valdor_modes(nullptr, 0, 1.0, 0.1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(valdor_modes(nullptr, -4, 1.0, 0.1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    const double infinite[] = {INFINITY, -INFINITY};
    EXPECT_EQ(valdor_modes(infinite, 2, 1.0, 0.1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

int scale() {
    const char* s = std::getenv("VALDOR_DIFFERENTIAL_SCALE");
    return s != nullptr && std::atoi(s) > 0 ? std::atoi(s) : 1;
}

// A bandwidth for a generated sample: the rule of thumb on a sorted copy
// (when positive and finite) times a spread of factors, or an extreme one.
double bandwidth_for(Random& random, const std::vector<double>& v) {
    std::vector<double> finite;
    for (const double x : v) {
        if (std::isfinite(x)) finite.push_back(x);
    }
    std::sort(finite.begin(), finite.end());
    double h = valdor::reference::smoothPar(finite.data(), static_cast<int>(finite.size()));
    if (!(h > 0.0 && std::isfinite(h))) h = random.pick({1.0, 1e-3, 1e6});
    switch (random.below(8)) {
        case 0: return random.pick({5e-324, 1e-300, 0x1p-600, 1e300, 0x1p600, 1.7e308});
        case 1: return h * random.pick({0.01, 0.1, 0.3});
        case 2: return h * random.pick({3.0, 30.0});
        default: return h;
    }
}

TEST(Modes, MatchThePlainDefinitionOnGeneratedSamples) {
    const int cases = 400 * scale();
    for (int k = 0; k < cases; ++k) {
        Random random(std::uint64_t{0x6d6f646573} + static_cast<std::uint64_t>(k));
        const std::vector<double> v = k % 2 == 0 ? random_sample(random, random_count(random, 200)).values
                                                 : normal_mixture(random, random.between(1, 400), 20);
        const double bandwidth = bandwidth_for(random, v);
        const double min_prominence = random.pick({0.0, 0.01, VALDOR_MODES_MIN_PROMINENCE, 0.5});
        SCOPED_TRACE("case " + std::to_string(k));
        ASSERT_TRUE(SameReport(v, bandwidth, min_prominence));
        expect_kernestim_among(v, bandwidth, library_modes(v, bandwidth, min_prominence));
    }
}

}  // namespace
