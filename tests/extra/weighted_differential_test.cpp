// The weighted and bounded estimates against the plain reference, bit for
// bit, on generated samples with adversarial weights (zeros, huge and tiny
// weights, subnormal ones, equal ones, whole numbers) and bounds (none, one,
// both; at the sample's ends, beyond them, a bound of 0 under values that
// include -0.0): the densities, the automatic bandwidth, and the mode by
// the direct search, by the bounded search forced to run, and by the entry.
// VALDOR_DIFFERENTIAL_SCALE=<n> runs n times as many cases.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extra/weighted/weighted_mode.hpp"
#include "support/expect_bits.hpp"
#include "support/generators.hpp"
#include "valdor_extra.h"
#include "weighted_cases.hpp"
#include "weighted_reference.hpp"

namespace {

using namespace valdor::test;

int scaled(int cases) {
    const char* scale = std::getenv("VALDOR_DIFFERENTIAL_SCALE");
    return scale != nullptr ? cases * std::max(1, std::atoi(scale)) : cases;
}

constexpr double bandwidths[] = {0.3, 1.0, 0.05, 2.5, 1e-3, 1e-150, 1e150, -0.7, qnan, inf, 0.0};

double searched_mode(const WeightedCase& c, double h, valdor::WeightedSearch use) {
    const valdor::Sample sample(c.values.data(), c.values.size());
    const valdor::Weights weights(c.weight_data());
    const valdor::WeightedModeProblem problem{sample, weights, valdor::weight_totals(sample, weights),
                                              valdor::Support{c.lower, c.upper}, h};
    const std::size_t rank = valdor::weighted_mode_rank(problem, use);
    return rank < c.values.size() + 2 ? problem.candidate(rank) : qnan;
}

std::string describe(const WeightedCase& c, double h) {
    return "n " + std::to_string(c.values.size()) + " h " + hex(h) + " bounds " + hex(c.lower) + " " + hex(c.upper) +
           " first weight " + (c.weights.empty() ? std::string("1") : hex(c.weights.front()));
}

TEST(WeightedAgainstReference, Densities) {
    Random random(0xde75171e);
    for (int trial = 0; trial < scaled(400); ++trial) {
        const WeightedCase c = draw_case(random, 150, random.one_in(2));
        const int n = static_cast<int>(c.values.size());
        if (n == 0) continue;
        const double h = random.pick(bandwidths);
        for (int k = 0; k < 4; ++k) {
            const int centre = random.between(0, n - 1);
            const double at = c.values[static_cast<std::size_t>(centre)];
            const double expected = reference_density(c, at, h);
            if (std::isinf(c.lower) && std::isinf(c.upper)) {
                EXPECT_SAME_BITS(expected, valdor_weighted_kernel(c.values.data(), c.weight_data(), n, h, centre))
                    << describe(c, h);
            }
            if (std::isnan(at)) continue;
            EXPECT_SAME_BITS(expected,
                             valdor_bounded_kernel(c.values.data(), c.weight_data(), n, h, c.lower, c.upper, at))
                << describe(c, h);
        }
    }
}

TEST(WeightedAgainstReference, Bandwidths) {
    Random random(0xba4d3177);
    for (int trial = 0; trial < scaled(600); ++trial) {
        const WeightedCase c = draw_case(random, 300, true);
        const int n = static_cast<int>(c.values.size());
        EXPECT_SAME_BITS(reference_bandwidth(c), valdor_weighted_smoothpar(c.values.data(), c.weight_data(), n))
            << describe(c, 0.0);
    }
}

TEST(WeightedAgainstReference, Modes) {
    Random random(0x30de5);
    for (int trial = 0; trial < scaled(500); ++trial) {
        const bool sorted = random.one_in(2);
        const WeightedCase c = draw_case(random, 300, sorted);
        const int n = static_cast<int>(c.values.size());
        double h = random.pick(bandwidths);
        if (h == 0.0 && !sorted) h = 0.5;
        double bandwidth = h;
        double mode = qnan;
        valdor_weighted_kernestim(c.values.data(), c.weight_data(), &n, c.lower, c.upper, &bandwidth, &mode);
        if (h == 0.0) {
            EXPECT_SAME_BITS(reference_bandwidth(c), bandwidth) << describe(c, h);
        }
        const double expected = reference_mode(c, bandwidth);
        EXPECT_SAME_BITS(expected, mode) << describe(c, bandwidth);
        EXPECT_SAME_BITS(expected, searched_mode(c, bandwidth, valdor::WeightedSearch::direct))
            << describe(c, bandwidth);
        EXPECT_SAME_BITS(expected, searched_mode(c, bandwidth, valdor::WeightedSearch::always))
            << describe(c, bandwidth);
        if (std::isfinite(mode)) {
            EXPECT_GE(mode, c.lower);
            EXPECT_LE(mode, c.upper);
        }
    }
}

// Larger samples, where the search goes down several levels: the bounded
// search forced against the direct one (the reference's cost is the direct
// one's), with every kind of weight and bound.
TEST(WeightedAgainstReference, SearchOnLargerSamples) {
    Random random(0x1a46e);
    for (int trial = 0; trial < scaled(40); ++trial) {
        WeightedCase c = draw_case(random, 3000, random.one_in(2));
        const double h = random.pick({0.0, 0.3, 0.02, 1.0});
        double bandwidth = h;
        if (h == 0.0) {
            std::vector<double> ascending = c.values;
            bandwidth = 0.1;
            if (std::is_sorted(ascending.begin(), ascending.end())) {
                bandwidth =
                    valdor_weighted_smoothpar(c.values.data(), c.weight_data(), static_cast<int>(c.values.size()));
            }
        }
        EXPECT_SAME_BITS(searched_mode(c, bandwidth, valdor::WeightedSearch::direct),
                         searched_mode(c, bandwidth, valdor::WeightedSearch::always))
            << describe(c, bandwidth);
    }
}

// Samples large enough for the search's members (values, images, bounds)
// to be sorted by radix, piled on a few places at and near the bounds, so
// that a value, a bound and images share one place: the candidate of least
// rank must lead its run. The ranks are compared, so a bound taken for an
// equal value (or +0.0 for -0.0) shows; the weights include zeros.
TEST(WeightedAgainstReference, SearchOnPilesAtTheBounds) {
    struct Pile {
        double lower;
        double upper;
        std::vector<double> places;
    };
    const std::vector<Pile> piles = {
        {0.0, inf, {-0.0, 0.0, 0.25, 1.0}},
        {0.0, 2.0, {-0.0, 2.0, 1.0, 0.5}},
        {-1.0, 1.0, {-1.0, 1.0, 0.0, -0.0}},
        {-inf, 3.0, {3.0, 2.5, 3.0 - 0x1p-50}},
    };
    Random random(0x9113);
    for (const Pile& pile : piles) {
        for (int trial = 0; trial < scaled(4); ++trial) {
            WeightedCase c{{}, {}, pile.lower, pile.upper};
            const int n = random.between(2500, 6000);
            for (int j = 0; j < n; ++j) {
                c.values.push_back(pile.places[static_cast<std::size_t>(random.between(0, 3)) % pile.places.size()]);
                c.weights.push_back(static_cast<double>(random.between(0, 3)));
            }
            const valdor::Sample sample(c.values.data(), c.values.size());
            const valdor::Weights weights(c.weight_data());
            for (const double h : {0.3, 0.01}) {
                const valdor::WeightedModeProblem problem{sample, weights, valdor::weight_totals(sample, weights),
                                                          valdor::Support{c.lower, c.upper}, h};
                EXPECT_EQ(valdor::weighted_mode_rank(problem, valdor::WeightedSearch::direct),
                          valdor::weighted_mode_rank(problem, valdor::WeightedSearch::always))
                    << describe(c, h);
            }
        }
    }
}

}  // namespace

// The case the benchmark times, smaller: draws piled against a lower bound
// of 0 (an exponential sample, with exact zeros and -0.0 among them), where
// the density is flat at the bound and the search goes down to bins of a
// few values before it can tell the values nearest the bound apart. Every
// kind of weight; the ranks are compared.
TEST(WeightedAgainstReference, SearchAgainstABoundOfZero) {
    Random random(0x5e40);
    for (const WeightKind kind : weight_kinds) {
        for (int trial = 0; trial < scaled(2); ++trial) {
            WeightedCase c{{}, {}, 0.0, inf};
            const int n = random.between(3000, 5000);
            for (int j = 0; j < n; ++j) {
                const double draw = -natural_log(1.0 - random.unit());
                c.values.push_back(random.one_in(200) ? random.pick({0.0, -0.0}) : draw);
                c.weights.push_back(draw_weight(random, kind));
            }
            if (kind == WeightKind::huge) {
                for (double& w : c.weights) w = w / n;
            }
            const valdor::Sample sample(c.values.data(), c.values.size());
            const valdor::Weights weights(c.weight_data());
            const double automatic = valdor_weighted_smoothpar(c.values.data(), c.weight_data(), n);
            for (const double h : {automatic, 0.05, 1e-3}) {
                const valdor::WeightedModeProblem problem{sample, weights, valdor::weight_totals(sample, weights),
                                                          valdor::Support{c.lower, c.upper}, h};
                EXPECT_EQ(valdor::weighted_mode_rank(problem, valdor::WeightedSearch::direct),
                          valdor::weighted_mode_rank(problem, valdor::WeightedSearch::always))
                    << describe(c, h);
            }
        }
    }
}

// Bandwidths at and beyond the ends of those the bound is proved for (the
// search declines beyond them and computes every density), with huge, tiny
// and subnormal weights, against the reference.
TEST(WeightedAgainstReference, ModesAtExtremeBandwidths) {
    Random random(0xe7e3);
    const double extreme[] = {1e-200, 1e200, 0x1p-500, 0x1p500, 0x1p-501, 0x1p501};
    for (const double h : extreme) {
        for (const WeightKind kind :
             {WeightKind::huge, WeightKind::tiny, WeightKind::subnormal, WeightKind::mixed, WeightKind::fractions}) {
            WeightedCase c = draw_case(random, 400, random.one_in(2));
            c.weights.clear();
            for (std::size_t j = 0; j < c.values.size(); ++j) c.weights.push_back(draw_weight(random, kind));
            // Spread the values to the bandwidth's scale, so that the terms
            // are neither all 1 nor all 0.
            for (double& v : c.values) v = v * (h / 0.7);
            if (std::isfinite(c.lower)) c.lower = c.lower * (h / 0.7);
            if (std::isfinite(c.upper)) c.upper = c.upper * (h / 0.7);
            if (!(c.lower <= c.upper)) {
                c.lower = -inf;
                c.upper = inf;
            }
            bool inside = true;
            for (std::size_t j = 0; j < c.values.size(); ++j) {
                inside = inside && !(c.weight(j) > 0.0 && (c.values[j] < c.lower || c.values[j] > c.upper));
            }
            if (!inside) {
                c.lower = -inf;
                c.upper = inf;
            }
            const double expected = reference_mode(c, h);
            EXPECT_SAME_BITS(expected, searched_mode(c, h, valdor::WeightedSearch::always)) << describe(c, h);
            EXPECT_SAME_BITS(expected, searched_mode(c, h, valdor::WeightedSearch::direct)) << describe(c, h);
        }
    }
}

// Evenly spaced values against a bound, exactly or nearly (jittered by a
// billionth of a step), one bound or two: densities that differ by little
// over long runs, and most near the bounds, where the images add to them.
// The ranks are compared with the direct search's.
TEST(WeightedAgainstReference, SearchOnGridsAgainstBounds) {
    struct Grid {
        int count;
        double step;
        double lower;
        double upper;  // +inf: none; otherwise the last value
        double bandwidth;
    };
    const Grid grids[] = {{4000, 1.0, 0.0, inf, 40.0},
                          {4000, 1.0, -0.5, inf, 25.0},
                          {3000, 0.125, 0.0, 374.875, 6.0},
                          {5000, 1.0, 0.0, 4999.0, 300.0},
                          {4000, 0x1p-20, 0.0, inf, 0x1p-15}};
    Random random(0x6e1d);
    for (const Grid& grid : grids) {
        for (const bool jittered : {false, true}) {
            WeightedCase c{{}, {}, grid.lower, grid.upper};
            for (int j = 0; j < grid.count; ++j) {
                double v = grid.step * j;
                if (jittered && j > 0 && j + 1 < grid.count) v += grid.step * 1e-9 * (random.unit() - 0.5);
                c.values.push_back(v);
            }
            const valdor::Sample sample(c.values.data(), c.values.size());
            const valdor::Weights weights(nullptr);
            const valdor::WeightedModeProblem problem{sample, weights, valdor::weight_totals(sample, weights),
                                                      valdor::Support{c.lower, c.upper}, grid.bandwidth};
            EXPECT_EQ(valdor::weighted_mode_rank(problem, valdor::WeightedSearch::direct),
                      valdor::weighted_mode_rank(problem, valdor::WeightedSearch::always))
                << describe(c, grid.bandwidth) << (jittered ? " jittered" : "");
        }
    }
}
