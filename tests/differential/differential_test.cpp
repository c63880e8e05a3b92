// The library against its plain reference on generated cases, bit for bit.
//
// Case k of an entry is built from the seed first_seed + k alone. A failing
// case prints its seed and sample; to replay it,
//   VALDOR_REPLAY_SEED=<seed> valdor_differential_tests --gtest_filter=Differential.<Entry>
// runs that one case and prints every call made, agreeing or not, and
// VALDOR_DIFFERENTIAL_SCALE=<n> runs n times as many cases (seeds beyond the
// usual ones) for a longer search.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/agreement.hpp"
#include "support/generators.hpp"

namespace {

using valdor::test::Entry;
using valdor::test::GeneratedSample;
using valdor::test::Parameters;
using valdor::test::Random;

struct Call {
    int count;
    Parameters parameters;
};

// The sample of one case and the calls made on it.
struct Case {
    GeneratedSample sample;
    std::vector<Call> calls;
};

// Mostly the sample's own size; now and then 0 or a negative count, which
// must read nothing.
int count_for(Random& random, int size) {
    switch (random.below(40)) {
        case 0: return 0;
        case 1: return random.pick({-1, -5, INT_MIN});
        default: return size;
    }
}

GeneratedSample sample_for(Random& random, int largest, int sorted_in_ten) {
    const int size = valdor::test::random_count(random, largest);
    return random.below(10) < static_cast<std::uint64_t>(sorted_in_ten)
               ? valdor::test::random_sorted_sample(random, size)
               : valdor::test::random_sample(random, size);
}

int size_of(const GeneratedSample& s) { return static_cast<int>(s.values.size()); }

using MakeCase = Case (*)(Random&);

Case skewcheck_case(Random& random) {
    Case c{sample_for(random, 300, 3), {}};
    c.calls.push_back({count_for(random, size_of(c.sample)), {0.0, 0, random.pick({7, 0, 1, -1})}});
    return c;
}

Case quantile_case(Random& random) {
    Case c{sample_for(random, 300, 8), {}};
    for (int k = 0; k < 8; ++k) {
        const int count = count_for(random, size_of(c.sample));
        c.calls.push_back({count, {valdor::test::random_prob(random, count), 0, 0}});
    }
    return c;
}

Case smoothPar_case(Random& random) {
    Case c{sample_for(random, 300, 8), {}};
    c.calls.push_back({count_for(random, size_of(c.sample)), {}});
    return c;
}

Case kernel_case(Random& random) {
    Case c{sample_for(random, 200, 3), {}};
    const int size = size_of(c.sample);
    for (int k = 0; k < 4; ++k) {
        const int count = count_for(random, size);
        int center = count > 0 ? random.between(0, count - 1) : 0;
        if (random.one_in(10)) center = random.pick({-1, count, count + 1, INT_MIN, INT_MAX});
        c.calls.push_back({count, {valdor::test::random_width(random, c.sample.values), center, 0}});
    }
    return c;
}

// The host estimators: the automatic bandwidth and width need sorted samples,
// so most samples are; the rest check the arithmetic on any order.
Case estimator_case(Random& random, int largest) {
    Case c{sample_for(random, largest, 7), {}};
    c.calls.push_back(
        {count_for(random, size_of(c.sample)), {valdor::test::random_width(random, c.sample.values), 0, 0}});
    return c;
}
Case kernestim_case(Random& random) { return estimator_case(random, 200); }

// Samples large enough for kernestim's bounded search to take them (it
// leaves a few hundred values to the direct search when that is as cheap):
// sorted ones with the automatic bandwidth, others with a given one.
Case kernestim_search_case(Random& random) {
    const int size = random.between(300, 900);
    const bool sorted = random.one_in(2);
    Case c{sorted ? valdor::test::random_sorted_sample(random, size) : valdor::test::random_sample(random, size), {}};
    const double width = sorted && random.one_in(2) ? 0.0 : valdor::test::random_width(random, c.sample.values);
    c.calls.push_back({size, {width, 0, 0}});
    return c;
}
Case window_case(Random& random) { return estimator_case(random, 300); }

std::string describe_case(std::uint64_t seed, const Case& c) {
    return "seed " + std::to_string(seed) + ", " + valdor::test::shape_name(c.sample.shape) +
           (c.sample.sorted ? " sorted" : " in generated order") + ", " + std::to_string(c.sample.values.size()) +
           " values " + valdor::test::describe(c.sample.values);
}

// Runs the cases of one entry and reports how many calls were compared.
void compare(Entry entry, std::uint64_t first_seed, int case_count, MakeCase make) {
    std::uint64_t first = first_seed;
    if (const char* scale = std::getenv("VALDOR_DIFFERENTIAL_SCALE")) case_count *= std::max(1, std::atoi(scale));
    if (const char* replay = std::getenv("VALDOR_REPLAY_SEED")) {
        first = std::strtoull(replay, nullptr, 10);
        case_count = 1;
    }
    long calls = 0;
    int failures = 0;
    for (int k = 0; k < case_count && failures < 5; ++k) {
        const std::uint64_t seed = first + static_cast<std::uint64_t>(k);
        Random random(seed);
        const Case c = make(random);
        for (const Call& call : c.calls) {
            const std::string problem = valdor::test::check(entry, c.sample.values, call.count, call.parameters);
            ++calls;
            if (case_count == 1) {
                std::printf("%s\n  %s: %s\n", describe_case(seed, c).c_str(),
                            valdor::test::show(entry, call.count, call.parameters).c_str(),
                            problem.empty() ? "agrees" : problem.c_str());
            }
            if (!problem.empty()) {
                ADD_FAILURE() << problem << "\n  in " << describe_case(seed, c);
                ++failures;
                break;
            }
        }
    }
    std::printf("%s: %ld calls compared with the reference\n", valdor::test::entry_name(entry), calls);
    ::testing::Test::RecordProperty("calls_compared", static_cast<int>(calls));
}

TEST(Differential, Skewcheck) { compare(Entry::skewcheck, 1'000'000, 4000, skewcheck_case); }
TEST(Differential, Quantile) { compare(Entry::quantile, 2'000'000, 3000, quantile_case); }
TEST(Differential, SmoothPar) { compare(Entry::smoothPar, 3'000'000, 4000, smoothPar_case); }
TEST(Differential, Kernel) { compare(Entry::kernel, 4'000'000, 2000, kernel_case); }
TEST(Differential, Kernestim) { compare(Entry::kernestim, 5'000'000, 1500, kernestim_case); }
TEST(Differential, KernestimLarger) { compare(Entry::kernestim, 5'500'000, 60, kernestim_search_case); }
TEST(Differential, Histestim) { compare(Entry::histestim, 6'000'000, 3000, window_case); }
TEST(Differential, Distestim) { compare(Entry::distestim, 7'000'000, 3000, window_case); }

}  // namespace
