// kernestim in parts: the candidates of valdor_kernel_candidates, their
// densities from valdor_kernel_densities in slices, and valdor_kernel_pick
// give kernestim's mode bit for bit, on adversarial samples in every order
// and over the whole range of bandwidths, and on generated samples
// (VALDOR_DIFFERENTIAL_SCALE=<n> runs n times as many). Then the contracts
// of each part on its own: a capacity that is never written beyond, the
// densities of indices outside the sample, and the choice whatever the
// order of its pairs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/bits.hpp"
#include "support/expect_bits.hpp"
#include "support/generators.hpp"
#include "support/random.hpp"
#include "support/samples.hpp"
#include "valdor_extra.h"

namespace {

using namespace valdor::test;

double kernestim_mode(const std::vector<double>& v, double bandwidth) {
    const int n = static_cast<int>(v.size());
    double h = bandwidth;
    double mode = unwritten();
    kernestim(v.data(), &n, &h, &mode);
    return mode;
}

std::vector<int> candidates_of(const std::vector<double>& v, double bandwidth) {
    const int n = static_cast<int>(v.size());
    std::vector<int> indices(v.size());
    const int k = valdor_kernel_candidates(v.data(), n, bandwidth, indices.data(), n);
    EXPECT_GE(k, v.empty() ? 0 : 1);
    EXPECT_LE(k, n);
    indices.resize(static_cast<std::size_t>(std::clamp(k, 0, n)));
    return indices;
}

// The densities of the candidates, computed in slices of `slice` as threads
// would compute them.
std::vector<double> densities_in_slices(const std::vector<double>& v, double bandwidth, const std::vector<int>& indices,
                                        std::size_t slice) {
    std::vector<double> densities(indices.size(), unwritten());
    for (std::size_t s = 0; s < indices.size(); s += slice) {
        const int m = static_cast<int>(std::min(slice, indices.size() - s));
        valdor_kernel_densities(v.data(), static_cast<int>(v.size()), bandwidth, indices.data() + s, m,
                                densities.data() + s);
    }
    return densities;
}

// The mode in parts, checking each part's output on the way.
double mode_in_parts(const std::vector<double>& v, double bandwidth, std::size_t slice, std::size_t* listed) {
    const std::vector<int> indices = candidates_of(v, bandwidth);
    EXPECT_TRUE(std::is_sorted(indices.begin(), indices.end()) &&
                std::adjacent_find(indices.begin(), indices.end()) == indices.end())
        << "the candidates ascend, each once";
    const std::vector<double> densities = densities_in_slices(v, bandwidth, indices, slice);
    const int n = static_cast<int>(v.size());
    for (std::size_t j = 0; j < indices.size(); j += 1 + indices.size() / 8) {
        EXPECT_SAME_BITS(kernel(v.data(), n, bandwidth, indices[j]), densities[j]) << "index " << indices[j];
    }
    if (listed != nullptr) *listed = indices.size();
    const int index = valdor_kernel_pick(indices.data(), densities.data(), static_cast<int>(indices.size()));
    EXPECT_TRUE(index >= 0 && index < n) << "index " << index;
    return index >= 0 && index < n ? v[static_cast<std::size_t>(index)] : qnan;
}

// kernestim's index from the ranked list by valdor_kernel_densities_in_turn,
// `threads` threads sharing the cursor with calls of at most `most`
// densities each; the densities computed below the list's end are `every`
// ones (kernel's), bit for bit.
int pick_in_turn(const std::vector<double>& v, double bandwidth, const std::vector<int>& indices,
                 const std::vector<double>& bounds, const std::vector<double>& every, int threads, int most) {
    const int k = static_cast<int>(indices.size());
    int turns[2] = {0, k};
    double best = -inf;
    std::vector<double> densities(indices.size(), unwritten());
    const auto run = [&] {
        while (valdor_kernel_densities_in_turn(v.data(), static_cast<int>(v.size()), bandwidth, indices.data(),
                                               bounds.data(), k, most, turns, &best, densities.data()) == most) {
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(run);
    run();
    for (std::thread& thread : pool) thread.join();
    EXPECT_TRUE(turns[1] >= 1 && turns[1] <= k) << "the list ends at " << turns[1];
    EXPECT_GE(turns[0], turns[1]) << "every position below the end taken";
    const int end = std::clamp(turns[1], 0, k);
    for (int p = 0; p < end; ++p) {
        EXPECT_SAME_BITS(every[static_cast<std::size_t>(p)], densities[static_cast<std::size_t>(p)])
            << "position " << p;
    }
    return valdor_kernel_pick(indices.data(), densities.data(), end);
}

// The mode from valdor_kernel_candidates_ranked for `sharers` threads, with
// its densities taken in slices of `slice` in the order listed, a slice
// skipped once its first bound is below the largest density found (as
// threads sharing the list would), checking the list on the way: decreasing
// bounds, equal ones by ascending index, each index once and inside the
// sample, each bound at least its density, and the same pick from the
// slices computed as from every candidate.
double mode_by_rank(const std::vector<double>& v, double bandwidth, int sharers, std::size_t slice,
                    std::size_t* listed = nullptr) {
    const int n = static_cast<int>(v.size());
    std::vector<int> indices(v.size());
    std::vector<double> bounds(v.size());
    const int k = valdor_kernel_candidates_ranked(v.data(), n, bandwidth, sharers, indices.data(), bounds.data(), n);
    EXPECT_GE(k, v.empty() ? 0 : 1);
    EXPECT_LE(k, n);
    const auto size = static_cast<std::size_t>(std::clamp(k, 0, n));
    indices.resize(size);
    bounds.resize(size);
    if (listed != nullptr) *listed = size;
    for (std::size_t j = 1; j < size; ++j) {
        EXPECT_TRUE(bounds[j - 1] > bounds[j] || (bounds[j - 1] == bounds[j] && indices[j - 1] < indices[j]))
            << "listed in order at " << j;
    }
    std::vector<int> ascending_indices = indices;
    std::sort(ascending_indices.begin(), ascending_indices.end());
    EXPECT_TRUE(std::adjacent_find(ascending_indices.begin(), ascending_indices.end()) == ascending_indices.end());
    const std::vector<double> every = densities_in_slices(v, bandwidth, indices, size == 0 ? 1 : size);
    std::vector<int> taken;
    std::vector<double> taken_densities;
    double best = -inf;
    for (std::size_t s = 0; s < size; s += slice) {
        if (bounds[s] < best) break;
        for (std::size_t j = s; j < std::min(size, s + slice); ++j) {
            taken.push_back(indices[j]);
            taken_densities.push_back(every[j]);
            if (every[j] > best) best = every[j];
        }
    }
    for (std::size_t j = 0; j < size; ++j) {
        EXPECT_TRUE(indices[j] >= 0 && indices[j] < n) << "index " << indices[j];
        EXPECT_FALSE(every[j] > bounds[j])
            << "index " << indices[j] << ": density " << hex(every[j]) << ", bound " << hex(bounds[j]);
    }
    const int index = valdor_kernel_pick(taken.data(), taken_densities.data(), static_cast<int>(taken.size()));
    EXPECT_EQ(index, valdor_kernel_pick(indices.data(), every.data(), k)) << "the slices taken choose as all do";
    if (size > 0) {
        const int most = static_cast<int>(slice);
        EXPECT_EQ(index, pick_in_turn(v, bandwidth, indices, bounds, every, 3, most))
            << "taken in turn by 3 threads, " << most << " a call";
    }
    EXPECT_TRUE(index >= 0 && index < n) << "index " << index;
    return index >= 0 && index < n ? v[static_cast<std::size_t>(index)] : qnan;
}

// The first level's records of [0, n) built in `ranges` ranges cut at
// n r / ranges (inside runs of equal values where the sample has them);
// empty when a range is refused (-1), which is what the caller then learns.
std::vector<double> first_bins_in_ranges(const std::vector<double>& v, double bandwidth, int ranges) {
    const int n = static_cast<int>(v.size());
    std::vector<double> records;
    for (int r = 0; r < ranges; ++r) {
        const int begin = static_cast<int>(static_cast<long long>(n) * r / ranges);
        const int end = static_cast<int>(static_cast<long long>(n) * (r + 1) / ranges);
        const int made = valdor_kernel_first_bins(v.data(), n, bandwidth, begin, end, nullptr, 0);
        if (made < 0) return {};
        std::vector<double> part(static_cast<std::size_t>(made + 1) * VALDOR_KERNEL_BIN_DOUBLES, unwritten());
        EXPECT_EQ(valdor_kernel_first_bins(v.data(), n, bandwidth, begin, end, part.data(), made), made);
        EXPECT_TRUE(std::all_of(part.end() - VALDOR_KERNEL_BIN_DOUBLES, part.end(), is_unwritten))
            << "written beyond the capacity";
        records.insert(records.end(), part.begin(), part.end() - VALDOR_KERNEL_BIN_DOUBLES);
    }
    return records;
}

// The mode from the list built from those records (or kernestim's ranked
// list where a range is refused), every candidate's density computed,
// checking the list: valdor_kernel_candidates_ranked's own, decreasing
// bounds, each at least its density.
double mode_from_bins(const std::vector<double>& v, double bandwidth, int sharers, int ranges) {
    const int n = static_cast<int>(v.size());
    const std::vector<double> records = first_bins_in_ranges(v, bandwidth, ranges);
    std::vector<int> indices(v.size());
    std::vector<double> bounds(v.size());
    const int k =
        records.empty()
            ? valdor_kernel_candidates_ranked(v.data(), n, bandwidth, sharers, indices.data(), bounds.data(), n)
            : valdor_kernel_candidates_from_bins(v.data(), n, bandwidth, sharers, records.data(),
                                                 static_cast<int>(records.size() / VALDOR_KERNEL_BIN_DOUBLES),
                                                 indices.data(), bounds.data(), n);
    EXPECT_TRUE(k >= (v.empty() ? 0 : 1) && k <= n) << k << " listed";
    const auto size = static_cast<std::size_t>(std::clamp(k, 0, n));
    indices.resize(size);
    bounds.resize(size);
    if (!records.empty()) {
        std::vector<int> ranked(v.size());
        std::vector<double> ranked_bounds(v.size());
        EXPECT_EQ(
            valdor_kernel_candidates_ranked(v.data(), n, bandwidth, sharers, ranked.data(), ranked_bounds.data(), n),
            k);
        ranked.resize(size);
        ranked_bounds.resize(size);
        EXPECT_EQ(ranked, indices) << "the ranked list's indices, from " << ranges << " ranges";
        EXPECT_TRUE(std::equal(bounds.begin(), bounds.end(), ranked_bounds.begin(), ranked_bounds.end(),
                               [](double a, double b) { return same_bits(a, b); }))
            << "the ranked list's bounds, from " << ranges << " ranges";
    }
    const std::vector<double> every = densities_in_slices(v, bandwidth, indices, size == 0 ? 1 : size);
    for (std::size_t j = 0; j < size; ++j) {
        EXPECT_FALSE(j > 0 && bounds[j] > bounds[j - 1]) << "listed in order at " << j;
        EXPECT_FALSE(every[j] > bounds[j]) << "index " << indices[j] << ": density above its bound";
    }
    const int index = valdor_kernel_pick(indices.data(), every.data(), k);
    return index >= 0 && index < n ? v[static_cast<std::size_t>(index)] : qnan;
}

// The thread counts the ranked list is asked for: each refines to its own depth.
constexpr int sharer_counts[] = {-2, 1, 2, 3, 8, 64};

struct PartsSample {
    std::string name;
    std::vector<double> values;
};

void PrintTo(const PartsSample& s, std::ostream* out) { *out << s.name; }
std::string name_of_PartsSample(const ::testing::TestParamInfo<PartsSample>& p) { return p.param.name; }

// Large enough that the bounded search runs on most of them.
std::vector<PartsSample> parts_samples() {
    std::vector<double> nan_inside = normal_values(1500, 72);
    nan_inside[901] = -qnan;
    std::vector<double> infinity_first = normal_values(1500, 73);
    infinity_first[0] = inf;
    std::vector<double> infinities = normal_values(1500, 74);
    infinities[3] = -inf;
    infinities[700] = inf;
    infinities[1499] = -inf;
    // Only +inf: in ascending order the finite values come first, a search
    // reads them in place, and the infinities end the sample.
    std::vector<double> infinities_above = normal_values(1500, 78);
    infinities_above[10] = inf;
    infinities_above[900] = inf;
    std::vector<double> subnormals;
    for (const double x : normal_values(1500, 75)) subnormals.push_back(std::round(x * 60.0) * 0x1p-1074);
    std::vector<double> zeros;
    for (int k = 0; k < 1500; ++k) zeros.push_back(k % 3 == 0 ? -0.0 : (k % 3 == 1 ? 0.0 : 1e-3 * (k - 750)));
    // Two copies of one sample, 16 apart (exact): densities that tie.
    std::vector<double> twin_peaks = duplicate_values(750, 76);
    for (std::size_t k = 0; k < 750; ++k) twin_peaks.push_back(twin_peaks[k] + 16.0);
    return {
        {"normal", normal_values(2000, 61)},
        {"mixture", mixture_values(2000, 62)},
        {"heavy_tailed", heavy_values(2000, 63)},
        {"duplicates", duplicate_values(2000, 64)},
        {"symmetric", symmetric_values(1000, 65)},
        {"twin_peaks", twin_peaks},
        {"all_equal", std::vector<double>(1500, 3.25)},
        {"evenly_spaced", evenly_spaced(1500, -3, 0.004)},
        {"signed_zeros", zeros},
        {"subnormals", subnormals},
        {"huge", normal_values(1500, 66, 1e300)},
        {"far_from_zero", normal_values(1500, 67, 1e-3, 1e9)},
        {"nan_inside", nan_inside},
        {"infinity_first", infinity_first},
        {"infinities", infinities},
        {"infinities_above", infinities_above},
        {"two_values", {2.0, 1.0}},
        {"one_value", {-7.0}},
    };
}

class KernelParts : public ::testing::TestWithParam<PartsSample> {};

TEST_P(KernelParts, GiveKernestimsModeInEveryOrderAndForEveryBandwidth) {
    const std::vector<double>& given = GetParam().values;
    const std::vector<double> ascending = sorted(given);
    const std::vector<double> descending(ascending.rbegin(), ascending.rend());
    const std::vector<double> mixed = shuffled(given, 77);
    const double rule = smoothPar(ascending.data(), static_cast<int>(ascending.size()));
    const double bandwidths[] = {rule,     1.0,     0.05, 1e-3, 0x1p-500, 0x1p500, 1e-300,
                                 0x1p-501, 0x1p501, -0.7, inf,  -inf,     qnan};
    for (const std::vector<double>* v : {&given, &ascending, &descending, &mixed}) {
        for (const double h : bandwidths) {
            if (h == 0.0) continue;  // kernestim would choose its own: below
            const double expected = kernestim_mode(*v, h);
            EXPECT_SAME_BITS(expected, mode_in_parts(*v, h, 7, nullptr)) << "bandwidth " << hex(h);
            for (const int sharers : sharer_counts) {
                EXPECT_SAME_BITS(expected, mode_by_rank(*v, h, sharers, 1 + static_cast<std::size_t>(sharers & 3)))
                    << "bandwidth " << hex(h) << ", ranked for " << sharers;
            }
            for (const int ranges : {1, 3, 8}) {
                EXPECT_SAME_BITS(expected, mode_from_bins(*v, h, 8, ranges))
                    << "bandwidth " << hex(h) << ", first level in " << ranges << " ranges";
            }
        }
        // A zero bandwidth is the zero-density shortcut: index 0 alone.
        for (const double zero : {0.0, -0.0}) {
            const std::vector<int> indices = candidates_of(*v, zero);
            EXPECT_EQ(indices, std::vector<int>{0});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Adversarial, KernelParts, ::testing::ValuesIn(parts_samples()), name_of_PartsSample);

TEST(KernelPartsListing, ListsFewValuesOnASmoothSampleAndEveryValueWhereKernestimComputesEvery) {
    const std::vector<double> v = sorted(normal_values(20000, 81));
    const double rule = smoothPar(v.data(), static_cast<int>(v.size()));
    std::size_t listed = 0;
    EXPECT_SAME_BITS(kernestim_mode(v, rule), mode_in_parts(v, rule, 3, &listed));
    EXPECT_LT(listed, v.size() / 100) << "the bounded search's candidates, not every value";
    // Outside the proved bandwidths, and on a sample too small to search.
    const std::vector<double> u = normal_values(3000, 84);
    EXPECT_SAME_BITS(kernestim_mode(u, 1e-301), mode_in_parts(u, 1e-301, 997, &listed));
    EXPECT_EQ(listed, u.size());
    const std::vector<double> few = normal_values(40, 82);
    EXPECT_SAME_BITS(kernestim_mode(few, 0.3), mode_in_parts(few, 0.3, 5, &listed));
    EXPECT_EQ(listed, few.size());
}

// The ranked list on samples large enough for the levels to go deep, where
// fewer levels for more threads leave more candidates, and where the bounds
// let the slices stop early: kernestim's mode each time.
TEST(KernelPartsRanked, GiveKernestimsModeForEveryThreadCount) {
    std::vector<double> smooth = sorted(normal_values(200000, 86));
    std::vector<double> bimodal = sorted(mixture_values(100000, 87));
    std::vector<double> grid = evenly_spaced(6000, -1.0, 0.125);
    std::vector<double> jittered = evenly_spaced(6000, -1.0, 0.125);
    for (std::size_t k = 0; k < jittered.size(); ++k) jittered[k] += 1e-4 * std::sin(static_cast<double>(k));
    for (const std::vector<double>* v : {&smooth, &bimodal, &grid, &jittered}) {
        const double rule = smoothPar(v->data(), static_cast<int>(v->size()));
        const double expected = kernestim_mode(*v, rule);
        std::size_t fewest = v->size();
        std::size_t most = 0;
        for (const int sharers : sharer_counts) {
            std::size_t listed = 0;
            EXPECT_SAME_BITS(expected, mode_by_rank(*v, rule, sharers, 2, &listed)) << "ranked for " << sharers;
            fewest = std::min(fewest, listed);
            most = std::max(most, listed);
            EXPECT_SAME_BITS(expected, mode_from_bins(*v, rule, sharers, 8)) << "from 8 ranges, for " << sharers;
        }
        if (v == &smooth) {
            EXPECT_LT(most, v->size() / 100) << "the bounded search's candidates, not every value";
            EXPECT_LE(fewest, candidates_of(*v, rule).size() + 2) << "one sharer goes as deep as kernestim";
        }
    }
    const std::vector<double> shuffled_smooth = shuffled(smooth, 88);
    const double rule = smoothPar(smooth.data(), static_cast<int>(smooth.size()));
    EXPECT_SAME_BITS(kernestim_mode(shuffled_smooth, rule), mode_by_rank(shuffled_smooth, rule, 8, 1));
}

TEST(KernelPartsGenerated, GiveKernestimsMode) {
    int cases = 600;
    if (const char* scale = std::getenv("VALDOR_DIFFERENTIAL_SCALE")) cases *= std::max(1, std::atoi(scale));
    int failures = 0;
    for (int k = 0; k < cases && failures < 5; ++k) {
        const std::uint64_t seed = 7'100'000 + static_cast<std::uint64_t>(k);
        Random random(seed);
        const int count = random.one_in(3) ? random.between(500, 3000) : random_count(random, 400);
        const GeneratedSample s = random_sample(random, count);
        if (s.values.empty()) continue;
        double h = random.one_in(3) ? random_width(random, s.values)
                                    : finite_spread(s.values) * std::ldexp(1.0 + random.unit(), random.between(-12, 0));
        if (h == 0.0) h = 1.0;
        const double expected = kernestim_mode(s.values, h);
        const double found = mode_in_parts(s.values, h, 1 + random.below(9), nullptr);
        const int sharers = sharer_counts[random.below(std::size(sharer_counts))];
        const double ranked = mode_by_rank(s.values, h, sharers, 1 + random.below(5));
        const std::vector<double> ascending = sorted(s.values);
        const double from_bins = mode_from_bins(ascending, h, sharers, 1 + static_cast<int>(random.below(9)));
        if (!same_bits(kernestim_mode(ascending, h), from_bins)) {
            ADD_FAILURE() << "seed " << seed << ", from bins, " << shape_name(s.shape) << ", bandwidth " << hex(h);
            ++failures;
        }
        if (!same_bits(expected, ranked)) {
            ADD_FAILURE() << "seed " << seed << ", ranked for " << sharers << ", " << shape_name(s.shape)
                          << ", bandwidth " << hex(h) << ": " << hex(ranked) << ", expected " << hex(expected);
            ++failures;
        }
        if (!same_bits(expected, found)) {
            ADD_FAILURE() << "seed " << seed << ", " << shape_name(s.shape) << ", bandwidth " << hex(h) << ": "
                          << hex(found) << ", expected " << hex(expected) << "\n  " << describe(s.values);
            ++failures;
        }
    }
}

// Threads computing disjoint slices of the densities at once, and listing
// candidates at once, get the bits of one thread doing it all.
TEST(KernelPartsConcurrentCalls, SlicesFromThreadsGiveTheSequentialDensities) {
    const std::vector<double> v = shuffled(evenly_spaced(3000, -2, 0.001), 85);  // nearly all candidates
    const double rule = smoothPar(sorted(v).data(), static_cast<int>(v.size()));
    const std::vector<int> indices = candidates_of(v, rule);
    const std::vector<double> sequential = densities_in_slices(v, rule, indices, indices.size());
    constexpr std::size_t thread_count = 6;
    constexpr std::size_t slice = 37;
    std::vector<double> concurrent(indices.size(), unwritten());
    std::vector<std::vector<int>> listed(thread_count);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            // Slices t, t + thread_count, ...: disjoint, interleaved across the threads.
            for (std::size_t s = t * slice; s < indices.size(); s += thread_count * slice) {
                const int m = static_cast<int>(std::min(slice, indices.size() - s));
                valdor_kernel_densities(v.data(), static_cast<int>(v.size()), rule, indices.data() + s, m,
                                        concurrent.data() + s);
            }
            listed[t].resize(v.size());
            const int k = valdor_kernel_candidates(v.data(), static_cast<int>(v.size()), rule, listed[t].data(),
                                                   static_cast<int>(v.size()));
            listed[t].resize(static_cast<std::size_t>(std::max(k, 0)));
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (std::size_t j = 0; j < indices.size(); ++j) EXPECT_SAME_BITS(sequential[j], concurrent[j]) << "index " << j;
    for (std::size_t t = 0; t < thread_count; ++t) EXPECT_EQ(listed[t], indices) << "thread " << t;
}

// The two lists of candidates, behind one signature: the plain list (indices
// alone; it takes no sharers and writes no bounds) and the ranked one (the
// indices and a bound on each one's density).
struct CandidateList {
    const char* name;
    bool ranked;
    std::uint64_t smooth_seed;  // of the smooth sample its capacity is tried on
    int (*list)(const double* values, int count, double bandwidth, int sharers, int* indices, double* bounds,
                int capacity);
};

int plain_list(const double* values, int count, double bandwidth, int /*sharers*/, int* indices, double* /*bounds*/,
               int capacity) {
    return valdor_kernel_candidates(values, count, bandwidth, indices, capacity);
}

const CandidateList candidate_lists[] = {
    {"plain", false, 83, plain_list},
    {"ranked", true, 89, valdor_kernel_candidates_ranked},
};

void PrintTo(const CandidateList& list, std::ostream* out) { *out << list.name; }
std::string name_of_CandidateList(const ::testing::TestParamInfo<CandidateList>& p) { return p.param.name; }

class KernelPartsCapacity : public ::testing::TestWithParam<CandidateList> {};

// The candidates' count is returned whatever the capacity, the first
// candidates (and their bounds) are written in order, and nothing is written
// beyond the capacity, on each kind of answer: a list, every index, index 0
// alone; an empty or negative count lists none.
TEST_P(KernelPartsCapacity, NeverWriteBeyondTheCapacity) {
    const CandidateList& list = GetParam();
    const std::vector<double> smooth = sorted(normal_values(5000, list.smooth_seed));
    const double rule = smoothPar(smooth.data(), static_cast<int>(smooth.size()));
    struct Case {
        const char* name;
        std::vector<double> values;
        double bandwidth;
    };
    const Case cases[] = {
        {"listed", smooth, rule},
        {"every index", smooth, 1e-301},
        {"index 0", smooth, inf},
        {"nan", {1.0, qnan, 2.0}, 1.0},
    };
    constexpr int sharers = 4;
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.values.size());
        const int total = list.list(c.values.data(), n, c.bandwidth, sharers, nullptr, nullptr, 0);
        ASSERT_GE(total, 1) << c.name;
        std::vector<int> full(static_cast<std::size_t>(total));
        std::vector<double> full_bounds(static_cast<std::size_t>(total));
        ASSERT_EQ(list.list(c.values.data(), n, c.bandwidth, sharers, full.data(),
                            list.ranked ? full_bounds.data() : nullptr, total),
                  total)
            << c.name;
        if (list.ranked && (total == 1 || total == n)) {
            for (std::size_t j = 0; j < full.size(); ++j) {
                EXPECT_EQ(full[j], static_cast<int>(j)) << c.name;
                EXPECT_EQ(full_bounds[j], inf) << c.name;
            }
        }
        for (const int capacity : {-3, 0, 1, total / 2, total - 1}) {
            constexpr int guard = 16;
            const auto room = static_cast<std::size_t>(std::max(capacity, 0) + guard);
            std::vector<int> out(room, -12345);
            std::vector<double> out_bounds(room, -5.0);
            EXPECT_EQ(list.list(c.values.data(), n, c.bandwidth, sharers, out.data(),
                                list.ranked ? out_bounds.data() : nullptr, capacity),
                      total)
                << c.name << ", capacity " << capacity;
            const auto written = static_cast<std::size_t>(std::clamp(capacity, 0, total));
            for (std::size_t j = 0; j < written; ++j) {
                EXPECT_EQ(out[j], full[j]) << c.name << ", capacity " << capacity;
                if (list.ranked) {
                    EXPECT_SAME_BITS(out_bounds[j], full_bounds[j]) << c.name << ", capacity " << capacity;
                }
            }
            for (std::size_t j = written; j < room; ++j) {
                EXPECT_EQ(out[j], -12345) << c.name << ", capacity " << capacity << ": written at " << j;
                if (list.ranked) {
                    EXPECT_EQ(out_bounds[j], -5.0) << c.name << ", capacity " << capacity << ": written at " << j;
                }
            }
        }
    }
    const double one = 1.0;
    EXPECT_EQ(list.list(&one, 0, 1.0, 2, nullptr, nullptr, 0), 0);
    EXPECT_EQ(list.list(nullptr, -1, 1.0, 2, nullptr, nullptr, 5), 0);
}

INSTANTIATE_TEST_SUITE_P(BothLists, KernelPartsCapacity, ::testing::ValuesIn(candidate_lists), name_of_CandidateList);

// The ranked list taken in turn: where the bounds end it, what is written,
// and the calls that do nothing.
TEST(KernelPartsInTurn, EndTheListAtTheFirstBoundBelowTheBestAndWriteOnlyWhatTheyTake) {
    const std::vector<double> v = shuffled(evenly_spaced(40, -1, 0.05), 7);
    const int n = static_cast<int>(v.size());
    std::vector<int> indices(40);
    for (int j = 0; j < 40; ++j) indices[static_cast<std::size_t>(j)] = (j * 17) % 40;
    const std::vector<double> every = densities_in_slices(v, 0.3, indices, indices.size());
    struct Case {
        const char* name;
        std::vector<double> bounds;
        int most;
        int end;  // where one thread's calls end the list
    };
    std::vector<double> first_ten(40, -1.0);
    std::fill(first_ten.begin(), first_ten.begin() + 10, inf);
    const std::vector<Case> cases = {
        {"bounds below every density after ten", first_ten, 3, 10},
        {"bounds that never fall below", std::vector<double>(40, inf), 7, 40},
        {"every bound below the first density", std::vector<double>(40, -1.0), 1, 1},
    };
    for (const Case& c : cases) {
        int turns[2] = {0, 40};
        double best = -inf;
        std::vector<double> densities(40, unwritten());
        int computed = 0;
        int last = 0;
        while ((last = valdor_kernel_densities_in_turn(v.data(), n, 0.3, indices.data(), c.bounds.data(), 40, c.most,
                                                       turns, &best, densities.data())) == c.most) {
            computed += last;
        }
        computed += last;
        EXPECT_EQ(turns[1], c.end) << c.name;
        EXPECT_EQ(computed, c.end) << c.name;
        for (int p = 0; p < 40; ++p) {
            const auto at = static_cast<std::size_t>(p);
            if (p < c.end) {
                EXPECT_SAME_BITS(every[at], densities[at]) << c.name << ", position " << p;
            } else {
                EXPECT_TRUE(is_unwritten(densities[at])) << c.name << ", position " << p;
            }
        }
        EXPECT_SAME_BITS(*std::max_element(every.begin(), every.begin() + c.end), best) << c.name;
    }
    // A bound equal to the best found does not end the list: a later index of
    // the same density, and smaller, must be seen (equal values, bounds that
    // are their densities exactly).
    {
        const std::vector<double> twins = {5.0, 2.0, 5.0, -9.0};
        const std::vector<int> later_smaller = {2, 0, 3};
        const double d = kernel(twins.data(), 4, 1.5, 0);
        const std::vector<double> exact_bounds = {d, d, kernel(twins.data(), 4, 1.5, 3)};
        int turns[2] = {0, 3};
        double best = -inf;
        std::vector<double> densities(3, unwritten());
        while (valdor_kernel_densities_in_turn(twins.data(), 4, 1.5, later_smaller.data(), exact_bounds.data(), 3, 1,
                                               turns, &best, densities.data()) == 1) {
        }
        EXPECT_EQ(turns[1], 3 - (exact_bounds[2] < d ? 1 : 0));
        EXPECT_EQ(valdor_kernel_pick(later_smaller.data(), densities.data(), turns[1]), 0);
    }
    // An index outside the sample has a NaN density, which raises nothing.
    const std::vector<int> outside = {2, -1, 40, 5};
    const std::vector<double> no_end(4, inf);
    int turns[2] = {0, 4};
    double best = -inf;
    std::vector<double> densities(4, unwritten());
    EXPECT_EQ(valdor_kernel_densities_in_turn(v.data(), n, 0.3, outside.data(), no_end.data(), 4, 9, turns, &best,
                                              densities.data()),
              4);
    EXPECT_TRUE(std::isnan(densities[1]) && std::isnan(densities[2]));
    EXPECT_SAME_BITS(std::max(kernel(v.data(), n, 0.3, 2), kernel(v.data(), n, 0.3, 5)), best);
    // Nothing to take, or nothing allowed: no write, no turn.
    for (const auto& [k, most] : {std::pair{0, 3}, std::pair{4, 0}, std::pair{-1, 3}}) {
        int untouched[2] = {0, 4};
        double none = -inf;
        std::vector<double> unwritten_densities(4, unwritten());
        EXPECT_EQ(valdor_kernel_densities_in_turn(v.data(), n, 0.3, outside.data(), no_end.data(), k, most, untouched,
                                                  &none, unwritten_densities.data()),
                  0);
        EXPECT_EQ(untouched[0], 0);
        EXPECT_EQ(none, -inf);
        EXPECT_TRUE(std::all_of(unwritten_densities.begin(), unwritten_densities.end(), is_unwritten));
    }
}

// Many threads on one list of nearly every value: each density computed
// once, all of them the sequential ones.
TEST(KernelPartsInTurn, ThreadsSharingTheCursorGiveTheSequentialDensities) {
    const std::vector<double> v = evenly_spaced(3000, -2, 0.001);  // nearly all candidates
    const double rule = smoothPar(v.data(), static_cast<int>(v.size()));
    const int n = static_cast<int>(v.size());
    std::vector<int> indices(v.size());
    std::vector<double> bounds(v.size());
    const int k = valdor_kernel_candidates_ranked(v.data(), n, rule, 6, indices.data(), bounds.data(), n);
    ASSERT_GT(k, 1000);
    indices.resize(static_cast<std::size_t>(k));
    bounds.resize(static_cast<std::size_t>(k));
    const std::vector<double> every = densities_in_slices(v, rule, indices, indices.size());
    for (const int threads : {2, 6, 11}) {
        EXPECT_EQ(pick_in_turn(v, rule, indices, bounds, every, threads, 5),
                  valdor_kernel_pick(indices.data(), every.data(), k))
            << threads << " threads";
    }
}

// The first level in ranges: where ranges are divided, what is refused, and
// records that do not come from it.
TEST(KernelPartsFirstBins, DivideAtRunsRefuseWhatTheListCannotTakeAndCheckTheTiling) {
    // Runs of equal values (-0.0 and +0.0 among them) across every cut.
    std::vector<double> v;
    for (int k = 0; k < 3000; ++k) v.push_back(k % 500 < 3 ? -0.0 : std::floor(k / 7.0) * 0.01 - 1.0);
    std::sort(v.begin(), v.end());
    for (std::size_t k = 0; k + 1 < v.size(); k += 2) {
        if (v[k] == 0.0) v[k + 1] = 0.0;
    }
    const int n = static_cast<int>(v.size());
    const double h = 0.08;
    // Every cut gives the records of one range, cut at the bins that start at
    // or after it: the same records, tiling the sample, whatever the cuts.
    const std::vector<double> whole = first_bins_in_ranges(v, h, 1);
    for (const int ranges : {1, 2, 7, 64, 3000}) {
        const std::vector<double> records = first_bins_in_ranges(v, h, ranges);
        ASSERT_FALSE(records.empty()) << ranges << " ranges";
        EXPECT_EQ(records.size(), whole.size()) << ranges << " ranges";
        EXPECT_TRUE(std::equal(records.begin(), records.end(), whole.begin(), whole.end(),
                               [](double a, double b) { return same_bits(a, b); }))
            << ranges << " ranges";
        double next = 0.0;
        for (std::size_t r = 0; r < records.size(); r += VALDOR_KERNEL_BIN_DOUBLES) {
            EXPECT_EQ(records[r], next);
            const auto begin = static_cast<std::size_t>(records[r]);
            EXPECT_TRUE(begin == 0 || v[begin - 1] != v[begin]) << "a run split at " << begin;
            next = records[r + 1];
        }
        EXPECT_EQ(next, static_cast<double>(n));
        EXPECT_SAME_BITS(kernestim_mode(v, h), mode_from_bins(v, h, 4, ranges)) << ranges << " ranges";
    }
    // Refused: the order, the values, the range, the bandwidth.
    std::vector<double> unordered = v;
    std::swap(unordered[1000], unordered[1700]);
    std::vector<double> with_nan = v;
    with_nan[1200] = qnan;
    std::vector<double> with_inf = v;
    with_inf[2999] = inf;
    struct Refused {
        const char* name;
        const std::vector<double>* values;
        int begin, end;
        double bandwidth;
    };
    const Refused refused[] = {
        {"out of order", &unordered, 900, 1800, h},
        {"a NaN", &with_nan, 0, 3000, h},
        {"an infinity", &with_inf, 2000, 3000, h},
        {"a range past the end", &v, 10, 3001, h},
        {"a range backwards", &v, 20, 10, h},
        {"a negative begin", &v, -1, 10, h},
        {"a bandwidth too small", &v, 0, 3000, 0x1p-501},
        {"a NaN bandwidth", &v, 0, 3000, qnan},
    };
    for (const Refused& c : refused) {
        std::vector<double> records(VALDOR_KERNEL_BIN_DOUBLES, unwritten());
        EXPECT_EQ(valdor_kernel_first_bins(c.values->data(), n, c.bandwidth, c.begin, c.end, records.data(), 1), -1)
            << c.name;
        EXPECT_TRUE(std::all_of(records.begin(), records.end(), is_unwritten)) << c.name;
    }
    // The order just before a range counts: the cut between two values out of order.
    EXPECT_EQ(valdor_kernel_first_bins(unordered.data(), n, h, 1001, 1500, nullptr, 0), -1);
    // Records that do not tile the sample: the list is then kernestim's ranked list itself.
    const std::vector<double> records = first_bins_in_ranges(v, h, 3);
    std::vector<int> expected_indices(v.size());
    std::vector<double> expected_bounds(v.size());
    const int expected =
        valdor_kernel_candidates_ranked(v.data(), n, h, 4, expected_indices.data(), expected_bounds.data(), n);
    const std::size_t last = records.size() - VALDOR_KERNEL_BIN_DOUBLES;
    struct Tampered {
        const char* name;
        std::size_t at;
        double value;
        int dropped;  // records left out at the end
    };
    const Tampered tampered[] = {
        {"one record short", 0, records[0], 1},
        {"a gap", VALDOR_KERNEL_BIN_DOUBLES, records[VALDOR_KERNEL_BIN_DOUBLES] + 1.0, 0},
        {"an end past the sample", last + 1, static_cast<double>(n + 1), 0},
        {"a first value not the sample's", 2, records[2] + 0.5, 0},
        {"a NaN member range", last, qnan, 0},
    };
    for (const Tampered& c : tampered) {
        std::vector<double> changed = records;
        changed[c.at] = c.value;
        const int count = static_cast<int>(changed.size() / VALDOR_KERNEL_BIN_DOUBLES) - c.dropped;
        std::vector<int> indices(v.size());
        std::vector<double> bounds(v.size());
        EXPECT_EQ(valdor_kernel_candidates_from_bins(v.data(), n, h, 4, changed.data(), count, indices.data(),
                                                     bounds.data(), n),
                  expected)
            << c.name;
        EXPECT_EQ(indices, expected_indices) << c.name;
        EXPECT_EQ(bounds, expected_bounds) << c.name;
    }
    EXPECT_EQ(valdor_kernel_candidates_from_bins(v.data(), 0, h, 4, records.data(), 1, nullptr, nullptr, 0), 0);
}

TEST(KernelPartsDensities, AreKernelsAndNanOutsideTheSample) {
    const std::vector<double> v = {0.5, -1.0, 2.0, 2.0, -0.0};
    const std::vector<int> indices = {4, -1, 0, 5, 3, 2, 2147483647};
    std::vector<double> densities(indices.size() + 1, unwritten());
    valdor_kernel_densities(v.data(), 5, 0.7, indices.data(), static_cast<int>(indices.size()), densities.data());
    for (std::size_t j = 0; j < indices.size(); ++j) {
        const bool inside = indices[j] >= 0 && indices[j] < 5;
        EXPECT_SAME_BITS(inside ? kernel(v.data(), 5, 0.7, indices[j]) : qnan, densities[j]) << "index " << indices[j];
    }
    EXPECT_TRUE(is_unwritten(densities.back()));
    valdor_kernel_densities(v.data(), 0, 0.7, indices.data(), 1, densities.data());
    EXPECT_TRUE(std::isnan(densities[0]));
    densities[0] = unwritten();
    valdor_kernel_densities(v.data(), 5, 0.7, indices.data(), 0, densities.data());
    EXPECT_TRUE(is_unwritten(densities[0]));
}

// The choice on its own: kernestim's rule in index order, whatever the order
// of the pairs (each case is also checked reversed and rotated).
TEST(KernelPartsPick, IsKernestimsRuleInAnyOrder) {
    struct Case {
        const char* name;
        std::vector<int> indices;
        std::vector<double> densities;
        int expected;
    };
    const Case cases[] = {
        {"largest wins", {3, 8, 12}, {0.1, 0.4, 0.2}, 8},
        {"first of equals", {9, 4, 6}, {0.5, 0.5, 0.1}, 4},
        {"zeros of both signs are equal", {7, 2}, {0.0, -0.0}, 2},
        {"nan never wins", {1, 5, 6}, {0.2, qnan, 0.1}, 1},
        {"nan at the smallest index keeps it", {10, 3, 11}, {0.9, qnan, 1.5}, 3},
        {"every density nan", {6, 2, 4}, {qnan, qnan, qnan}, 2},
        {"an infinite density", {0, 1, 2}, {1.0, inf, inf}, 1},
        {"negative densities", {5, 0}, {-2.0, -3.0}, 5},
        {"one pair", {42}, {qnan}, 42},
    };
    for (const Case& c : cases) {
        std::vector<int> indices = c.indices;
        std::vector<double> densities = c.densities;
        const int k = static_cast<int>(indices.size());
        EXPECT_EQ(valdor_kernel_pick(indices.data(), densities.data(), k), c.expected) << c.name;
        std::reverse(indices.begin(), indices.end());
        std::reverse(densities.begin(), densities.end());
        EXPECT_EQ(valdor_kernel_pick(indices.data(), densities.data(), k), c.expected) << c.name << ", reversed";
        std::rotate(indices.begin(), indices.begin() + 1, indices.end());
        std::rotate(densities.begin(), densities.begin() + 1, densities.end());
        EXPECT_EQ(valdor_kernel_pick(indices.data(), densities.data(), k), c.expected) << c.name << ", rotated";
    }
    EXPECT_EQ(valdor_kernel_pick(nullptr, nullptr, 0), -1);
}

}  // namespace
