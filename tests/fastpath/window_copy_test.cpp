// The sorted copy of the window estimators on generated samples: its counts
// and the windows it keeps against a count of every window by brute force,
// and every path against the plain reference, bit for bit, with both ways of
// visiting a window's members and without scratch. Widths run from 2^-500
// to 2^500 besides the generator's own (zero, negative, NaN, infinite, and
// distances between sample values). VALDOR_DIFFERENTIAL_SCALE=<n> runs n
// times as many cases.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "reference/reference.hpp"
#include "support/bits.hpp"
#include "support/generators.hpp"
#include "window/largest_windows.hpp"
#include "window/window_modes.hpp"

namespace {

using valdor::test::hex;
using valdor::test::Random;
using valdor::test::same_bits;

int scaled(int cases) {
    // atoi gives 0 for text that is not a number, and max lifts that and negative values to 1, so
    // such settings keep the default count. A scale of 3 turns 1500 cases into 4500.
    if (const char* scale = std::getenv("VALDOR_DIFFERENTIAL_SCALE")) cases *= std::max(1, std::atoi(scale));
    return cases;
}

// A width for the case: the generator's, or a power of two from 2^-500 to
// 2^500, now and then negative.
double width_for(Random& random, const std::vector<double>& values) {
    if (random.one_in(3)) {
        // At the low end the half-width vanishes in rounding: 1 + 2^-501 is 1, so the window
        // around 1 holds only values equal to 1. At the high end a window takes in every value of
        // ordinary size. A negative width puts the upper bound under the lower one, unless
        // rounding absorbs it.
        const double power = std::ldexp(1.0, random.between(-500, 500));
        return random.one_in(8) ? -power : power;
    }
    return valdor::test::random_width(random, values);
}

// Mostly shuffled: the sorted copy is the path of samples out of order.
valdor::test::GeneratedSample sample_for(Random& random) {
    // A seed stands for one case only while the draws keep their order: size, shape, values,
    // shuffle, then the width in width_for. An extra draw in between changes what each reported
    // seed reproduces.
    const int size = valdor::test::random_count(random, 200);
    const valdor::test::Shape shape = random.pick(valdor::test::all_shapes);
    std::vector<double> values = valdor::test::make_sample(random, shape, size, random.one_in(4));
    if (random.one_in(2)) valdor::test::shuffle(random, values);
    return {values, shape, false};
}

std::optional<double> reference_estimate(bool weighted, const std::vector<double>& values, double width,
                                         double* half_width) {
    const int count = static_cast<int>(values.size());
    double bandwidth = width;
    double mode = valdor::test::unwritten();
    (weighted ? valdor::reference::distestim : valdor::reference::histestim)(values.data(), &count, &bandwidth, &mode);
    *half_width = bandwidth;
    if (valdor::test::is_unwritten(mode)) return std::nullopt;
    return mode;
}

void* no_scratch(void*, std::size_t) { return nullptr; }

// Scratch whose request number `failing_request` (counted from 1 since
// `scratch_requests` was last reset; 0: none) fails. The searches take a
// plain function, as std::realloc is, so the count lives in these two.
thread_local std::size_t scratch_requests = 0;
thread_local std::size_t failing_request = 0;

void* failing_scratch(void* block, std::size_t bytes) {
    ++scratch_requests;
    if (scratch_requests == failing_request) return nullptr;
    return std::realloc(block, bytes);
}

bool same_estimate(const std::optional<double>& a, const std::optional<double>& b) {
    return a.has_value() == b.has_value() && (!a || same_bits(*a, *b));
}

std::string text_of(const std::optional<double>& estimate) { return estimate ? hex(*estimate) : "not written"; }

std::string describe(std::uint64_t seed, const std::vector<double>& values, double width) {
    return "seed " + std::to_string(seed) + ", width " + hex(width) + ", " + std::to_string(values.size()) +
           " values " + valdor::test::describe(values);
}

// One generated sample for one estimator, with the reference's half-width
// and estimate.
struct GeneratedCase {
    std::uint64_t seed;
    std::vector<double> values;
    double width;
    bool weighted;  // distestim, else histestim
    double half_width;
    std::optional<double> expected;

    valdor::Sample sample() const { return {values.data(), values.size()}; }

    // Reports `actual` from `path` when it is not `wanted` (by default the
    // reference's estimate, named `against`); true when it is.
    bool agrees(std::optional<double> actual, const std::string& path) const {
        return agrees(actual, path, expected, "reference");
    }
    bool agrees(std::optional<double> actual, const std::string& path, std::optional<double> wanted,
                const char* against) const {
        if (same_estimate(wanted, actual)) return true;
        ADD_FAILURE() << (weighted ? "distestim" : "histestim") << ", " << path << ": " << text_of(actual) << ", "
                      << against << " " << text_of(wanted) << "\n  " << describe(seed, values, width);
        return false;
    }
};

// Calls check(c) with both estimators for `cases` generated samples, the
// seeds counted from first_seed, until five disagreements have been
// reported; check returns how many it reported.
template <typename Check>
void for_each_generated_case(int cases, std::uint64_t first_seed, Check check) {
    int failures = 0;
    for (int k = 0; k < cases && failures < 5; ++k) {
        GeneratedCase c{};
        c.seed = first_seed + static_cast<std::uint64_t>(k);
        Random random(c.seed);
        c.values = sample_for(random).values;
        c.width = width_for(random, c.values);
        for (const bool weighted : {false, true}) {
            c.weighted = weighted;
            c.expected = reference_estimate(weighted, c.values, c.width, &c.half_width);
            failures += check(std::as_const(c));
        }
    }
}

TEST(SortedCopy, EveryPathGivesTheReferenceOnGeneratedSamples) {
    const valdor::MemberOrder orders[] = {valdor::MemberOrder::automatic, valdor::MemberOrder::gathered,
                                          valdor::MemberOrder::scanned};
    std::vector<valdor::InstructionSet> widths{valdor::InstructionSet::baseline};
    if (valdor::best_instruction_set() == valdor::InstructionSet::avx2) widths.push_back(valdor::InstructionSet::avx2);
    for_each_generated_case(scaled(1500), 12'000'000, [&](const GeneratedCase& c) {
        int failures = 0;
        const valdor::Sample sample = c.sample();
        const auto by_copy = c.weighted ? valdor::weighted_window_by_copy : valdor::window_mean_by_copy;
        for (const valdor::InstructionSet scan : widths) {
            for (const valdor::MemberOrder order : orders) {
                failures += !c.agrees(by_copy(sample, c.half_width, scan, order, std::realloc),
                                      "sorted copy, order " + std::to_string(static_cast<int>(order)));
            }
            failures += !c.agrees(by_copy(sample, c.half_width, scan, valdor::MemberOrder::automatic, no_scratch),
                                  "sorted copy without scratch");
        }
        const auto mode = c.weighted ? valdor::weighted_window_mode : valdor::window_mean_mode;
        if (valdor::is_ascending(sample) && std::isfinite(c.half_width)) {
            const valdor::ScanPlan sorted_path{
                .ascending = true, .isa = valdor::InstructionSet::baseline, .by_copy = false};
            failures += !c.agrees(mode(sample, c.half_width, sorted_path), "sorted path");
        }
        return failures;
    });
}

// Whatever request for scratch fails, the search gives the bits it gives
// with all of them granted: it frees what it holds and takes the
// whole-sample scans. Every request of a run is counted first, so that a
// search that asks more than once has each of its requests failed in turn;
// a sample with values and a half-width that is not NaN must ask at least
// once, through the function it was given.
TEST(SortedCopy, FailingEachScratchRequestInTurnGivesTheSameBits) {
    for_each_generated_case(scaled(300), 15'000'000, [](const GeneratedCase& c) {
        int failures = 0;
        const auto by_copy = c.weighted ? valdor::weighted_window_by_copy : valdor::window_mean_by_copy;
        for (const valdor::MemberOrder order : {valdor::MemberOrder::gathered, valdor::MemberOrder::scanned}) {
            const auto run = [&](std::size_t failing) {
                scratch_requests = 0;
                failing_request = failing;
                return by_copy(c.sample(), c.half_width, valdor::InstructionSet::baseline, order, failing_scratch);
            };
            const std::string path = "sorted copy, order " + std::to_string(static_cast<int>(order));
            const std::optional<double> granted = run(0);
            const std::size_t requests = scratch_requests;
            failures += !c.agrees(granted, path);
            if (!c.values.empty() && c.half_width == c.half_width) {
                EXPECT_LE(1u, requests) << path << ", " << describe(c.seed, c.values, c.width);
            }
            for (std::size_t failing = 1; failing <= requests; ++failing) {
                failures += !c.agrees(
                    run(failing),
                    path + ", request " + std::to_string(failing) + " of " + std::to_string(requests) + " refused",
                    granted, "all granted");
            }
        }
        return failures;
    });
}

// Samples long enough for the radix sort of the copy, shuffled: zeros of
// both signs among duplicates, subnormals, infinities; every path against
// the reference, and with each scratch request refused in turn: the copy's
// block (the whole-sample scans) and the sort's own (the comparison sort).
TEST(SortedCopy, LargeSamplesGiveTheReference) {
    constexpr int n = 5000;
    std::vector<double> zeros = valdor::test::duplicate_values(n, 71);
    for (std::size_t k = 0; k < zeros.size(); ++k) {
        if (zeros[k] == 0.0) zeros[k] = k % 3 == 1 ? 0.0 : -0.0;
    }
    std::vector<double> tiny = valdor::test::duplicate_values(n, 72);
    for (std::size_t k = 0; k < tiny.size(); ++k) {
        const double choices[] = {0.0, -0.0, 0x1p-1074, -0x1p-1074, 0x1p-1060, -0x1p-1022};
        tiny[k] = tiny[k] * 0x1p-1000 + choices[k % 6];
    }
    std::vector<double> infinities = valdor::test::normal_values(n, 73);
    for (std::size_t k = 0; k < infinities.size(); k += 97) {
        infinities[k] = k % 2 == 0 ? valdor::test::inf : -valdor::test::inf;
    }
    const std::vector<double> samples[] = {valdor::test::shuffled(zeros, 74), valdor::test::shuffled(tiny, 75),
                                           valdor::test::shuffled(infinities, 76)};
    const valdor::MemberOrder orders[] = {valdor::MemberOrder::gathered, valdor::MemberOrder::scanned};
    for (const std::vector<double>& values : samples) {
        const valdor::Sample sample(values.data(), values.size());
        for (const double width : {0.25, 0x1p-1000}) {
            for (const bool weighted : {false, true}) {
                double half_width = 0.0;
                const std::optional<double> expected = reference_estimate(weighted, values, width, &half_width);
                const auto by_copy = weighted ? valdor::weighted_window_by_copy : valdor::window_mean_by_copy;
                const std::string name = std::string(weighted ? "distestim" : "histestim") + ", width " + hex(width);
                for (const valdor::MemberOrder order : orders) {
                    const auto run = [&](std::size_t failing) {
                        scratch_requests = 0;
                        failing_request = failing;
                        return by_copy(sample, half_width, valdor::InstructionSet::baseline, order, failing_scratch);
                    };
                    const std::optional<double> granted = run(0);
                    const std::size_t requests = scratch_requests;
                    EXPECT_TRUE(same_estimate(expected, granted))
                        << name << ": " << text_of(granted) << ", reference " << text_of(expected);
                    EXPECT_EQ(2u, requests) << name << ": the copy's block and the sort's scratch";
                    for (std::size_t failing = 1; failing <= requests; ++failing) {
                        const std::optional<double> refused = run(failing);
                        EXPECT_TRUE(same_estimate(expected, refused))
                            << name << ", request " << failing << " refused: " << text_of(refused) << ", reference "
                            << text_of(expected);
                    }
                }
            }
        }
    }
}

// The counts by brute force, as the estimators define them.
std::vector<std::int64_t> brute_counts(const std::vector<double>& values, double half_width) {
    std::vector<std::int64_t> counts;
    for (const double c : values) {
        // Membership is decided against the rounded bounds, not by the distance from c. With c =
        // 1e20 and a half-width of -1 both bounds round back to 1e20, so the window still holds
        // its centre. For a NaN centre both comparisons fail and the count is 0.
        const double upper = c + half_width;
        const double lower = c - half_width;
        std::int64_t m = 0;
        for (const double v : values) m += upper >= v && v >= lower;
        counts.push_back(m);
    }
    return counts;
}

// The windows the sorted copy must keep: those of the largest count whose
// member set (histestim) or centre value (distestim) has not been seen at an
// earlier centre.
std::vector<std::size_t> expected_kept(const std::vector<double>& values, double half_width, valdor::SameWindow same) {
    const std::vector<std::int64_t> counts = brute_counts(values, half_width);
    const std::int64_t largest = *std::max_element(counts.begin(), counts.end());
    std::vector<std::size_t> kept;
    if (largest == 0) return kept;
    const auto members = [&](std::size_t i) {
        const valdor::Window w = valdor::Window::around(values[i], half_width);
        std::vector<bool> in;
        for (const double v : values) in.push_back(w.contains(v));
        return in;
    };
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (counts[i] != largest) continue;
        bool repeat = false;
        for (const std::size_t j : kept) {
            repeat = same == valdor::SameWindow::same_members ? members(i) == members(j) : values[i] == values[j];
            if (repeat) break;
        }
        if (!repeat) kept.push_back(i);
    }
    return kept;
}

TEST(SortedCopy, KeepsTheFirstOfEachWindowOfTheLargestCount) {
    const int cases = scaled(600);
    for (int k = 0; k < cases; ++k) {
        const std::uint64_t seed = 13'000'000 + static_cast<std::uint64_t>(k);
        Random random(seed);
        const std::vector<double> values = sample_for(random).values;
        if (values.empty()) continue;
        const double width = width_for(random, values);
        double half_width = width * 0.5;
        if (width == 0.0) half_width = 0.0;  // this test is about counts: take h = 0 rather than the quantiles
        const valdor::Sample sample(values.data(), values.size());
        const std::vector<std::int64_t> counts = brute_counts(values, half_width);
        for (const valdor::SameWindow same : {valdor::SameWindow::same_members, valdor::SameWindow::same_centre}) {
            std::optional<valdor::LargestWindows> windows =
                valdor::LargestWindows::find(sample, half_width, same, valdor::InstructionSet::baseline);
            ASSERT_TRUE(windows.has_value());
            ASSERT_EQ(*std::max_element(counts.begin(), counts.end()), windows->members())
                << describe(seed, values, half_width);
            std::vector<std::size_t> kept;
            for (std::size_t w = 0; w < windows->size(); ++w) kept.push_back(windows->centre(w));
            // The vectors are compared in order, so the windows must be listed by their centre's
            // place in the original sample, not by its place in the sorted copy.
            ASSERT_EQ(expected_kept(values, half_width, same), kept) << describe(seed, values, half_width);
        }
    }
}

// The sorted slide's windows of the largest count, against brute force:
// evenly spaced samples give more ties than the slide's buffer holds.
TEST(SortedSlide, VisitsEachWindowOfTheLargestCountOnce) {
    for (int k = 0; k < scaled(400); ++k) {
        const std::uint64_t seed = 14'000'000 + static_cast<std::uint64_t>(k);
        Random random(seed);
        const valdor::test::Shape shape = random.pick(
            {valdor::test::Shape::clusters, valdor::test::Shape::evenly_spaced, valdor::test::Shape::integers,
             valdor::test::Shape::sorted_with_runs, valdor::test::Shape::sorted_with_infinities});
        const std::vector<double> values = valdor::test::make_sample(random, shape, random.between(1, 300), true);
        const double half_width = std::ldexp(1.0, random.between(-12, 6)) * (random.one_in(6) ? -1.0 : 1.0);
        const valdor::Sample sample(values.data(), values.size());
        const std::vector<std::int64_t> counts = brute_counts(values, half_width);
        const std::int64_t largest = *std::max_element(counts.begin(), counts.end());
        for (const valdor::SameWindow same : {valdor::SameWindow::same_members, valdor::SameWindow::same_centre}) {
            std::vector<std::size_t> expected;
            std::optional<valdor::SortedWindow> kept;
            valdor::SortedRuns runs(sample);
            for (std::size_t i = 0; i < values.size(); ++i) {
                // Called for each centre in turn, before the continue below, so that the two ends
                // of the run move through the sample step by step.
                runs.advance(valdor::Window::around(values[i], half_width));
                // Without the test for zero, a sample whose windows are all empty would have every
                // centre expected, as each count equals the largest.
                if (largest == 0 || counts[i] != largest) continue;
                ASSERT_EQ(largest, runs.members());
                const valdor::SortedWindow window{i, runs.first(), runs.last()};
                // Comparing with the last kept window is enough here, unlike in expected_kept: in
                // an ascending sample equal centres are neighbours, and neither bound moves back
                // as the centre rises, so windows with the same members follow one another.
                if (kept && valdor::repeats(sample, same, *kept, window)) continue;
                expected.push_back(i);
                kept = window;
            }
            std::vector<std::size_t> visited;
            valdor::for_each_largest_window(sample, half_width, same, [&](valdor::SortedWindow window) {
                // The range is half open, first included and last not, so the difference is the
                // member count.
                EXPECT_EQ(largest, static_cast<std::int64_t>(window.last - window.first));
                visited.push_back(window.centre);
            });
            ASSERT_EQ(expected, visited) << describe(seed, values, half_width);
        }
    }
}

}  // namespace
