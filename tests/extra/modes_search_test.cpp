// The bounded search of the mode report against computing every density:
// first the lower bound on its own (no member's density, the reference's,
// is below the lower bound of its bin, nor above the upper one), then the
// whole report by both paths, bit for bit, on mixtures of one to five
// components with tails, ties, duplicates, plateaus, -0.0, subnormals and
// huge spreads, lopsided tops and dense slopes, sorted and not, over a
// range of bandwidths and thresholds
// (VALDOR_DIFFERENTIAL_SCALE=<n> runs n times as many), and with scratch
// that fails at each request in turn.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extra/modes/distinct_values.hpp"
#include "extra/modes/kernel_lower_bound.hpp"
#include "extra/modes/kernel_slope_bound.hpp"
#include "extra/modes/modes.hpp"
#include "kernel/kernel_bound.hpp"
#include "kernel/kernel_constants.hpp"
#include "reference/reference.hpp"
#include "support/bits.hpp"
#include "support/failing_scratch.hpp"
#include "support/generators.hpp"

namespace {

using namespace valdor::test;

bool same(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return to_bits(a) == to_bits(b);
}

int scale() {
    const char* s = std::getenv("VALDOR_DIFFERENTIAL_SCALE");
    return s != nullptr && std::atoi(s) > 0 ? std::atoi(s) : 1;
}

// Mixtures of one to five components of random weights, spreads and
// distances, with heavy tails, values rounded to a grid (duplicates and
// plateaus), zeros of both signs, and sorted or not.
std::vector<double> mixture(Random& random, int n) {
    const int components = random.between(1, 5);
    double centre[5];
    double spread[5];
    const double unit = random.pick({1.0, 1e-3, 1e5, 1e-150, 1e150});
    for (int c = 0; c < components; ++c) {
        centre[c] = random.between(-20, 20) * random.pick({0.5, 1.0, 3.0});
        spread[c] = random.pick({0.2, 0.5, 1.0, 2.0});
    }
    const double grid = random.pick({0.0, 0.0, 0.1, 0.5});
    std::vector<double> v;
    for (int i = 0; i < n; ++i) {
        const int c = random.between(0, components - 1);
        double x = random.one_in(30) ? cauchy(random) : centre[c] + spread[c] * normal(random);
        if (grid > 0.0) x = std::floor(x / grid) * grid;
        if (random.one_in(50)) x = random.one_in(2) ? -0.0 : 0.0;
        v.push_back(x * unit);
    }
    if (random.one_in(2)) std::sort(v.begin(), v.end());
    return v;
}

// Samples the bounds find hard: evenly spaced values (one long plateau of
// near-equal densities), symmetric ones (equal densities on both sides),
// two far clusters (a huge spread), runs of a few values, subnormals.
std::vector<double> adversarial(Random& random, int n) {
    std::vector<double> v;
    switch (random.below(5)) {
        case 0:
            for (int i = 0; i < n; ++i) v.push_back(i * 0.25);
            break;
        case 1:
            for (int i = 0; i < n / 2; ++i) {
                v.push_back(-0.5 * i);
                v.push_back(0.5 * i);
            }
            break;
        case 2:
            for (int i = 0; i < n; ++i) v.push_back((i % 2 == 0 ? -1e300 : 1e300) + 1e284 * normal(random));
            break;
        case 3:
            for (int i = 0; i < n; ++i) v.push_back(random.between(0, 6));
            break;
        default:
            for (int i = 0; i < n; ++i) v.push_back(from_bits(random.below(64)) * random.between(-3, 3));
            break;
    }
    if (random.one_in(2)) shuffle(random, v);
    return v;
}

double rule_bandwidth(const std::vector<double>& v) {
    std::vector<double> finite;
    for (const double x : v) {
        if (std::isfinite(x)) finite.push_back(x);
    }
    std::sort(finite.begin(), finite.end());
    return valdor::reference::smoothPar(finite.data(), static_cast<int>(finite.size()));
}

std::vector<valdor::ModeRow> report(const std::vector<double>& v, double bandwidth, double min_prominence,
                                    valdor::ModesPath path, valdor::Reallocate reallocate = std::realloc) {
    valdor::ScratchBuffer<valdor::ModeRow> rows;
    const valdor::ModesOutcome outcome =
        valdor::modes_of(valdor::Sample(v.data(), v.size()), bandwidth, min_prominence, path, rows, reallocate);
    EXPECT_NE(outcome, valdor::ModesOutcome::out_of_scratch);
    return {rows.data(), rows.data() + rows.size()};
}

std::string describe(const std::vector<valdor::ModeRow>& rows) {
    std::string s;
    for (const valdor::ModeRow& r : rows) {
        s += "  [" + hex(r.location) + " " + hex(r.density) + " " + hex(r.prominence) + " " + hex(r.basin_low) + " " +
             hex(r.basin_high) + " " + hex(r.mass) + "]\n";
    }
    return s;
}

::testing::AssertionResult SameByBothPaths(const std::vector<double>& v, double bandwidth, double min_prominence) {
    const auto every = report(v, bandwidth, min_prominence, valdor::ModesPath::every_value);
    const auto bounded = report(v, bandwidth, min_prominence, valdor::ModesPath::bounded_always);
    bool equal = every.size() == bounded.size();
    for (std::size_t i = 0; equal && i < every.size(); ++i) {
        const valdor::ModeRow& e = every[i];
        const valdor::ModeRow& b = bounded[i];
        equal = same(e.location, b.location) && same(e.density, b.density) && same(e.prominence, b.prominence) &&
                same(e.basin_low, b.basin_low) && same(e.basin_high, b.basin_high) && same(e.mass, b.mass);
    }
    if (equal) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << v.size() << " values, bandwidth " << hex(bandwidth) << ", min_prominence "
                                         << min_prominence << "\nevery value\n"
                                         << describe(every) << "bounded\n"
                                         << describe(bounded);
}

TEST(ModesSearch, NoDensityLiesOutsideTheBoundsOfItsBin) {
    for (int k = 0; k < 60 * scale(); ++k) {
        Random random(std::uint64_t{0x6c6f776572} + static_cast<std::uint64_t>(k));
        const std::vector<double> v =
            k % 3 == 0 ? adversarial(random, random.between(2, 300)) : mixture(random, random.between(1, 600));
        const double rule = rule_bandwidth(v);
        const double bandwidth = rule > 0.0 ? rule * random.pick({0.1, 1.0, 4.0}) : 1.0;
        if (!valdor::is_proved_bandwidth(bandwidth)) continue;
        valdor::ScratchBuffer<valdor::Member> members;
        ASSERT_TRUE(valdor::sorted_finite_members(valdor::Sample(v.data(), v.size()), members));
        const double q = 1.0 / (bandwidth * static_cast<double>(v.size()));
        for (const double width : {0.25, 1.0 / 64, 0x1p-16}) {
            valdor::ScratchBuffer<valdor::Bin> bins;
            valdor::ScratchBuffer<valdor::BinMoments> moments;
            ASSERT_TRUE(
                valdor::split_into_bins(members.span(), 0, members.size(), bandwidth, width, true, bins, moments));
            for (std::size_t t = 0; t < bins.size(); ++t) {
                // The second order, then the third with the moments (each
                // sets the window that the lower bound takes).
                const double high =
                    q * valdor::bound_sum(bins.span(), t, bandwidth, members.size(), v.size(), valdor::TermOrder::any);
                const double low = q * valdor::lower_bound_sum(bins.span(), t, bandwidth, v.size());
                const double high_third = q * valdor::bound_sum(bins.span(), moments.span(), t, bandwidth,
                                                                members.size(), v.size(), valdor::TermOrder::any);
                const double low_third =
                    q * valdor::lower_bound_sum(bins.span(), moments.span(), t, bandwidth, v.size());
                for (std::size_t m = bins[t].begin; m < bins[t].end; ++m) {
                    const double d = valdor::reference::kernel(v.data(), static_cast<int>(v.size()), bandwidth,
                                                               static_cast<int>(members[m].index));
                    ASSERT_LE(low, d) << "case " << k << " width " << width << " member " << m;
                    ASSERT_LE(d, high) << "case " << k << " width " << width << " member " << m;
                    ASSERT_LE(low_third, d) << "third order, case " << k << " width " << width << " member " << m;
                    ASSERT_LE(d, high_third) << "third order, case " << k << " width " << width << " member " << m;
                }
            }
        }
    }
}

// G(x) = sum d K(d), d = (v - x) / h, in long double: its rounding is far
// below the margins of the bounds.
long double slope_at(const std::vector<double>& v, double x, double h) {
    long double total = 0.0L;
    for (const double value : v) {
        if (!std::isfinite(value)) continue;
        const long double d = (static_cast<long double>(value) - x) / h;
        total += d * std::exp(-d * d / 2.0L);
    }
    return total;
}

// The slope bounds hold over each bin's hull, from the value before it to
// the value after it: at its ends, at every value and halfway between.
TEST(ModesSearch, TheSlopeLiesWithinItsBoundsOverEachHull) {
    for (int k = 0; k < 30 * scale(); ++k) {
        Random random(std::uint64_t{0x736c6f7065} + static_cast<std::uint64_t>(k));
        std::vector<double> v =
            k % 3 == 0 ? adversarial(random, random.between(2, 200)) : mixture(random, random.between(2, 400));
        const double rule = rule_bandwidth(v);
        const double bandwidth = rule > 0.0 ? rule * random.pick({0.2, 1.0, 4.0}) : 1.0;
        if (!valdor::is_proved_bandwidth(bandwidth)) continue;
        valdor::ScratchBuffer<valdor::Member> members;
        ASSERT_TRUE(valdor::sorted_finite_members(valdor::Sample(v.data(), v.size()), members));
        for (const double width : {0.25, 1.0 / 64}) {
            valdor::ScratchBuffer<valdor::Bin> bins;
            ASSERT_TRUE(valdor::split_into_bins(members.span(), 0, members.size(), bandwidth, width, true, bins));
            for (std::size_t t = 0; t < bins.size(); ++t) {
                const double first = t > 0 ? bins[t - 1].last : bins[t].first;
                const double last = t + 1 < bins.size() ? bins[t + 1].first : bins[t].last;
                const valdor::SlopeBounds g =
                    valdor::slope_bounds(bins.span(), t, first, last, bandwidth, members.size());
                std::vector<double> points = {first, last};
                for (std::size_t m = bins[t].begin; m < bins[t].end; ++m) {
                    points.push_back(members[m].value);
                    points.push_back(first + (members[m].value - first) * 0.5);
                }
                for (const double x : points) {
                    const long double slope = slope_at(v, x, bandwidth);
                    ASSERT_LE(g.low, slope) << "case " << k << " bin " << t << " at " << hex(x);
                    ASSERT_LE(slope, g.high) << "case " << k << " bin " << t << " at " << hex(x);
                }
            }
        }
    }
}

TEST(ModesSearch, LeavesOutOnlyWhatChangesNothing) {
    for (int k = 0; k < 300 * scale(); ++k) {
        Random random(std::uint64_t{0x736561726368} + static_cast<std::uint64_t>(k));
        const std::vector<double> v =
            k % 4 == 0 ? adversarial(random, random.between(2, 400)) : mixture(random, random.between(1, 2000));
        const double rule = rule_bandwidth(v);
        double bandwidth = rule > 0.0 && std::isfinite(rule) ? rule : 1.0;
        bandwidth *= random.pick({1.0, 1.0, 0.3, 3.0, 0.05});
        if (random.one_in(20))
            bandwidth = random.pick({valdor::smallest_proved_bandwidth, valdor::largest_proved_bandwidth,
                                     valdor::smallest_proved_bandwidth * 0.5});
        const double min_prominence = random.pick({0.0, 0.001, 0.02, 0.1, 0.1, 0.4, 2.0, std::nan("")});
        SCOPED_TRACE("case " + std::to_string(k));
        ASSERT_TRUE(SameByBothPaths(v, bandwidth, min_prominence));
    }
}

// Larger mixtures, where the bounds leave out most values (checked, so
// that the comparison above is not between two full computations).
TEST(ModesSearch, LargeMixturesAtTheDefaultThreshold) {
    for (int k = 0; k < 3 * scale(); ++k) {
        Random random(std::uint64_t{0x6c61726765} + static_cast<std::uint64_t>(k));
        const std::vector<double> v = mixture(random, 6000);
        const double bandwidth = rule_bandwidth(v);
        SCOPED_TRACE("case " + std::to_string(k));
        ASSERT_TRUE(SameByBothPaths(v, bandwidth, 0.1));
        if (!valdor::is_proved_bandwidth(bandwidth)) continue;  // declined: computed in full

        const valdor::Sample sample(v.data(), v.size());
        valdor::ScratchBuffer<valdor::Member> members;
        valdor::ScratchBuffer<valdor::DistinctValue> distinct;
        ASSERT_TRUE(valdor::sorted_finite_members(sample, members));
        ASSERT_TRUE(valdor::distinct_values_of(members.span(), distinct));
        valdor::ReportDensities found;
        ASSERT_EQ(valdor::bounded_densities(sample, bandwidth, 0.1, members.span(), distinct.span(),
                                            valdor::BoundedModes::always, found, std::realloc),
                  valdor::BoundedOutcome::found);
        if (distinct.size() >= 1000) {
            EXPECT_LT(found.present.size(), distinct.size() / 4);
        }
    }
}

// Samples whose peaks sit near any threshold one picks: a main component
// with small clusters of a few to a few dozen values beside it (bumps
// whose prominence is a small part of the highest density), a flat block
// of evenly spaced values (a top of near-equal densities), two mirrored
// components (equal densities at the highest peaks), and isolated values
// in the tails (equal densities of lone values).
std::vector<double> bumpy(Random& random, int n) {
    std::vector<double> v;
    switch (random.below(4)) {
        case 0: {
            for (int i = 0; i < n; ++i) v.push_back(normal(random));
            const int clusters = random.between(1, 4);
            for (int c = 0; c < clusters; ++c) {
                const double at = random.pick({-3.5, -2.0, 1.5, 2.5, 4.0});
                const int size = random.between(3, n / 20);
                for (int i = 0; i < size; ++i) v.push_back(at + 0.2 * normal(random));
            }
            break;
        }
        case 1:
            for (int i = 0; i < n; ++i) v.push_back(i * 0.001 + (random.one_in(3) ? 0.0005 : 0.0));
            for (int i = 0; i < n / 4; ++i) v.push_back(3.0 + 0.5 * normal(random));
            break;
        case 2:
            for (int i = 0; i < n / 2; ++i) {
                const double x = 2.0 + normal(random);
                v.push_back(x);
                v.push_back(-x);
            }
            break;
        default:
            for (int i = 0; i < n; ++i) v.push_back(normal(random));
            for (int i = 0; i < 8; ++i) v.push_back(random.pick({-1.0, 1.0}) * (10.0 + 3.0 * i));
            break;
    }
    if (random.one_in(2)) std::sort(v.begin(), v.end());
    return v;
}

// At thresholds on either side of each peak's share of the highest density
// (its prominence over the highest, and the doubles next to it), where a
// peak just keeps or just loses its place among the modes and the flat
// stretches around tops and valleys are widest, and near the peaks' own
// densities over the highest.
TEST(ModesSearch, ThresholdsAtEachPeaksProminence) {
    for (int k = 0; k < 24 * scale(); ++k) {
        Random random(std::uint64_t{0x7468726573} + static_cast<std::uint64_t>(k));
        const std::vector<double> v = bumpy(random, random.between(300, 3000));
        const double bandwidth = rule_bandwidth(v) * random.pick({1.0, 0.5, 2.0});
        const auto peaks = report(v, bandwidth, 0.0, valdor::ModesPath::every_value);
        ASSERT_FALSE(peaks.empty());
        double highest = 0.0;
        for (const valdor::ModeRow& r : peaks) highest = std::max(highest, r.density);
        std::vector<double> shares;
        std::vector<double> heights;
        for (const valdor::ModeRow& r : peaks) {
            if (r.density < highest) shares.push_back(r.prominence / highest);
            if (r.density < highest) heights.push_back(r.density / highest);
        }
        std::sort(shares.begin(), shares.end());
        std::sort(heights.begin(), heights.end());
        // The largest few: the thresholds at which flat stretches are wide;
        // and those at the few highest peaks' own densities, where a top
        // just goes whole for lying below the threshold, or just stays.
        const std::size_t first = shares.size() > 5 ? shares.size() - 5 : 0;
        for (std::size_t i = first; i < shares.size(); ++i) {
            for (const double m : {std::nextafter(shares[i], 0.0), shares[i], std::nextafter(shares[i], 1.0)}) {
                SCOPED_TRACE("case " + std::to_string(k) + " threshold " + hex(m));
                ASSERT_TRUE(SameByBothPaths(v, bandwidth, m));
            }
        }
        const std::size_t first_height = heights.size() > 3 ? heights.size() - 3 : 0;
        for (std::size_t i = first_height; i < heights.size(); ++i) {
            for (const double m : {heights[i] * 0.999, heights[i], heights[i] * 1.001}) {
                SCOPED_TRACE("case " + std::to_string(k) + " threshold at a height " + hex(m));
                ASSERT_TRUE(SameByBothPaths(v, bandwidth, m));
            }
        }
        for (const double m : {0.05, 0.1, 0.3}) {
            SCOPED_TRACE("case " + std::to_string(k) + " threshold " + hex(m));
            ASSERT_TRUE(SameByBothPaths(v, bandwidth, m));
        }
    }
}

// The group around the value of the highest density takes in whatever
// lies within half the threshold of it, without the neighbours below it
// that a top needs; that holds only while no value kept elsewhere has the
// highest density too. Copies of one cluster, shifted by a power of two far
// beyond the kernel's reach, have the same densities to the last bit (the
// same differences, the far terms exactly zero), so the highest density is
// tied between them; beside them, half of a copy (a lower peak) and the
// same cluster alone. Each at thresholds where the group is wide.
TEST(ModesSearch, TheHighestDensityTiedFarAway) {
    for (int k = 0; k < 6 * scale(); ++k) {
        Random random(std::uint64_t{0x73756d6d6974} + static_cast<std::uint64_t>(k));
        std::vector<double> cluster;
        // Whole blocks of 64 terms a copy (and a half copy), so that every
        // copy's sum is formed in the same steps.
        const int n = 128 * random.between(3, 20);
        for (int i = 0; i < n; ++i) cluster.push_back(std::ldexp(std::round(std::ldexp(normal(random), 20)), -20));
        struct Layout {
            const char* name;
            int copies;
            bool lower_copy;
        };
        for (const Layout layout : {Layout{"alone", 1, false}, Layout{"two equal", 2, false},
                                    Layout{"three equal", 3, false}, Layout{"equal and lower", 2, true}}) {
            std::vector<double> v;
            for (int c = 0; c < layout.copies; ++c) {
                for (const double x : cluster) v.push_back(x + 1024.0 * c);
            }
            if (layout.lower_copy) {
                for (std::size_t i = 0; i < cluster.size() / 2; ++i) v.push_back(-1024.0 + cluster[i]);
            }
            if (random.one_in(2)) std::sort(v.begin(), v.end());
            const double bandwidth = rule_bandwidth(cluster);
            for (const double m : {0.02, 0.1, 0.3, 0.9}) {
                SCOPED_TRACE(std::string(layout.name) + " case " + std::to_string(k) + " threshold " + hex(m));
                ASSERT_TRUE(SameByBothPaths(v, bandwidth, m));
            }
        }
    }
}

// Dense slopes and lopsided tops, where bins go by the slope over their
// hull though their own densities may be out of order, and groups close
// one side at a time on the values next to them: skewed components (a
// steep side and a long one), peaks of near-equal height beside each
// other, pairs of adjacent doubles scattered over the slopes (gaps too
// small for their densities to be told apart), and a fine grid (runs of
// duplicates with wide gaps between). Each at thresholds where the groups
// are wide and narrow; the bounded search must leave out most values, or
// the comparison would be between two full computations.
std::vector<double> lopsided(Random& random, int n, int shape) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) {
        const double u = 1.0 - random.unit();  // in (0, 1]
        switch (shape) {
            case 0:  // a skewed component and a mirrored, narrower one
                v.push_back(random.one_in(3) ? 9.0 + 0.5 * std::log(u) : -std::log(u));
                break;
            case 1:  // two near-equal peaks close enough to share a shallow valley
                v.push_back((random.one_in(2) ? 0.0 : 2.6) + normal(random));
                break;
            case 2: {  // adjacent doubles on the slopes
                const double x = 3.0 * normal(random);
                v.push_back(x);
                if (random.one_in(4)) v.push_back(std::nextafter(x, random.one_in(2) ? 1e9 : -1e9));
                break;
            }
            default:  // a fine grid under a skewed mixture
                v.push_back(std::round((random.one_in(4) ? 6.0 + normal(random) : -2.0 * std::log(u)) * 256.0) / 256.0);
                break;
        }
    }
    if (random.one_in(2)) std::sort(v.begin(), v.end());
    return v;
}

TEST(ModesSearch, DenseSlopesAndLopsidedTops) {
    for (int k = 0; k < 8 * scale(); ++k) {
        Random random(std::uint64_t{0x6c6f70} + static_cast<std::uint64_t>(k));
        const int shape = k % 4;
        const std::vector<double> v = lopsided(random, random.between(4000, 9000), shape);
        const double bandwidth = rule_bandwidth(v) * random.pick({1.0, 0.5, 2.0});
        for (const double m : {0.01, 0.05, 0.1, 0.3}) {
            SCOPED_TRACE("shape " + std::to_string(shape) + " case " + std::to_string(k) + " threshold " + hex(m));
            ASSERT_TRUE(SameByBothPaths(v, bandwidth, m));
        }
        const valdor::Sample sample(v.data(), v.size());
        valdor::ScratchBuffer<valdor::Member> members;
        valdor::ScratchBuffer<valdor::DistinctValue> distinct;
        ASSERT_TRUE(valdor::sorted_finite_members(sample, members));
        ASSERT_TRUE(valdor::distinct_values_of(members.span(), distinct));
        valdor::ReportDensities found;
        ASSERT_EQ(valdor::bounded_densities(sample, bandwidth, 0.1, members.span(), distinct.span(),
                                            valdor::BoundedModes::always, found, std::realloc),
                  valdor::BoundedOutcome::found);
        EXPECT_LT(found.present.size(), distinct.size() / 4) << "shape " << shape << " case " << k;
    }
}

TEST(ModesSearch, ReportsScratchThatCannotBeHad) {
    Random random(7);
    const std::vector<double> v = mixture(random, 3000);
    const double bandwidth = rule_bandwidth(v);
    for (const valdor::ModesPath path : {valdor::ModesPath::every_value, valdor::ModesPath::bounded_always}) {
        const auto expected = report(v, bandwidth, 0.1, path);
        const int failing_from = attempts_until_scratch_suffices(
            [&](valdor::Reallocate reallocate) {
                valdor::ScratchBuffer<valdor::ModeRow> rows;
                const valdor::ModesOutcome outcome =
                    valdor::modes_of(valdor::Sample(v.data(), v.size()), bandwidth, 0.1, path, rows, reallocate);
                if (outcome == valdor::ModesOutcome::report) {
                    EXPECT_EQ(rows.size(), expected.size());
                }
                return outcome;
            },
            valdor::ModesOutcome::report, valdor::ModesOutcome::out_of_scratch);
        EXPECT_GT(failing_from, 3);
    }
}

}  // namespace
