// The window estimators' paths against the plain reference: the sorted path
// (two moving indices, with and without the first slide that finds the
// largest count), the whole-sample scans and the sorted copy at each vector
// width this processor runs (baseline always, so that an AVX2 machine tests
// it too), and the exported entries, which choose a path per call. Every path must
// give the reference's half-width and estimate to the last bit, or leave
// the estimate unwritten where the reference does.
#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reference/reference.hpp"
#include "support/every_window.hpp"
#include "support/expect_bits.hpp"
#include "support/samples.hpp"
#include "valdor.h"
#include "window/window_modes.hpp"
#include "window/window_scan.hpp"

namespace {

using namespace valdor::test;

struct WindowSample {
    std::string name;
    std::vector<double> values;
    std::vector<double> widths;  // a width of zero asks for the automatic one
    bool ascending;              // in ascending order, so a finite half-width takes the sorted path
};

void PrintTo(const WindowSample& s, std::ostream* out) { *out << s.name; }
std::string name_of_WindowSample(const ::testing::TestParamInfo<WindowSample>& p) { return p.param.name; }

std::vector<double> reversed(std::vector<double> v) {
    std::reverse(v.begin(), v.end());
    return v;
}

std::vector<WindowSample> window_samples() {
    std::vector<WindowSample> s;
    const auto add = [&s](std::string name, std::vector<double> values, std::vector<double> widths, bool ascending) {
        s.push_back({std::move(name), std::move(values), std::move(widths), ascending});
    };
    const std::vector<double> normal = normal_values(300, 1);
    add("sorted_normal", sorted(normal), {0.0, -0.0, 0.3, 1.0, 1e-3, -0.1, inf}, true);
    add("shuffled_normal", normal, {0.3, 1.0, 1e-3, inf, -inf}, false);
    add("shuffled_normal_odd_length", normal_values(1003, 2), {0.2, 0.05}, false);
    add("sorted_mixture", sorted(mixture_values(500, 3)), {0.0, 0.2, 0.7}, true);
    add("shuffled_mixture", mixture_values(500, 3), {0.2, 0.7}, false);
    add("sorted_heavy_tailed", sorted(heavy_values(400, 4)), {0.0, 1.0, 10.0}, true);
    add("shuffled_heavy_tailed", heavy_values(400, 4), {1.0, 10.0}, false);
    add("sorted_duplicates", sorted(duplicate_values(400, 5)), {0.0, 0.125, 0.25, 0.5}, true);
    add("shuffled_duplicates", duplicate_values(400, 5), {0.25, 0.5}, false);

    // Sorted but for one NaN: no longer in order, whatever its place.
    for (const std::size_t at : {std::size_t{0}, std::size_t{150}, std::size_t{299}}) {
        std::vector<double> v = sorted(normal);
        v[at] = qnan;
        add("sorted_but_nan_at_" + std::to_string(at), v, {0.3, 1.0}, false);
    }

    std::vector<double> runs;
    for (int value = 0; value < 12; ++value) {
        for (int k = 0; k <= value % 5 + value; ++k) runs.push_back(value);
    }
    add("sorted_runs_of_equal_values", runs, {0.0, 0.5, 1.0, 2.0, 2.5}, true);

    std::vector<double> infinities = sorted(normal_values(200, 6));
    infinities.insert(infinities.begin(), {-inf, -inf});
    infinities.push_back(inf);
    add("sorted_with_infinities", infinities, {0.0, 0.5, 2.0, inf}, true);
    std::vector<double> upper_infinity = sorted(normal_values(100, 7));
    upper_infinity.insert(upper_infinity.end(), {inf, inf});
    add("sorted_with_upper_infinities", upper_infinity, {0.0, 0.5}, true);

    // -0.0 and +0.0 compare equal, so they may alternate in a sorted sample.
    const std::vector<double> zeros{-2, -1, -0.0, 0.0, -0.0, -0.0, 0.0, 0.0, -0.0, 1, 2};
    add("sorted_signed_zeros", zeros, {1e-300, 0.5, 2.0, 4.0}, true);
    add("unsorted_signed_zeros", {0.0, -0.0, 1, -1, -0.0, 2, 0.0, -2}, {1e-300, 0.5, 2.0}, false);
    std::vector<double> many_zeros = sorted(normal_values(60, 8));
    for (int k = 0; k < 25; ++k) many_zeros.push_back(k % 3 == 0 ? 0.0 : -0.0);
    std::stable_sort(many_zeros.begin(), many_zeros.end(), [](double a, double b) { return a < b; });
    add("sorted_many_signed_zeros", many_zeros, {0.0, 0.1}, true);

    std::vector<double> subnormals;
    for (const double x : normal_values(300, 9)) subnormals.push_back(std::round(x * 12.0) * 0x1p-1074);
    add("sorted_subnormals", sorted(subnormals), {0.0, 0x1p-1070, 16 * 0x1p-1074, 1e-320}, true);
    add("shuffled_subnormals", subnormals, {0x1p-1070, 1e-320}, false);

    // Evenly spaced values and mirror images: candidates symmetric about the
    // mean, whose deviation sums tie exactly or nearly.
    add("one_to_forty", evenly_spaced(40, 1, 1), {0.0, 2.0, 3.0, 7.0}, true);
    add("one_to_a_hundred_and_one", evenly_spaced(101, 1, 1), {0.0, 2.0, 5.0, 10.0}, true);
    const std::vector<double> tenths = evenly_spaced(201, -10, 0.1);
    add("tenths", tenths, {0.0, 0.25, 1.0}, true);
    add("shuffled_tenths", shuffled(tenths, 10), {0.25, 1.0}, false);
    const std::vector<double> mirrored = symmetric_values(150, 11);
    add("mirrored", mirrored, {0.0, 0.5, 1.0}, true);
    std::vector<double> nudged = mirrored;
    nudged[100] = std::nextafter(nudged[100], inf);
    add("mirrored_but_one_ulp", nudged, {0.0, 0.5, 1.0}, true);
    add("shuffled_mirrored", shuffled(mirrored, 12), {0.5, 1.0}, false);

    // Huge values: member sums overflow; beyond 2^480 the tie bound stands
    // aside; a large offset makes every deviation cancel.
    add("huge_sorted", sorted(normal_values(100, 13, 1e307)), {0.0, 1e306, 1e307}, true);
    add("huge_shuffled", normal_values(300, 14, 1e306), {1e305, 1e306}, false);
    add("beyond_the_tie_bound", sorted(normal_values(200, 15, 0x1p500)), {0.0, 0x1p499}, true);
    add("large_offset", sorted(normal_values(300, 16, 1.0, 1e8)), {0.0, 0.3}, true);

    // Every window holds one value: every window ties, and the sorted copy
    // keeps them all.
    std::vector<double> spread_out;
    for (int k = 0; k < 300; ++k) spread_out.push_back(k * 10.0 + (k % 7) * 0.25);
    add("spread_out_shuffled", shuffled(spread_out, 19), {1.0, 0.0625, 0x1p-500}, false);
    // Windows of the largest count with many different members: evenly
    // spaced values whose middle windows all hold the same number.
    add("flat_shuffled", shuffled(evenly_spaced(240, 0, 0.5), 20), {30.0, 60.0, 0.5, 1.0}, false);
    // NaNs and infinities anywhere, among duplicates and signed zeros.
    std::vector<double> laced = duplicate_values(200, 21);
    for (std::size_t k = 0; k < laced.size(); k += 23) laced[k] = qnan;
    for (std::size_t k = 5; k < laced.size(); k += 37) laced[k] = k % 2 == 0 ? inf : -inf;
    for (std::size_t k = 11; k < laced.size(); k += 17) laced[k] = k % 2 == 0 ? 0.0 : -0.0;
    add("laced_shuffled", laced, {0.25, 0.5, 0x1p500, inf, -inf, -0.25, qnan}, false);
    add("huge_spread_shuffled", shuffled(sorted(heavy_values(300, 22)), 23), {0x1p-500, 1e-3, 1.0, 0x1p500}, false);

    add("negative_width_absorbed_by_rounding", {1e20, 1e20, 3e20}, {-2.0, -1e-300}, true);
    add("descending", reversed(sorted(normal_values(100, 17))), {0.5, 2.0}, false);
    add("one_value", {4.0}, {1.0, 0.0}, true);
    add("two_values", {1.0, 1.5}, {1.0, 0.1}, true);
    add("all_equal", std::vector<double>(50, 2.0), {0.0, 1.0}, true);
    add("all_nan", {qnan, qnan, qnan}, {1.0}, false);
    add("nan_width", sorted(normal_values(50, 18)), {qnan}, true);
    return s;
}

using Estimator = void (*)(const double*, const int*, double*, double*);
using Internal = std::optional<double> (*)(valdor::Sample, double, valdor::ScanPlan);

using SortedSearch = std::optional<double> (*)(valdor::Sample, double);

struct Estimators {
    const char* name;
    Estimator library;
    Estimator reference;
    Internal internal;
    SortedSearch every_window;  // the sorted path as it was, which sums every window
};

const Estimators window_estimators[] = {
    {"histestim", histestim, valdor::reference::histestim, valdor::window_mean_mode,
     valdor::test::window_mean_every_window},
    {"distestim", distestim, valdor::reference::distestim, valdor::weighted_window_mode,
     valdor::test::weighted_window_every_window},
};

struct Outcome {
    double half_width;
    std::optional<double> mode;
};

Outcome call(Estimator estimate, const std::vector<double>& values, double width) {
    const int count = static_cast<int>(values.size());
    double bandwidth = width;
    double mode = unwritten();
    estimate(values.data(), &count, &bandwidth, &mode);
    return {bandwidth, is_unwritten(mode) ? std::nullopt : std::optional<double>(mode)};
}

void expect_same(const std::optional<double>& expected, const std::optional<double>& actual) {
    ASSERT_EQ(expected.has_value(), actual.has_value()) << "an estimate was written on one side only";
    if (expected) {
        EXPECT_SAME_BITS(*expected, *actual);
    }
}

bool finite(double x) { return std::isfinite(x); }

// Every plan that is valid for this sample and half-width. The sorted copy
// is valid for any order and any length.
std::vector<valdor::ScanPlan> valid_plans(bool ascending, double half_width) {
    std::vector<valdor::InstructionSet> sets{valdor::InstructionSet::baseline};
    if (valdor::best_instruction_set() == valdor::InstructionSet::avx2) sets.push_back(valdor::InstructionSet::avx2);
    std::vector<valdor::ScanPlan> plans;
    for (const valdor::InstructionSet isa : sets) {
        plans.push_back({.ascending = false, .isa = isa, .by_copy = false});
        plans.push_back({.ascending = false, .isa = isa, .by_copy = true});
    }
    if (ascending && finite(half_width)) {
        plans.push_back({.ascending = true, .isa = valdor::InstructionSet::baseline, .by_copy = false});
    }
    return plans;
}

std::string describe(valdor::ScanPlan plan) {
    if (plan.ascending) return "sorted path";
    const std::string isa = plan.isa == valdor::InstructionSet::avx2 ? "AVX2" : "baseline";
    return plan.by_copy ? "sorted copy, " + isa + " scans" : isa + " scan";
}

class WindowPaths : public ::testing::TestWithParam<WindowSample> {};

TEST_P(WindowPaths, EveryPathGivesTheReferenceBits) {
    const WindowSample& s = GetParam();
    const valdor::Sample sample(s.values.data(), s.values.size());
    ASSERT_EQ(s.ascending, valdor::is_ascending(sample)) << "the order check misjudged the sample";
    for (const double width : s.widths) {
        for (const Estimators& e : window_estimators) {
            SCOPED_TRACE(std::string(e.name) + ", width " + hex(width));
            const Outcome expected = call(e.reference, s.values, width);
            const Outcome entry = call(e.library, s.values, width);
            EXPECT_SAME_BITS(expected.half_width, entry.half_width);
            expect_same(expected.mode, entry.mode);
            // The entry takes the sorted path whenever it may.
            EXPECT_EQ(s.ascending && finite(expected.half_width),
                      valdor::plan_scan(sample, expected.half_width).ascending);
            for (const valdor::ScanPlan plan : valid_plans(s.ascending, expected.half_width)) {
                SCOPED_TRACE(describe(plan));
                expect_same(expected.mode, e.internal(sample, expected.half_width, plan));
            }
            if (s.ascending && finite(expected.half_width)) {
                SCOPED_TRACE("sorted path, every window");
                expect_same(expected.mode, e.every_window(sample, expected.half_width));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Adversarial, WindowPaths, ::testing::ValuesIn(window_samples()), name_of_WindowSample);

// The order check on its own: the sorted path is valid only when it is true.
TEST(OrderCheck, NaNAnywhereMeansUnordered) {
    struct Case {
        std::vector<double> values;
        bool ascending;
    };
    const Case cases[] = {
        {{}, true},
        {{1.0}, true},
        {{qnan}, false},
        {{1, 2, 2, 3}, true},
        {{1, 3, 2}, false},
        {{qnan, 1, 2}, false},
        {{1, qnan, 2}, false},
        {{1, 2, qnan}, false},
        {{-inf, -1, 0, inf}, true},
        {{inf, -inf}, false},
        {{0.0, -0.0, 0.0, -0.0}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ascending, valdor::is_ascending(valdor::Sample(c.values.data(), c.values.size())))
            << ::testing::PrintToString(c.values);
    }
}

// The question to the processor, against the compiler's own reading of it.
TEST(InstructionSet, MatchesTheCompilersFeatureTest) {
#if defined(__x86_64__)
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    EXPECT_EQ(avx2, valdor::best_instruction_set() == valdor::InstructionSet::avx2);
    if (!avx2) GTEST_SKIP() << "no AVX2 here: only the baseline scans were tested";
#else
    EXPECT_EQ(valdor::InstructionSet::baseline, valdor::best_instruction_set());
#endif
}

}  // namespace
