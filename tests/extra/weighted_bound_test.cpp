// The weighted bound on its own: at every width of bin the search uses, no
// candidate's density (the plain reference's) exceeds the bound of its bin,
// in either order of expansion, on generated samples with every kind of
// weight and bound.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "extra/weighted/weighted_bound.hpp"
#include "support/bits.hpp"
#include "support/generators.hpp"
#include "weighted_reference.hpp"

namespace {

using namespace valdor::test;

// The terms and candidates as the search gathers them (finite values of
// positive weight, their finite images, the finite bounds), sorted.
std::vector<valdor::WeightedMember> members_of(const WeightedCase& c) {
    std::vector<valdor::WeightedMember> members;
    const std::size_t n = c.values.size();
    const auto add = [&](double v, double w, std::size_t rank) {
        if (std::isfinite(v)) members.push_back({v, w, rank});
    };
    for (std::size_t j = 0; j < n; ++j) {
        if (!(c.weight(j) > 0.0)) continue;
        add(c.values[j], c.weight(j), j);
        // Images: an index of SIZE_MAX, at least image_index_base.
        if (std::isfinite(c.lower)) add((c.lower + c.lower) - c.values[j], c.weight(j), SIZE_MAX);
        if (std::isfinite(c.upper)) add((c.upper + c.upper) - c.values[j], c.weight(j), SIZE_MAX);
    }
    if (std::isfinite(c.lower)) add(c.lower, 0.0, n);
    if (std::isfinite(c.upper)) add(c.upper, 0.0, n + 1);
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
        return a.value < b.value || (a.value == b.value && a.index < b.index);
    });
    return members;
}

TEST(WeightedBound, NoCandidateExceedsTheBoundOfItsBin) {
    Random random(0xb0a7d);
    for (int trial = 0; trial < 150; ++trial) {
        const int n = random.between(2, 120);
        WeightedCase c{make_sample(random,
                                   random.pick({Shape::uniform, Shape::clusters, Shape::integers, Shape::runs,
                                                Shape::evenly_spaced}),
                                   n, false),
                       {},
                       -inf,
                       inf};
        // 2^-1074 gives subnormal weights of 0 to 4 least units.
        const double scale = random.pick({1.0, 1e-200, 1e200, 1e-6, 1e300, 1e-300, 0x1p-1074});
        for (int j = 0; j < n; ++j) {
            c.weights.push_back(random.one_in(5) ? 0.0 : scale * (random.one_in(3) ? 1.0 : random.unit() * 4.0));
        }
        // Huge weights: the total stays finite.
        if (scale == 1e300) {
            for (double& w : c.weights) w = w / n;
        }
        // The search bounds only a total weight of 2^-1000 or more: the
        // subnormal weights sit beside one of 1.
        c.weights[0] = scale == 0x1p-1074 ? 1.0 : scale;
        const double low = *std::min_element(c.values.begin(), c.values.end());
        const double high = *std::max_element(c.values.begin(), c.values.end());
        if (random.one_in(2)) c.lower = low - random.pick({0.0, 0.01, 1.0}) * (high - low + 1.0);
        if (random.one_in(2)) c.upper = high + random.pick({0.0, 0.01, 1.0}) * (high - low + 1.0);
        // Ascending values with no finite bound: the terms are added in the
        // members' order, and the bound may charge their rounding so.
        const bool in_order = std::isinf(c.lower) && std::isinf(c.upper) && random.one_in(2);
        if (in_order) std::sort(c.values.begin(), c.values.end());
        const valdor::TermOrder order = in_order ? valdor::TermOrder::ascending : valdor::TermOrder::any;
        const double h = random.pick({0.05, 0.5, 2.0, 20.0}) * (high - low + 1e-3);
        double total = 0.0;
        for (const double w : c.weights) total = total + w;
        const double scale_factor = 1.0 / (h * total);

        const std::vector<valdor::WeightedMember> members = members_of(c);
        double weight_sum = 0.0;
        double largest = 0.0;
        for (const auto& m : members) {
            weight_sum = weight_sum + m.weight;
            largest = std::max(largest, m.weight);
        }
        const double images = (std::isfinite(c.lower) ? 1.0 : 0.0) + (std::isfinite(c.upper) ? 1.0 : 0.0);
        const valdor::WeightedTerms terms{n * (1.0 + images), largest,
                                          weight_sum * (1.0 + (static_cast<double>(members.size()) + 4.0) * 0x1p-52)};
        double width = 0.25;
        for (int level = 0; level <= 14; ++level, width *= 0.5) {
            valdor::ScratchBuffer<valdor::WeightedBin> bins;
            valdor::ScratchBuffer<valdor::WeightedBin> same_bins;
            valdor::ScratchBuffer<valdor::BinMoments> moments;
            ASSERT_TRUE(valdor::split_weighted_bins(members, 0, members.size(), h, width, true, bins));
            ASSERT_TRUE(valdor::split_weighted_bins(members, 0, members.size(), h, width, true, same_bins, moments));
            ASSERT_EQ(bins.size(), same_bins.size());
            for (std::size_t t = 0; t < bins.size(); ++t) {
                if (!bins[t].candidates) continue;
                const double second = scale_factor * valdor::weighted_bound_sum(bins.span(), t, h, terms, order);
                const double third =
                    scale_factor * valdor::weighted_bound_sum(same_bins.span(), moments.span(), t, h, terms, order);
                for (std::size_t k = bins[t].begin; k < bins[t].end; ++k) {
                    if (!members[k].candidate()) continue;
                    const double density = reference_density(c, members[k].value, h);
                    EXPECT_LE(density, second) << "second order, trial " << trial << " level " << level << " at "
                                               << hex(members[k].value) << " h " << hex(h);
                    EXPECT_LE(density, third) << "third order, trial " << trial << " level " << level << " at "
                                              << hex(members[k].value) << " h " << hex(h);
                }
            }
        }
    }
}

}  // namespace

namespace {

// A pile of equal values, whose density is a sum of equal terms: its
// additions can round the same way again and again, by more than the
// bound's relative factor 1 + 2^-38 (a million and three terms of weight 1
// sum 2^-35.7 above their exact sum), which only the rounding margin
// covers. The pile, alone, at a lower bound (its images fall on it) or
// near one (its images form a pile of their own, whose terms the density
// adds after the pile's); the bound of the pile's bin against the reference
// density there.
TEST(WeightedBound, CoversTheRoundingOfAPileOfEqualTerms) {
    struct Pile {
        int count;
        double weight;
        double lower;
    };
    const Pile piles[] = {{1048579, 1.0, -inf}, {1048579, 0.7, -inf},   {262144, 1.3, -inf},  {262144, 0.37, 0.5},
                          {524288, 1.0, 0.5},   {262144, 1e-300, -inf}, {1048579, 1.0, 0.25}, {1048579, 1.0, 0.45}};
    for (const Pile& pile : piles) {
        WeightedCase c{std::vector<double>(static_cast<std::size_t>(pile.count), 0.5),
                       std::vector<double>(static_cast<std::size_t>(pile.count), pile.weight), pile.lower, inf};
        const double h = 0.25;
        double total = 0.0;
        for (const double w : c.weights) total = total + w;
        const std::vector<valdor::WeightedMember> members = members_of(c);
        double weight_sum = 0.0;
        for (const auto& m : members) weight_sum = weight_sum + m.weight;
        const double images = std::isfinite(c.lower) ? 1.0 : 0.0;
        const valdor::WeightedTerms terms{pile.count * (1.0 + images), pile.weight,
                                          weight_sum * (1.0 + (static_cast<double>(members.size()) + 4.0) * 0x1p-52)};
        valdor::ScratchBuffer<valdor::WeightedBin> bins;
        valdor::ScratchBuffer<valdor::WeightedBin> same_bins;
        valdor::ScratchBuffer<valdor::BinMoments> moments;
        ASSERT_TRUE(valdor::split_weighted_bins(members, 0, members.size(), h, 0.25, true, bins));
        ASSERT_TRUE(valdor::split_weighted_bins(members, 0, members.size(), h, 0.25, true, same_bins, moments));
        // The pile's bin (the images, when they lie apart, are in others).
        std::size_t pile_bin = 0;
        while (!(bins[pile_bin].first <= 0.5 && bins[pile_bin].last >= 0.5)) ++pile_bin;
        const double scale_factor = 1.0 / (h * total);
        const double density = reference_density(c, 0.5, h);
        // A pile is in ascending order; with its images it is not.
        for (const valdor::TermOrder order : {valdor::TermOrder::any, valdor::TermOrder::ascending}) {
            if (order == valdor::TermOrder::ascending && std::isfinite(pile.lower)) continue;
            EXPECT_LE(density, scale_factor * valdor::weighted_bound_sum(bins.span(), pile_bin, h, terms, order))
                << pile.count << " of weight " << hex(pile.weight);
            EXPECT_LE(density, scale_factor * valdor::weighted_bound_sum(same_bins.span(), moments.span(), pile_bin, h,
                                                                         terms, order))
                << pile.count << " of weight " << hex(pile.weight);
        }
    }
}

}  // namespace
