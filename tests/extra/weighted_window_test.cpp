// The weighted window estimates: with unit weights (or any equal power of
// two) the unweighted entries' bits; with adversarial weights the two-phase
// reference's bits; zero weights taking values out exactly; invalid weights.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "extra/weighted/weighted_windows.hpp"
#include "support/expect_bits.hpp"
#include "support/generators.hpp"
#include "valdor.h"
#include "valdor_extra.h"
#include "weighted_reference.hpp"

namespace {

using namespace valdor::test;

using WindowEntry = void (*)(const double*, const int*, double*, double*);
using WeightedWindowEntry = void (*)(const double*, const double*, const int*, double*, double*);
using ReferenceWindow = double (*)(const WeightedCase&, double);

struct Estimator {
    const char* name;
    WindowEntry unweighted;
    WeightedWindowEntry weighted;
    ReferenceWindow reference;
};

const Estimator estimators[] = {
    {"mean", histestim, valdor_weighted_histestim, reference_window_mean},
    {"distance", distestim, valdor_weighted_distestim, reference_distance_window},
};

// Full widths, the automatic 0 among them.
constexpr double widths[] = {0.0, 0.5, 1.0, 2.0, 1e-3, 7.5, 1e6, -0.5, 1e-300, inf, qnan, 0x1p-1074};

// What an entry wrote: the half-width and the mode, which starts as a
// sentinel so that a mode left unwritten shows.
struct Written {
    double half_width;
    double mode;
};

constexpr double unwritten = -12345.0;

Written run_unweighted(WindowEntry entry, const std::vector<double>& values, double width) {
    const int n = static_cast<int>(values.size());
    Written out{width, unwritten};
    entry(values.data(), &n, &out.half_width, &out.mode);
    return out;
}

Written run_weighted(WeightedWindowEntry entry, const std::vector<double>& values, const double* weights,
                     double width) {
    const int n = static_cast<int>(values.size());
    Written out{width, unwritten};
    entry(values.data(), weights, &n, &out.half_width, &out.mode);
    return out;
}

void expect_same(const Written& expected, const Written& actual) {
    EXPECT_SAME_BITS(expected.half_width, actual.half_width);
    EXPECT_SAME_BITS(expected.mode, actual.mode);
}

// Ones, and every weight 4 or 1/8: W, A and every deviation sum scale by a
// power of two exactly (the samples keep far from overflow), so each
// estimate and the automatic width are the unweighted ones.
TEST(WeightedWindows, EqualPowerOfTwoWeightsGiveTheUnweightedBits) {
    Random random(0x5eed0101);
    for (int trial = 0; trial < 400; ++trial) {
        GeneratedSample s = random_sample(random, random_count(random, 160));
        const double width = random.pick(widths);
        if (width == 0.0 && !s.sorted) sort_ascending(s.values);
        const bool moderate = finite_spread(s.values) < 1e100;
        for (const Estimator& e : estimators) {
            SCOPED_TRACE(e.name);
            const Written expected = run_unweighted(e.unweighted, s.values, width);
            expect_same(expected, run_weighted(e.weighted, s.values, nullptr, width));
            const std::vector<double> ones(s.values.size(), 1.0);
            expect_same(expected, run_weighted(e.weighted, s.values, ones.data(), width));
            if (!moderate) continue;
            for (const double equal : {4.0, 0.125}) {
                const std::vector<double> scaled(s.values.size(), equal);
                expect_same(expected, run_weighted(e.weighted, s.values, scaled.data(), width));
            }
        }
    }
}

enum class WeightKind { fractions, whole_with_zeros, huge, tiny, mixed, two_levels };
constexpr WeightKind weight_kinds[] = {WeightKind::fractions, WeightKind::whole_with_zeros,
                                       WeightKind::huge,      WeightKind::tiny,
                                       WeightKind::mixed,     WeightKind::two_levels};

double draw_weight(Random& random, WeightKind kind) {
    switch (kind) {
        case WeightKind::fractions: return random.unit();
        case WeightKind::whole_with_zeros: return static_cast<double>(random.between(0, 3));
        case WeightKind::huge: return 1e300 * (0.5 + random.unit());
        case WeightKind::tiny: return 1e-300 * (0.5 + random.unit());
        case WeightKind::mixed: return random.pick({0.0, -0.0, 1e-10, 1.0, 3.5, 1e10, 5e-324});
        case WeightKind::two_levels: return random.pick({1.0, 2.0});  // many windows of equal weight
    }
    return 1.0;
}

// The entries against the two-phase reference on generated samples (ties,
// NaN, infinities, -0.0, subnormals, duplicates, huge spreads, any order)
// with adversarial weights; the half-width is the one the entry wrote.
TEST(WeightedWindows, MatchTheReferenceOnAdversarialWeights) {
    Random random(0x5eed0102);
    for (int trial = 0; trial < 600; ++trial) {
        GeneratedSample s = random_sample(random, random_count(random, 120));
        WeightedCase c{std::move(s.values), {}, -inf, inf};
        const WeightKind kind = random.pick(weight_kinds);
        for (std::size_t j = 0; j < c.values.size(); ++j) c.weights.push_back(draw_weight(random, kind));
        const double width = random.pick(widths);
        if (width == 0.0) sort_ascending(c.values);
        for (const Estimator& e : estimators) {
            SCOPED_TRACE(e.name);
            const Written got = run_weighted(e.weighted, c.values, c.weights.data(), width);
            const double expected = e.reference(c, got.half_width);
            // NaN from the reference: no window has a member, and the mode
            // is left as it was, unless a selected window gives NaN itself.
            if (std::isnan(expected) && got.mode == unwritten) continue;
            EXPECT_SAME_BITS(expected, got.mode);
        }
    }
}

// A zero weight takes its value out: the estimates (and the automatic width
// of an ascending sample) equal those of the sample without it, bit for bit.
TEST(WeightedWindows, ZeroWeightsTakeValuesOut) {
    Random random(0x5eed0103);
    for (int trial = 0; trial < 300; ++trial) {
        GeneratedSample s = random_sorted_sample(random, random_count(random, 120));
        std::vector<double> weights;
        std::vector<double> kept_values;
        std::vector<double> kept_weights;
        for (const double v : s.values) {
            const double w = random.one_in(3) ? random.pick({0.0, -0.0}) : 0.25 + random.unit();
            weights.push_back(w);
            if (w > 0.0) {
                kept_values.push_back(v);
                kept_weights.push_back(w);
            }
        }
        const double width = random.pick(widths);
        for (const Estimator& e : estimators) {
            SCOPED_TRACE(e.name);
            expect_same(run_weighted(e.weighted, kept_values, kept_weights.data(), width),
                        run_weighted(e.weighted, s.values, weights.data(), width));
        }
    }
}

// Small cases where the weights decide: the heavier window wins over the
// more populated one; a tie of weights goes by the rules of the unweighted
// entries.
TEST(WeightedWindows, WeightsDecideWhichWindowWins) {
    const std::vector<double> values = {1.0, 1.1, 1.2, 5.0, 5.1};
    const std::vector<double> heavy_right = {1.0, 1.0, 1.0, 4.0, 4.0};
    for (const Estimator& e : estimators) {
        SCOPED_TRACE(e.name);
        const Written unweighted = run_unweighted(e.unweighted, values, 0.5);
        EXPECT_LT(unweighted.mode, 2.0);  // three members on the left
        const Written weighted = run_weighted(e.weighted, values, heavy_right.data(), 0.5);
        EXPECT_GT(weighted.mode, 4.9);
        EXPECT_LT(weighted.mode, 5.2);
    }
}

TEST(WeightedWindows, InvalidWeightsGiveNaN) {
    const std::vector<double> values = {1.0, 2.0, 2.5, 3.0};
    for (const double bad : {-1.0, qnan, inf, -inf, -5e-324}) {
        const std::vector<double> weights = {1.0, bad, 1.0, 1.0};
        for (const Estimator& e : estimators) {
            SCOPED_TRACE(e.name);
            const Written given = run_weighted(e.weighted, values, weights.data(), 1.0);
            EXPECT_SAME_BITS(0.5, given.half_width);
            EXPECT_TRUE(std::isnan(given.mode));
            const Written automatic = run_weighted(e.weighted, values, weights.data(), 0.0);
            EXPECT_TRUE(std::isnan(automatic.half_width));
            EXPECT_TRUE(std::isnan(automatic.mode));
        }
    }
}

TEST(WeightedWindows, NoMemberLeavesTheModeUnwritten) {
    const std::vector<double> nans = {qnan, qnan};
    const std::vector<double> all_zero = {0.0, 0.0};
    const std::vector<double> values = {1.0, 2.0};
    const std::vector<double> ones = {1.0, 1.0};
    for (const Estimator& e : estimators) {
        SCOPED_TRACE(e.name);
        EXPECT_SAME_BITS(unwritten, run_weighted(e.weighted, nans, ones.data(), 1.0).mode);
        EXPECT_SAME_BITS(unwritten, run_weighted(e.weighted, values, all_zero.data(), 1.0).mode);
        EXPECT_SAME_BITS(unwritten, run_weighted(e.weighted, values, ones.data(), qnan).mode);
        const Written empty = run_weighted(e.weighted, {}, ones.data(), 2.0);
        EXPECT_SAME_BITS(1.0, empty.half_width);
        EXPECT_SAME_BITS(unwritten, empty.mode);
    }
}

}  // namespace

namespace window_bound {

using namespace valdor::test;

// Weights for the bound: near-ties of weight (many windows within the slack
// of the heaviest), totals near the ends of the bounded range, subnormal
// weights among normal ones.
double bound_weight(Random& random, int kind) {
    switch (kind) {
        case 0: return 1.0 + random.pick({0.0, 0x1p-52, 0x1p-40, -0x1p-53});
        case 1: return 0x1p-890 * (0.5 + random.unit());
        case 2: return 0x1p990 * (0.5 + random.unit()) / 4096.0;
        case 3: return random.pick({5e-324, 1.0, 0.0, 3.0});
        default: return random.unit();
    }
}

int failing_request = -1;
int requests = 0;
void* failing_realloc(void* block, std::size_t bytes) {
    return requests++ == failing_request ? nullptr : std::realloc(block, bytes);
}

// The bounded search over heavy windows against the plain one that sums every
// window, and with each scratch request failed in turn.
TEST(WeightedWindowBound, LeavesOutOnlyWindowsThatCannotDecide) {
    Random random(0x5eed0104);
    for (int trial = 0; trial < 500; ++trial) {
        GeneratedSample s = random_sample(random, random_count(random, 150));
        const int kind = random.between(0, 4);
        std::vector<double> weights;
        for (std::size_t j = 0; j < s.values.size(); ++j) weights.push_back(bound_weight(random, kind));
        const valdor::Sample sample(s.values.data(), s.values.size());
        const valdor::Weights w(weights.data());
        const double half_width = 0.5 * random.pick(widths);
        if (half_width != half_width) continue;
        const std::optional<double> mean = valdor::weighted_window_mean_plain(sample, w, half_width);
        const std::optional<double> distance = valdor::weighted_distance_window_plain(sample, w, half_width);
        const auto same = [](std::optional<double> expected, std::optional<double> actual) {
            ASSERT_EQ(expected.has_value(), actual.has_value());
            if (expected) {
                EXPECT_SAME_BITS(*expected, *actual);
            }
        };
        same(mean, valdor::weighted_window_mean_mode(sample, w, half_width));
        same(distance, valdor::weighted_distance_window_mode(sample, w, half_width));
        for (failing_request = 0; failing_request < 4; ++failing_request) {
            requests = 0;
            same(mean, valdor::weighted_window_mean_mode(sample, w, half_width, failing_realloc));
            requests = 0;
            same(distance, valdor::weighted_distance_window_mode(sample, w, half_width, failing_realloc));
        }
        failing_request = -1;
    }
}

}  // namespace window_bound
