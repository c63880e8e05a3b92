#include "extra/weighted/weighted_report_bounds.hpp"

#include <algorithm>
#include <limits>

#include "base/arithmetic.hpp"
#include "base/radix_sort.hpp"
#include "extra/weighted/weighted_density.hpp"
#include "extra/weighted/weighted_lower_bound.hpp"
#include "extra/weighted/weighted_slope_bound.hpp"
#include "kernel/kernel_constants.hpp"

namespace valdor {

WeightedReportBounds::WeightedReportBounds(const Density& density, std::span<const WeightedMember> members,
                                           const WeightedTerms& terms, std::span<const DistinctValue> points,
                                           double work_budget) noexcept
    : density_(density),
      members_(members),
      terms_(terms),
      points_(points),
      scale_(1.0 / (density.bandwidth * density.totals.total)),
      work_budget_(work_budget),
      order_(density.ascending && !density.support.bounded() ? TermOrder::ascending : TermOrder::any) {}

bool WeightedReportBounds::split(std::size_t begin, std::size_t end, double width, bool, ScratchBuffer<WeightedBin>& to,
                                 ScratchBuffer<BinMoments>&) const noexcept {
    return split_weighted_bins(members_, begin, end, density_.bandwidth, width, true, to);
}

// fl(q * bound), q = fl(1 / fl(h W)) > 0 and finite: rounding is monotone,
// so these bound the computed densities fl(q * S) as the bounds bound S
// (an upper bound of +inf stays +inf, a lower one of +0 stays +0).
//
// The upper bound charges the rounding of the terms in their order where
// it can (TermOrder::ascending): with no finite bound the members are the
// finite values of positive weight alone, and on an ascending sample
// weighted_density adds their terms in index order, which is the members'
// sorted order (equal values in index order), as the weighted search has
// it. An infinite value of positive weight there is no member; its term is
// +0 at every finite point and its addition exact, so it changes no partial
// sum. Otherwise the terms of the images follow those of every value, and
// the bound takes any order.
double WeightedReportBounds::upper(std::span<WeightedBin> bins, std::span<const BinMoments>, std::size_t j,
                                   bool) const noexcept {
    return scale_ * weighted_bound_sum(bins, j, density_.bandwidth, terms_, order_);
}

double WeightedReportBounds::lower(std::span<const WeightedBin> bins, std::span<const BinMoments>, std::size_t j,
                                   bool) const noexcept {
    return scale_ * weighted_lower_bound_sum(bins, j, density_.bandwidth, terms_);
}

SlopeBounds WeightedReportBounds::slope(std::span<const WeightedBin> bins, std::size_t near, double hull_first,
                                        double hull_last) const noexcept {
    return weighted_slope_bounds(bins, near, hull_first, hull_last, density_.bandwidth, terms_);
}

// Whether the computed densities at two points x < y of a hull, at least
// `gap` bandwidths apart, are in strict order: y's above x's when `rising`,
// below it otherwise, shown by the bounds `g` on the slope over the hull
// (the weighted form of the unweighted report's test, mode_search.cpp).
//
// Let S*(x) = sum_j w_j K(d_j) exactly, over every term; its slope is
// G(x) / h, so for x < y in the hull at least gap bandwidths apart S*(y) -
// S*(x) >= gap G_low when G_low > 0. The density's sum S_c lies within the
// steps 1 and 2 of the two weighted value bounds of c S*: c S* (1 - E) - A
// <= S_c <= c S* (1 + E) + A, E = 2^-39 + N 2^-51, A = N (w_max + 1)
// 2^-1072 (N the terms, w_max the largest weight). The densities are fl(q
// S_c) with q > 0, which round by a factor 1 +- 2^-53 or by 2^-1075 among
// the subnormals, so they are in strict order when q (S_c(y)(1 - 2^-53) -
// S_c(x)(1 + 2^-53)) > 2^-1074, which holds when
//     gap G_low (1 - 2 E) > S*(x)(2 E + 2^-51) + 8 A + 2^-1072 / q
// (the last two terms cover 2.01 A / c and 2^-1074 / (q c), c > 0.398;
// where 2^-1072 / q underflows, q > 2^-2 and 8 A >= 2^-1069 covers that
// part). S*(x) is at most the weight within reach of the hull plus that of
// every term times e^-60 (each K beyond the reach). The test asks for it
// with factors 2 on E and 2^-51 (and on the absolute terms), which cover
// the roundings of the test itself. Falling: the mirror, with G_high < 0
// and S*(y) in place of S*(x). The gap is the caller's, at most the exact
// one.
bool WeightedReportBounds::ordered_by_slope(double gap, const SlopeBounds& g, bool rising) const noexcept {
    const double n = terms_.count;
    const double error = 0x1p-39 + n * 0x1p-51;
    const double reached = g.near_members + terms_.weight_high * 0x1p-80;
    const double needed =
        reached * (4.0 * error + 0x1p-50) + n * (terms_.largest_weight + 1.0) * 0x1p-1068 + 0x1p-1071 / scale_;
    const double slope = rising ? g.low : -g.high;
    return slope > 0.0 && gap * slope * (1.0 - 4.0 * error) > needed;
}

double WeightedReportBounds::density(std::size_t point) const noexcept {
    const Density& d = density_;
    return weighted_density(d.values, d.weights, d.totals, d.support, points_[point].value, d.bandwidth, d.ascending);
}

namespace {

// Fewer points than this are computed one by one under `when_cheaper`.
constexpr std::size_t fewest_for_bounds = 256;

// The points with the position of their first member among `members`: the
// runs of equal members that start with a point, in order. False when they
// are not the points (which the gathering rules out).
bool place_points(std::span<const WeightedMember> members, std::span<const DistinctValue> points,
                  ScratchBuffer<DistinctValue>& placed) noexcept {
    if (!placed.reserve(points.size())) return false;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0 && members[i - 1].value == members[i].value) continue;
        if (!members[i].candidate()) continue;
        const std::size_t d = placed.size();
        if (d == points.size() || !(points[d].value == members[i].value)) return false;
        DistinctValue p = points[d];
        p.first_member = i;
        placed.push(p);
    }
    return placed.size() == points.size();
}

}  // namespace

// The members of the bins: every finite value of positive weight, the
// finite bounds with weight 0, and the finite images of the values of
// positive weight (an infinite value or image has the term +0.0 at every
// point: no member). They are gathered in ascending index (the values by
// their index, the bounds as n and n + 1, the images from
// image_index_base on, which tells them from the points' members), so
// that sort_by_value orders equal values by it: a run of equal values
// starts with a value or a bound when it holds one, images last. Every
// image lies at or beyond its bound (fl(fl(b + b) - v) <= b for v >= b,
// rounding being monotone, and the mirror), so the members between two
// points are points' own or images equal to a bound, in the run of that
// bound: the bins that hold no point lie before or after all the others.
bool weighted_report_members(const WeightedReportBounds::Density& d, ScratchBuffer<WeightedMember>& members,
                             WeightedTerms& terms, Reallocate reallocate) noexcept {
    const std::size_t n = d.values.size();
    const std::size_t images = std::size_t{d.support.has_lower()} + std::size_t{d.support.has_upper()};
    if (!members.reserve(n * (1 + images) + 2)) return false;
    double weight = 0.0;
    double count = 0.0;
    std::size_t image_index = image_index_base;
    const auto add = [&](double value, double w, std::size_t index) {
        if (!is_finite(value)) return;
        members.push({value, w, index});
        weight = weight + w;
        count = count + 1.0;
    };
    for (std::size_t j = 0; j < n; ++j) {
        if (takes_part(d.weights[j])) add(d.values[j], d.weights[j], j);
    }
    if (d.support.has_lower()) add(d.support.lower, 0.0, n);
    if (d.support.has_upper()) add(d.support.upper, 0.0, n + 1);
    for (std::size_t j = 0; j < n; ++j) {
        const double w = d.weights[j];
        if (!takes_part(w)) continue;
        const double v = d.values[j];
        if (d.support.has_lower()) add(mirror_image(v, d.support.lower), w, image_index++);
        if (d.support.has_upper()) add(mirror_image(v, d.support.upper), w, image_index++);
    }
    sort_by_value(std::span<WeightedMember>(members.data(), members.size()), reallocate);
    terms.count = as_double(n * (1 + images));
    terms.largest_weight = d.totals.largest;
    terms.weight_high = weight * (1.0 + (count + 4.0) * 0x1p-52);
    return true;
}

BoundedOutcome weighted_bounded_densities(const WeightedReportBounds::Density& density, double min_prominence,
                                          std::span<const DistinctValue> points, BoundedModes use,
                                          ReportDensities& found, Reallocate reallocate) noexcept {
    const double h = density.bandwidth;
    const double total = density.totals.total;
    if (!is_proved_bandwidth(h)) return BoundedOutcome::declined;
    if (use == BoundedModes::when_cheaper && points.size() < fewest_for_bounds) return BoundedOutcome::declined;
    // Below 2^-1000 the absolute rounding terms of the bounds outweigh the
    // densities; where q overflows the densities are +inf or NaN.
    if (!(total >= 0x1p-1000) || !is_finite(1.0 / (h * total))) return BoundedOutcome::declined;

    // A NaN term (the image of an infinite value in a bound whose double
    // overflows) is NaN at every point: every point's density is NaN.
    const double first = weighted_density(density.values, density.weights, density.totals, density.support,
                                          points[0].value, h, density.ascending);
    if (first != first) return BoundedOutcome::declined;

    ScratchBuffer<WeightedMember> members(reallocate);
    WeightedTerms terms{};
    ScratchBuffer<DistinctValue> placed(reallocate);
    if (!weighted_report_members(density, members, terms, reallocate) || !placed.reserve(points.size())) {
        return BoundedOutcome::out_of_scratch;
    }
    // Below a quarter of the largest double every sum the densities form
    // (at most 0.4 times the weight of every term, and a little more for
    // rounding) is finite, and so is every density.
    if (!is_finite(terms.weight_high * 4.0) || !place_points(members.span(), points, placed)) {
        return BoundedOutcome::declined;
    }
    // Where the densities are flat to their last bits (an evenly spaced
    // sample, say) no bound tells the points apart and the search would
    // split every bin down to its finest level. An expanded bin, in the
    // value and slope bounds, costs about what twenty terms of a density
    // do: past 2^17 of them (a few milliseconds, which smaller samples
    // need for their search) and a 256th of the terms that every density
    // would form, computing them all is the cheaper way.
    const double budget = use == BoundedModes::when_cheaper ? as_double(points.size()) * terms.count * 0x1p-8 + 0x1p17
                                                            : std::numeric_limits<double>::infinity();
    const WeightedReportBounds bounds(density, members.span(), terms, points, budget);
    return search_report_densities(bounds, placed.span(), min_prominence, std::numeric_limits<double>::quiet_NaN(), 0,
                                   found, reallocate);
}

}  // namespace valdor
