// The bounded search of the weighted, bounded report of every mode against
// computing every point's density, bit for bit: the bounds themselves at
// every point of their bins, generated samples with adversarial weights and
// bounds, a table of samples that press on the search's edges, and large
// samples on which it must leave most points out.
// VALDOR_DIFFERENTIAL_SCALE=<n> runs n times as many generated cases.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/arithmetic.hpp"
#include "extra/modes/distinct_values.hpp"
#include "extra/weighted/support.hpp"
#include "extra/weighted/weighted_density.hpp"
#include "extra/weighted/weighted_modes.hpp"
#include "extra/weighted/weighted_report_bounds.hpp"
#include "extra/weighted/weighted_slope_bound.hpp"
#include "kernel/kernel_constants.hpp"
#include "mode_rows.hpp"
#include "support/bits.hpp"
#include "support/generators.hpp"
#include "weighted_cases.hpp"

namespace {

using namespace valdor::test;

using Rows = std::vector<ModesRow>;

Rows report(const WeightedCase& c, double bandwidth, double min_prominence, valdor::WeightedModesPath path) {
    const valdor::Sample sample(c.values.data(), c.values.size());
    valdor::ScratchBuffer<valdor::ModeRow> rows;
    const valdor::WeightedModesOutcome outcome =
        valdor::weighted_modes_of(sample, valdor::Weights(c.weight_data()), valdor::Support{c.lower, c.upper},
                                  bandwidth, min_prominence, path, rows, std::realloc);
    EXPECT_NE(outcome, valdor::WeightedModesOutcome::out_of_scratch);
    if (outcome == valdor::WeightedModesOutcome::not_a_number) return {{qnan, qnan, qnan, qnan, qnan, qnan}};
    Rows out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const valdor::ModeRow& r = rows[i];
        out.push_back({r.location, r.density, r.prominence, r.basin_low, r.basin_high, r.mass});
    }
    return out;
}

// The bounded search (forced on), and the entry's own choice, against every
// point's density.
void expect_same_reports(const WeightedCase& c, double h, double min_prominence) {
    SCOPED_TRACE(describe(c, h, min_prominence));
    const Rows expected = report(c, h, min_prominence, valdor::WeightedModesPath::every_point);
    EXPECT_TRUE(SameRows(expected, report(c, h, min_prominence, valdor::WeightedModesPath::bounded_always),
                         "every point", "bounded"));
    EXPECT_TRUE(
        SameRows(expected, report(c, h, min_prominence, valdor::WeightedModesPath::fastest), "every point", "bounded"));
}

int scaled(int cases) {
    const char* scale = std::getenv("VALDOR_DIFFERENTIAL_SCALE");
    return scale != nullptr ? cases * std::max(1, std::atoi(scale)) : cases;
}

// A bandwidth near the weighted rule of thumb of a case's finite values of
// positive weight (their spread over the cube root of the count), times a
// spread of factors, or an extreme one.
double bandwidth_for(Random& random, const WeightedCase& c) {
    double low = inf;
    double high = -inf;
    double count = 0.0;
    for (std::size_t j = 0; j < c.values.size(); ++j) {
        const double v = c.values[j];
        if (!(c.weight(j) > 0.0) || !std::isfinite(v)) continue;
        low = std::min(low, v);
        high = std::max(high, v);
        count += 1.0;
    }
    double h = (high - low) / (4.0 * std::cbrt(count + 1.0));
    if (!(h > 0.0 && std::isfinite(h))) h = random.pick({1.0, 1e-3, 1e6});
    switch (random.below(8)) {
        case 0: return random.pick({5e-324, 0x1p-501, 0x1p-500, 0x1p500, 1e300, 0.0, qnan});
        case 1: return h * random.pick({0.01, 0.1, 0.3});
        case 2: return h * random.pick({3.0, 30.0});
        default: return h;
    }
}

// Mirrors a mixture into [0, inf) (or into [lower, upper]) for a case with
// bounds that the values touch or pile against.
void fold_into(std::vector<double>& v, double lower, double upper) {
    for (double& x : v) {
        x = lower + std::fabs(x - lower);
        if (x > upper) x = upper - std::fmod(x - upper, upper - lower);
    }
}

// The bounds at every point of every bin, at three widths: the lower one
// below and the upper one above each computed density, and the pair close
// enough somewhere to decide anything; half the samples are sorted.
TEST(WeightedModesSearch, BoundEveryPointOfTheirBins) {
    Random random(0x5b0b);
    int tight = 0;
    for (int trial = 0; trial < scaled(150); ++trial) {
        WeightedCase c = draw_case(random, 400, random.one_in(2));
        const double h = bandwidth_for(random, c);
        const valdor::WeightTotals totals =
            valdor::weight_totals({c.values.data(), c.values.size()}, valdor::Weights(c.weight_data()));
        bool usable = totals.valid && std::isfinite(totals.total) && totals.total >= 0x1p-1000 && h >= 0x1p-500 &&
                      h <= 0x1p500 && std::isfinite(1.0 / (h * totals.total));
        for (std::size_t j = 0; usable && j < c.values.size(); ++j) {
            usable = !(c.weight(j) > 0.0) || (c.values[j] >= c.lower && c.values[j] <= c.upper);
        }
        if (!usable) continue;
        SCOPED_TRACE(describe(c, h, 0.0));
        // A sorted sample without bounds has its upper bounds charge the
        // rounding of the terms in their order.
        const valdor::Sample sample(c.values.data(), c.values.size());
        const valdor::WeightedReportBounds::Density density{
            sample, valdor::Weights(c.weight_data()), totals, {c.lower, c.upper}, h, valdor::is_ascending(sample)};
        valdor::ScratchBuffer<valdor::WeightedMember> members;
        valdor::WeightedTerms terms{};
        ASSERT_TRUE(valdor::weighted_report_members(density, members, terms, std::realloc));
        if (members.size() == 0 || !std::isfinite(terms.weight_high)) continue;
        const valdor::WeightedReportBounds bounds(density, members.span(), terms, {});
        for (const double width : {0.25, 1.0 / 64, 0x1p-12}) {
            valdor::ScratchBuffer<valdor::WeightedBin> bins;
            valdor::ScratchBuffer<valdor::BinMoments> moments;
            ASSERT_TRUE(bounds.split(0, members.size(), width, false, bins, moments));
            for (std::size_t b = 0; b < bins.size(); ++b) {
                if (!bins[b].candidates) continue;
                const double upper = bounds.upper(bins.span(), moments.span(), b, false);
                const double lower = bounds.lower(bins.span(), moments.span(), b, false);
                for (std::size_t m = bins[b].begin; m < bins[b].end; ++m) {
                    if (!members[m].candidate()) continue;
                    const double f = valdor::weighted_density(density.values, density.weights, totals, density.support,
                                                              members[m].value, h);
                    ASSERT_TRUE(lower <= f && f <= upper)
                        << "width " << width << " at " << hex(members[m].value) << ": " << hex(lower)
                        << " <= " << hex(f) << " <= " << hex(upper);
                    if (f > 0.0 && upper - lower < 1e-3 * f) ++tight;
                }
            }
        }
    }
    EXPECT_GT(tight, 1000);
}

// G(x) = sum w_j d_j K(d_j) over every term (values of positive weight and
// their images), in long double: within far less than the slope bounds'
// margins of the exact sum.
long double slope_sum(const WeightedCase& c, double x, double h) {
    long double sum = 0.0L;
    const auto add = [&](double position, double w) {
        if (!std::isfinite(position)) return;
        const long double d = (static_cast<long double>(position) - x) / h;
        sum += w * d * std::exp(-d * d / 2.0L);
    };
    for (std::size_t j = 0; j < c.values.size(); ++j) {
        const double w = c.weight(j);
        if (!(w > 0.0)) continue;
        add(c.values[j], w);
        if (std::isfinite(c.lower)) add(valdor::mirror_image(c.values[j], c.lower), w);
        if (std::isfinite(c.upper)) add(valdor::mirror_image(c.values[j], c.upper), w);
    }
    return sum;
}

// The slope bounds over hulls from a bin's first point to the first point
// of the bin after it hold at both ends and between, and somewhere decide
// the sign.
TEST(WeightedModesSearch, BoundTheSlopeOverTheirHulls) {
    Random random(0x510be);
    int signed_hulls = 0;
    for (int trial = 0; trial < scaled(120); ++trial) {
        WeightedCase c = draw_case(random, 300, true);
        if (random.one_in(2) && std::isinf(c.lower) && std::isinf(c.upper)) {
            c.values = normal_mixture(random, static_cast<int>(c.values.size()), 0);
        }
        const double h = bandwidth_for(random, c);
        const valdor::WeightTotals totals =
            valdor::weight_totals({c.values.data(), c.values.size()}, valdor::Weights(c.weight_data()));
        bool usable = totals.valid && std::isfinite(totals.total) && h >= 0x1p-500 && h <= 0x1p500;
        for (std::size_t j = 0; usable && j < c.values.size(); ++j) {
            usable = !(c.weight(j) > 0.0) || (c.values[j] >= c.lower && c.values[j] <= c.upper);
        }
        if (!usable) continue;
        SCOPED_TRACE(describe(c, h, 0.0));
        const valdor::WeightedReportBounds::Density density{
            {c.values.data(), c.values.size()}, valdor::Weights(c.weight_data()), totals, {c.lower, c.upper}, h, true};
        valdor::ScratchBuffer<valdor::WeightedMember> members;
        valdor::WeightedTerms terms{};
        ASSERT_TRUE(valdor::weighted_report_members(density, members, terms, std::realloc));
        if (members.size() == 0 || !std::isfinite(terms.weight_high)) continue;
        const valdor::WeightedReportBounds bounds(density, members.span(), terms, {});
        for (const double width : {0.25, 1.0 / 64}) {
            valdor::ScratchBuffer<valdor::WeightedBin> bins;
            valdor::ScratchBuffer<valdor::BinMoments> moments;
            ASSERT_TRUE(bounds.split(0, members.size(), width, false, bins, moments));
            for (std::size_t b = 0; b + 1 < bins.size(); ++b) {
                const double first = bins[b].first;
                const double last = bins[b + 1].first;
                if (!std::isfinite(last - first)) continue;
                const valdor::SlopeBounds g = valdor::weighted_slope_bounds(bins.span(), b, first, last, h, terms);
                if (!(g.low <= g.high)) continue;  // NaN: orders nothing
                for (const double t : {0.0, 0.25, 0.5, 1.0}) {
                    const double x = t == 1.0 ? last : first + t * (last - first);
                    const long double exact = slope_sum(c, x, h);
                    const long double slack = 1e-15L * (std::fabs(static_cast<long double>(g.low)) +
                                                        std::fabs(static_cast<long double>(g.high))) +
                                              1e-300L;
                    ASSERT_TRUE(g.low <= exact + slack && exact - slack <= g.high)
                        << "width " << width << " at " << hex(x) << ": " << hex(g.low)
                        << " <= " << hex(static_cast<double>(exact)) << " <= " << hex(g.high);
                }
                if (g.low > 0.0 || g.high < 0.0) ++signed_hulls;
            }
        }
    }
    EXPECT_GT(signed_hulls, 1000);
}

// Adjacent doubles and near-equal neighbours on the slopes, where the
// computed densities of neighbouring points cannot be told apart by their
// bounds nor need be in order: with min_prominence 0 every wiggle of the
// rounding is a mode.
TEST(WeightedModesSearch, MatchesEveryPointOnDenseSlopes) {
    Random random(0xd5105e);
    for (int trial = 0; trial < scaled(8); ++trial) {
        std::vector<double> v;
        std::vector<double> w;
        for (int i = 0; i < 1500; ++i) {
            const double x = 3.0 * normal(random);
            const double weight = random.pick({1.0, 0.5 + random.unit(), 1e-3});
            v.push_back(x);
            w.push_back(weight);
            if (random.one_in(3)) {
                v.push_back(std::nextafter(x, random.one_in(2) ? 1e9 : -1e9));
                w.push_back(weight);
            }
        }
        if (random.one_in(2)) std::sort(v.begin(), v.end());
        double low = v[0];
        for (const double x : v) low = std::min(low, x);
        WeightedCase c{v, w, trial % 2 == 0 ? -inf : low, inf};
        const double h = bandwidth_for(random, c);
        for (const double min_prominence : {0.0, 1e-6, 0.1}) expect_same_reports(c, h, min_prominence);
    }
}

TEST(WeightedModesSearch, MatchesEveryPointOnGeneratedCases) {
    Random random(0x3e57ab);
    for (int trial = 0; trial < scaled(400); ++trial) {
        WeightedCase c = draw_case(random, 400, random.one_in(2));
        if (random.one_in(3) && std::isinf(c.lower) && std::isinf(c.upper)) {
            c.values = normal_mixture(random, static_cast<int>(c.values.size()), 0);
        }
        const double h = bandwidth_for(random, c);
        expect_same_reports(c, h, random.pick({0.0, 0.01, 0.1, 0.5}));
        if (HasFailure()) return;
    }
}

// Mixtures with weights of every kind, folded against one bound or two so
// that values pile at the bounds, touch them, or hold -0.0 at a bound 0.
TEST(WeightedModesSearch, MatchesEveryPointAgainstTheBounds) {
    Random random(0xb0b0);
    for (int trial = 0; trial < scaled(120); ++trial) {
        std::vector<double> v = normal_mixture(random, random.between(50, 1500), 0);
        const double lower = random.pick({0.0, -3.0, 1.5});
        const double upper = random.one_in(2) ? inf : lower + random.pick({2.0, 10.0, 40.0});
        fold_into(v, lower, upper);
        for (int k = random.between(0, 6); k > 0; --k) v[random.below(v.size())] = random.one_in(2) ? lower : upper;
        if (lower == 0.0 && random.one_in(2)) v[random.below(v.size())] = -0.0;
        for (double& x : v) {
            if (std::isinf(x)) x = lower;
        }
        WeightedCase c{v, {}, lower, upper};
        const WeightKind kind = random.pick(weight_kinds);
        for (std::size_t j = 0; j < v.size(); ++j) c.weights.push_back(draw_weight(random, kind));
        if (random.one_in(4)) {  // a value outside the bounds with weight zero, a NaN too
            c.values.push_back(random.one_in(2) ? qnan : lower - 1.0);
            c.weights.push_back(0.0);
        }
        expect_same_reports(c, bandwidth_for(random, c), random.pick({0.0, 0.01, 0.1}));
        if (HasFailure()) return;
    }
}

struct EdgeCase {
    const char* name;
    WeightedCase sample;
    double bandwidth;
};

std::vector<double> grid(int count, double step, double from = 0.0) {
    std::vector<double> v;
    for (int i = 0; i < count; ++i) v.push_back(from + step * i);
    return v;
}

std::vector<double> repeated(std::vector<double> v, int times) {
    std::vector<double> out;
    for (int t = 0; t < times; ++t) out.insert(out.end(), v.begin(), v.end());
    return out;
}

TEST(WeightedModesSearch, MatchesEveryPointOnEdges) {
    Random random(0xed9e);
    std::vector<double> symmetric = grid(301, 0.01, -1.5);
    std::vector<double> peaks = grid(600, 0.05);
    std::vector<double> peak_weights;
    for (std::size_t j = 0; j < peaks.size(); ++j) peak_weights.push_back((j / 40) % 2 == 0 ? 1.0 : 2.0);
    std::vector<double> unsorted = normal_mixture(random, 900, 0);
    std::shuffle(unsorted.begin(), unsorted.end(), std::mt19937(7));
    std::vector<double> spread = grid(400, 1.0);
    for (double& x : spread) x = std::ldexp(x, static_cast<int>(x) % 600 - 300);
    std::vector<double> huge_weights(700, 1e300);
    std::vector<double> tiny_weights(700, 1e-300);
    std::vector<double> subnormal_weights(700, 5e-324);
    std::vector<double> with_zeros;
    for (int j = 0; j < 700; ++j) with_zeros.push_back(j % 3 == 0 ? 0.0 : 2.0);
    std::vector<double> seven = normal_mixture(random, 700, 0);
    std::vector<double> at_zero = grid(500, 0.002);
    at_zero[0] = -0.0;
    at_zero.push_back(-0.0);
    std::vector<double> with_inf = normal_mixture(random, 500, 0);
    with_inf.push_back(INFINITY);
    with_inf.push_back(-INFINITY);
    const EdgeCase cases[] = {
        {"a symmetric grid: densities tied in mirror pairs", {symmetric, {}, -inf, inf}, 0.3},
        {"a symmetric grid between two bounds", {symmetric, {}, -1.5, 1.5}, 0.3},
        {"weights that make plateaus of peaks", {peaks, peak_weights, -inf, inf}, 0.1},
        {"the same, every value twice", {repeated(peaks, 2), repeated(peak_weights, 2), 0.0, inf}, 0.1},
        {"unsorted values", {unsorted, {}, -inf, 60.0}, 0.2},
        {"spreads from 2^-300 to 2^300", {spread, {}, 0.0, inf}, 1e-3},
        {"huge weights", {seven, huge_weights, -inf, inf}, 0.3},
        {"tiny weights", {seven, tiny_weights, -inf, inf}, 0.3},
        {"subnormal weights", {seven, subnormal_weights, -inf, inf}, 0.3},
        {"a third of the weights zero", {seven, with_zeros, -inf, inf}, 0.3},
        {"-0.0 at a bound 0", {at_zero, {}, 0.0, inf}, 0.05},
        {"-0.0 at a bound 0, bounded above at the last value", {at_zero, {}, 0.0, at_zero[498]}, 0.05},
        {"infinite values without bounds", {with_inf, {}, -inf, inf}, 0.3},
        {"one value many times", {std::vector<double>(600, 2.5), {}, 2.5, 2.5}, 1.0},
        {"an evenly spaced grid: densities flat to their last bits",
         {grid(3000, 1.0 / 2999), std::vector<double>(3000, 2.0), -inf, inf},
         0.02},
        {"sums that overflow: weights near the largest double, both bounds within reach",
         {grid(700, 1e-5), std::vector<double>(700, 2.4e305), 0.0, 0.007},
         1.0},
        {"bounds whose double overflows", {grid(300, 1e305, 1.0e308), {}, 1.0e308, 1.3e308}, 1e306},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const double min_prominence : {0.0, 0.01, 0.1}) {
            for (const double factor : {0.1, 1.0, 10.0})
                expect_same_reports(c.sample, c.bandwidth * factor, min_prominence);
        }
    }
}

// On large samples the search must find its densities (not decline) and
// leave most points out, and still match every point.
TEST(WeightedModesSearch, LeavesOutMostPointsOfLargeSamples) {
    Random random(0x1a29e);
    for (int trial = 0; trial < scaled(6); ++trial) {
        std::vector<double> v = normal_mixture(random, 6000, 0);
        const bool bounded = trial % 2 == 1;
        if (bounded) {
            fold_into(v, 0.0, inf);
            v[0] = 0.0;  // the bound is a value's point
        }
        WeightedCase c{v, {}, bounded ? 0.0 : -inf, inf};
        for (std::size_t j = 0; j < v.size(); ++j) c.weights.push_back(0.5 + random.unit());
        const double h = bandwidth_for(random, c) * 0.5;
        expect_same_reports(c, h, 0.1);
        // An extreme bandwidth (drawn now and then) leaves the bounds out.
        if (!valdor::is_proved_bandwidth(h)) continue;

        const valdor::Sample sample(c.values.data(), c.values.size());
        valdor::ScratchBuffer<valdor::Member> members;
        valdor::ScratchBuffer<valdor::DistinctValue> points;
        ASSERT_TRUE(valdor::sorted_finite_members(sample, members));
        ASSERT_TRUE(valdor::distinct_values_of(members.span(), points));
        const valdor::WeightTotals totals = valdor::weight_totals(sample, valdor::Weights(c.weight_data()));
        const valdor::WeightedReportBounds::Density density{
            sample, valdor::Weights(c.weight_data()), totals, {c.lower, c.upper}, h, valdor::is_ascending(sample)};
        valdor::ReportDensities found;
        ASSERT_EQ(valdor::weighted_bounded_densities(density, 0.1, points.span(), valdor::BoundedModes::always, found,
                                                     std::realloc),
                  valdor::BoundedOutcome::found)
            << describe(c, h, 0.1);
        EXPECT_LT(found.present.size() * 4, points.size()) << describe(c, h, 0.1);
    }
}

}  // namespace
