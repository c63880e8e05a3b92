// kernestim's bounded search. First the bound on its own: at every width of
// bin the search uses, no member's density (the reference's) exceeds the
// bound of its bin. Then the search against the plain reference's
// kernestim, forced to run on every sample it can take: adversarial samples
// in every order and over the whole range of bandwidths, and generated
// samples (VALDOR_DIFFERENTIAL_SCALE=<n> runs n times as many). Then the
// search with each of its scratch requests failed in turn: it declines, and
// the direct search gives the bits it would have given. Last, samples long
// enough for the radix sort of the copy, with and without the sort's own
// scratch (without it the copy is sorted by comparison and the search goes
// on).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/kernel_bound.hpp"
#include "kernel/kernel_constants.hpp"
#include "kernel/kernel_density.hpp"
#include "kernel/kernel_search.hpp"
#include "reference/reference.hpp"
#include "support/bits.hpp"
#include "support/expect_bits.hpp"
#include "support/generators.hpp"
#include "support/samples.hpp"

namespace {

using namespace valdor::test;

// The ends of the bandwidths that the kernel's proofs hold for.
constexpr double smallest_proved = valdor::smallest_proved_bandwidth;
constexpr double largest_proved = valdor::largest_proved_bandwidth;

bool has_nan(const std::vector<double>& v) {
    return std::any_of(v.begin(), v.end(), [](double x) { return std::isnan(x); });
}

// The finite values with their indices, sorted as the search sorts them.
std::vector<valdor::Member> sorted_members(const std::vector<double>& v) {
    std::vector<valdor::Member> members;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (std::isfinite(v[i])) members.push_back({v[i], static_cast<std::uint32_t>(i)});
    }
    std::sort(members.begin(), members.end(), [](const valdor::Member& a, const valdor::Member& b) {
        return a.value < b.value || (a.value == b.value && a.index < b.index);
    });
    return members;
}

// The mode that the search finds, or nothing when it declines.
std::optional<double> searched_mode(const std::vector<double>& v, double bandwidth) {
    const valdor::Sample sample(v.data(), v.size());
    std::size_t index = v.size();
    if (!valdor::densest_index_by_bounds(sample, bandwidth, valdor::is_ascending(sample), valdor::BoundedSearch::always,
                                         index)) {
        return std::nullopt;
    }
    EXPECT_LT(index, v.size());
    return index < v.size() ? v[index] : qnan;
}

// kernestim's rule over the reference's densities at the bandwidth given
// (for a zero one too, which kernestim would replace by its own).
double reference_mode(const std::vector<double>& v, double bandwidth) {
    const int n = static_cast<int>(v.size());
    int index = 0;
    double best = valdor::reference::kernel(v.data(), n, bandwidth, 0);
    for (int i = 1; i < n; ++i) {
        const double density = valdor::reference::kernel(v.data(), n, bandwidth, i);
        if (density > best) {
            best = density;
            index = i;
        }
    }
    return v[static_cast<std::size_t>(index)];
}

// Bandwidths for which the first value wins whatever the sample.
bool first_always_wins(double bandwidth) { return bandwidth == 0.0 || !std::isfinite(bandwidth); }

struct SearchSample {
    std::string name;
    std::vector<double> values;
};

void PrintTo(const SearchSample& s, std::ostream* out) { *out << s.name; }
std::string name_of_SearchSample(const ::testing::TestParamInfo<SearchSample>& p) { return p.param.name; }

std::vector<SearchSample> search_samples() {
    std::vector<double> nan_first = normal_values(300, 51);
    nan_first[0] = qnan;
    std::vector<double> nan_inside = normal_values(300, 52);
    nan_inside[171] = -qnan;
    std::vector<double> infinity_first = normal_values(300, 53);
    infinity_first[0] = -inf;
    std::vector<double> infinities = normal_values(300, 54);
    infinities[5] = inf;
    infinities[120] = -inf;
    infinities[299] = inf;
    std::vector<double> subnormals;
    for (const double x : normal_values(300, 55)) subnormals.push_back(std::round(x * 40.0) * 0x1p-1074);
    std::vector<double> zeros;
    for (int k = 0; k < 300; ++k) zeros.push_back(k % 3 == 0 ? -0.0 : (k % 3 == 1 ? 0.0 : 1e-3 * (k - 150)));
    // Two copies of one grid sample, 16 apart (exact): two peaks whose
    // densities tie, so that the first index must win.
    std::vector<double> twin_peaks = duplicate_values(150, 56);
    for (std::size_t k = 0; k < 150; ++k) twin_peaks.push_back(twin_peaks[k] + 16.0);
    // A tight cluster among far values: bins of one member, tails beyond
    // reach.
    std::vector<double> cluster = normal_values(200, 57, 1e-6, 5.0);
    for (const double x : heavy_values(100, 58)) cluster.push_back(x * 1e6);
    // A grid jittered by 1e-3 of its spacing: interior densities within
    // about 1e-7 of each other, so that bins of a few members are ruled out
    // only by the second order of their target's own width.
    std::vector<double> jittered_grid;
    Random jitter(60);
    for (int k = 0; k < 400; ++k) jittered_grid.push_back(k + (jitter.unit() - 0.5) * 1e-3);
    // Near-regular grids at other jitters, where the third and fourth
    // orders of a bin's expansion are what tells its bound from its
    // neighbours'; the same grids shuffled, whose sums round in any order.
    const auto grid = [](int count, double spread, std::uint64_t seed) {
        std::vector<double> values;
        Random draw(seed);
        for (int k = 0; k < count; ++k) values.push_back(k + (draw.unit() - 0.5) * spread);
        return values;
    };
    // Members spread evenly between two clusters: targets where the density
    // is convex (a valley), whose own width raises the bound.
    std::vector<double> valley = normal_values(150, 61, 0.1, -2.0);
    for (const double x : normal_values(150, 62, 0.1, 2.0)) valley.push_back(x);
    for (int k = 0; k < 100; ++k) valley.push_back(-1.0 + 0.02 * k);
    return {
        {"jittered_grid", jittered_grid},
        {"jittered_grid_shuffled", shuffled(jittered_grid, 63)},
        {"grid_jitter_e1", grid(400, 1e-1, 64)},
        {"grid_jitter_e2", grid(400, 1e-2, 65)},
        {"grid_jitter_e5", grid(400, 1e-5, 66)},
        {"grid_jitter_e5_shuffled", shuffled(grid(400, 1e-5, 66), 67)},
        {"grid_jitter_e8", grid(1000, 1e-8, 68)},
        {"jittered_grid_wide", grid(2000, 1e-3, 69)},
        {"valley", valley},
        {"normal", normal_values(400, 41)},
        {"mixture", mixture_values(400, 42)},
        {"heavy_tailed", heavy_values(400, 43)},
        {"duplicates", duplicate_values(400, 44)},
        {"symmetric", symmetric_values(200, 45)},
        {"twin_peaks", twin_peaks},
        {"all_equal", std::vector<double>(300, -2.5)},
        {"evenly_spaced", evenly_spaced(300, -3, 0.02)},
        {"signed_zeros", zeros},
        {"subnormals", subnormals},
        {"huge", normal_values(300, 46, 1e300)},
        {"far_from_zero", normal_values(300, 47, 1e-3, 1e9)},
        {"cluster_among_far_values", cluster},
        {"nan_first", nan_first},
        {"nan_inside", nan_inside},
        {"infinity_first", infinity_first},
        {"infinities", infinities},
        {"two_values", {1.0, 2.0}},
        {"one_value", {7.0}},
    };
}

class KernelSearch : public ::testing::TestWithParam<SearchSample> {};

TEST_P(KernelSearch, NoDensityExceedsTheBoundOfItsBin) {
    const std::vector<double>& v = GetParam().values;
    if (has_nan(v)) GTEST_SKIP() << "every density is NaN: nothing is bounded";
    const std::vector<valdor::Member> members = sorted_members(v);
    const int n = static_cast<int>(v.size());
    const std::vector<double> ascending = sorted(v);
    const double rule = valdor::reference::smoothPar(ascending.data(), n);
    const valdor::TermOrder order = valdor::is_ascending(valdor::Sample(v.data(), v.size()))
                                        ? valdor::TermOrder::ascending
                                        : valdor::TermOrder::any;
    for (const double h : {rule, 1.0, 0.05, 1e-3, smallest_proved, largest_proved, 3e-7, 2e300}) {
        if (!valdor::is_proved_bandwidth(h)) continue;
        const double scale = 1.0 / (h * static_cast<double>(n));
        for (const double width : {0.25, 0x1p-4, 0x1p-8, 0x1p-12, 0x1p-16, 0x1p-20, 0x1p-24}) {
            valdor::ScratchBuffer<valdor::Bin> bins;
            valdor::ScratchBuffer<valdor::BinMoments> moments;
            ASSERT_TRUE(valdor::split_into_bins(members, 0, members.size(), h, width, true, bins, moments));
            for (std::size_t t = 0; t < bins.size(); ++t) {
                const double second = scale * valdor::bound_sum(bins.span(), t, h, members.size(), v.size(), order);
                const double fourth =
                    scale * valdor::bound_sum(bins.span(), moments.span(), t, h, members.size(), v.size(), order);
                for (std::size_t m = bins[t].begin; m < bins[t].end; ++m) {
                    const int index = static_cast<int>(members[m].index);
                    const double density = valdor::reference::kernel(v.data(), n, h, index);
                    ASSERT_LE(density, second) << "second order, bandwidth " << hex(h) << ", width " << width
                                               << ", value " << hex(v[static_cast<std::size_t>(index)]);
                    ASSERT_LE(density, fourth) << "fourth order, bandwidth " << hex(h) << ", width " << width
                                               << ", value " << hex(v[static_cast<std::size_t>(index)]);
                }
            }
        }
    }
}

TEST_P(KernelSearch, FindsTheReferenceModeInEveryOrderAndForEveryBandwidth) {
    const std::vector<double>& given = GetParam().values;
    const std::vector<double> ascending = sorted(given);
    const std::vector<double> descending(ascending.rbegin(), ascending.rend());
    const std::vector<double> mixed = shuffled(given, 59);
    const int n = static_cast<int>(given.size());
    const double rule = valdor::reference::smoothPar(ascending.data(), n);
    const double bandwidths[] = {
        rule, 1.0, 0.05, 1e-3, smallest_proved, largest_proved, 1e-300, smallest_proved / 2, largest_proved * 2, -0.7,
        0.0,  inf, -inf, qnan};
    for (const std::vector<double>* v : {&given, &ascending, &descending, &mixed}) {
        const bool nan_rules = has_nan(*v) || !std::isfinite((*v)[0]);
        for (const double h : bandwidths) {
            const std::optional<double> found = searched_mode(*v, h);
            if (!found) {
                EXPECT_FALSE(nan_rules || valdor::is_proved_bandwidth(h) || first_always_wins(h))
                    << "declined bandwidth " << hex(h);
                continue;
            }
            const double expected = reference_mode(*v, h);
            EXPECT_TRUE(same_bits(expected, *found))
                << "bandwidth " << hex(h) << ": " << hex(*found) << ", expected " << hex(expected);
        }
    }
}

// A realloc that counts the requests of a search and fails the one numbered
// `failing` (from 1; 0 fails none). The search takes a plain function, which
// has no state of its own, so the count lives here, for one search at a time.
struct FailingAllocator {
    static inline std::size_t requests = 0;
    static inline std::size_t failing = 0;

    static void* reallocate(void* block, std::size_t bytes) {
        ++requests;
        return requests == failing ? nullptr : std::realloc(block, bytes);
    }
    static void fail(std::size_t request) {
        requests = 0;
        failing = request;
    }
};

// kernestim's choice, its scratch from `reallocate`: the search's index when
// it runs, otherwise the direct search over the library's own densities.
double mode_with(const std::vector<double>& v, double bandwidth, valdor::Reallocate reallocate, bool& searched) {
    const valdor::Sample sample(v.data(), v.size());
    const bool ascending = valdor::is_ascending(sample);
    std::size_t index = 0;
    searched =
        valdor::densest_index_by_bounds(sample, bandwidth, ascending, valdor::BoundedSearch::always, index, reallocate);
    if (searched) return v[index];
    double best = valdor::kernel_density(sample, bandwidth, 0, ascending);
    for (std::size_t i = 1; i < v.size(); ++i) {
        const double density = valdor::kernel_density(sample, bandwidth, i, ascending);
        if (density > best) {
            best = density;
            index = i;
        }
    }
    return v[index];
}

TEST_P(KernelSearch, EveryFailedScratchRequestLeavesTheBitsOfTheDirectSearch) {
    const std::vector<double> ascending = sorted(GetParam().values);
    const std::vector<double> mixed = shuffled(GetParam().values, 61);
    const double rule = valdor::reference::smoothPar(ascending.data(), static_cast<int>(ascending.size()));
    for (const std::vector<double>* v : {&ascending, &mixed}) {
        for (const double h : {rule, 1e-3, smallest_proved}) {
            bool searched = false;
            FailingAllocator::fail(0);
            const double unhindered = mode_with(*v, h, FailingAllocator::reallocate, searched);
            const std::size_t requests = FailingAllocator::requests;
            EXPECT_SAME_BITS(reference_mode(*v, h), unhindered) << "bandwidth " << hex(h);
            EXPECT_TRUE(searched || !valdor::is_proved_bandwidth(h)) << "bandwidth " << hex(h);
            for (std::size_t failing = 1; failing <= requests; ++failing) {
                FailingAllocator::fail(failing);
                const double found = mode_with(*v, h, FailingAllocator::reallocate, searched);
                EXPECT_FALSE(searched) << "request " << failing << " of " << requests << " failed";
                EXPECT_EQ(FailingAllocator::requests, failing) << "no request after the failed one";
                EXPECT_SAME_BITS(unhindered, found) << "bandwidth " << hex(h) << ", request " << failing;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Adversarial, KernelSearch, ::testing::ValuesIn(search_samples()), name_of_SearchSample);

// A bandwidth for a generated sample: mostly on the scale of its values,
// sometimes at the ends of the proved range or outside it.
double generated_bandwidth(Random& random, const std::vector<double>& values) {
    switch (random.below(8)) {
        case 0: return std::ldexp(1.0, random.between(-500, 500));
        case 1: return random_width(random, values);
        default: return finite_spread(values) * std::ldexp(1.0 + random.unit(), random.between(-12, 1));
    }
}

TEST(KernelSearchGenerated, FindsTheReferenceMode) {
    int cases = 1500;
    if (const char* scale = std::getenv("VALDOR_DIFFERENTIAL_SCALE")) cases *= std::max(1, std::atoi(scale));
    int failures = 0;
    long searched = 0;
    for (int k = 0; k < cases && failures < 5; ++k) {
        const std::uint64_t seed = 9'000'000 + static_cast<std::uint64_t>(k);
        Random random(seed);
        const GeneratedSample s = random.one_in(2) ? random_sample(random, random_count(random, 400))
                                                   : random_sorted_sample(random, random_count(random, 400));
        if (s.values.empty()) continue;
        const double h = generated_bandwidth(random, s.values);
        const std::optional<double> found = searched_mode(s.values, h);
        if (!found) continue;
        ++searched;
        const double expected = reference_mode(s.values, h);
        if (!same_bits(expected, *found)) {
            ADD_FAILURE() << "seed " << seed << ", " << shape_name(s.shape) << ", bandwidth " << hex(h) << ": "
                          << hex(*found) << ", expected " << hex(expected) << "\n  " << describe(s.values);
            ++failures;
        }
    }
    std::printf("the search ran on %ld of %d generated samples\n", searched, cases);
}

// Near-regular grids long enough that the search's levels stop ruling out
// values with the second-order bound and go on with the third order: the
// densities of the interior differ by a few parts in 10^8 (jitter 10^-3)
// or far less, so a bound that is too tight would rule out the mode. In
// ascending order and shuffled, whose sums round differently. (The
// reference computes 144 million terms for each.)
TEST(KernelSearchLarge, FindsTheReferenceModeOnNearRegularGrids) {
    constexpr int n = 12000;
    for (const double jitter : {1e-3, 1e-6}) {
        std::vector<double> grid;
        Random draw(70);
        for (int k = 0; k < n; ++k) grid.push_back(k + (draw.unit() - 0.5) * jitter);
        const double h = valdor::reference::smoothPar(grid.data(), n);
        for (const std::vector<double>& v : {grid, shuffled(grid, 71)}) {
            const std::optional<double> found = searched_mode(v, h);
            ASSERT_TRUE(found.has_value()) << "jitter " << jitter;
            const double expected = reference_mode(v, h);
            EXPECT_TRUE(same_bits(expected, *found))
                << "jitter " << jitter << ": " << hex(*found) << ", expected " << hex(expected);
        }
    }
}

// Samples long enough for the radix sort of the copy, shuffled, where the
// order of equal values decides the bits: at a mode of zeros of both signs
// the first index of the densest value must win, -0.0 or +0.0 as it comes.
// (The reference computes 25 million terms for each.)
TEST(KernelSearchLarge, FindsTheReferenceModeWhereTheCopyIsRadixSorted) {
    constexpr int n = 5000;
    // One value in ten a zero, so that the mode is zero: +0.0 first, then
    // either sign, -0.0 last.
    std::vector<double> zeros = shuffled(duplicate_values(n, 61), 63);
    for (std::size_t k = 0; k < zeros.size(); k += 10) zeros[k] = k % 20 == 0 ? 0.0 : -0.0;
    // The zeros among subnormals of both signs: densities equal but for
    // rounding, if that.
    std::vector<double> subnormals = duplicate_values(n, 62);
    for (std::size_t k = 0; k < subnormals.size(); ++k) {
        const double tiny[] = {0.0, -0.0, 0x1p-1074, -0x1p-1074, 0x1p-1060, -0x1p-1073};
        if (subnormals[k] == 0.0) subnormals[k] = tiny[k % 6];
    }
    const std::vector<double> samples[] = {zeros, shuffled(subnormals, 64), shuffled(duplicate_values(n, 65), 66)};
    for (const std::vector<double>& v : samples) {
        const double h = valdor::reference::smoothPar(sorted(v).data(), n);
        const std::optional<double> found = searched_mode(v, h);
        ASSERT_TRUE(found.has_value()) << "bandwidth " << hex(h);
        const double expected = reference_mode(v, h);
        EXPECT_TRUE(same_bits(expected, *found))
            << "bandwidth " << hex(h) << ": " << hex(*found) << ", expected " << hex(expected) << "\n  " << describe(v);
        // The sort's scratch refused (the request after the copy's): the
        // comparison sort gives the copy the same order and the search goes
        // on to the same index.
        bool searched = false;
        FailingAllocator::fail(2);
        const double refused = mode_with(v, h, FailingAllocator::reallocate, searched);
        EXPECT_TRUE(searched) << "the sort's scratch refused, bandwidth " << hex(h);
        EXPECT_LT(2u, FailingAllocator::requests) << "the search asks for its bins after the refused request";
        EXPECT_SAME_BITS(expected, refused) << "the sort's scratch refused, bandwidth " << hex(h);
    }
}

}  // namespace
