#include "extra/weighted/weighted_modes.hpp"

#include <cstdint>
#include <limits>

#include "base/arithmetic.hpp"
#include "extra/modes/distinct_values.hpp"
#include "extra/weighted/weighted_density.hpp"
#include "extra/weighted/weighted_report_bounds.hpp"

namespace valdor {
namespace {

// Why the inputs give one row of NaN rather than a report: an invalid
// weight or support, a value of positive weight that is NaN or outside the
// support, a bandwidth that is not a positive finite number (as for the
// unweighted report), or a total weight that overflows (every density is
// then fl(fl(1 / inf) * sum), zero or NaN).
bool reportable(Sample sample, Weights weights, const WeightTotals& totals, Support support,
                double bandwidth) noexcept {
    if (!totals.valid || !support.well_formed() || !is_finite(totals.total)) return false;
    if (!(bandwidth > 0.0 && is_finite(bandwidth))) return false;
    for (std::size_t j = 0; j < sample.size(); ++j) {
        if (takes_part(weights[j]) && !support.holds(sample[j])) return false;  // NaN too
    }
    return true;
}

// The finite values of positive weight, sorted, equal values in index order.
bool sorted_weighted_members(Sample sample, Weights weights, ScratchBuffer<Member>& members) noexcept {
    if (!members.reserve(sample.size())) return false;
    for (std::size_t j = 0; j < sample.size(); ++j) {
        if (takes_part(weights[j]) && is_finite(sample[j])) members.push({sample[j], static_cast<std::uint32_t>(j)});
    }
    if (!is_ascending(sample)) sort_members(members.span());
    return true;
}

// The points of the report: a finite lower bound that no value equals, the
// distinct values, a finite upper bound that no value equals. A bound holds
// no element (multiplicity 0) and carries the rank that weighted_kernestim
// gives it among the candidates (n for the lower, n + 1 for the upper
// bound), so that on a plateau of the highest density a value comes before
// a bound, as there. A value equal to a bound is that bound's point (its
// density is the same: the differences to it differ at most in the sign of
// a zero, which squaring takes away), with the value's bits.
bool report_points(std::span<const DistinctValue> distinct, Support support, std::size_t count, std::size_t members,
                   ScratchBuffer<DistinctValue>& points) noexcept {
    if (!points.reserve(distinct.size() + 2)) return false;
    if (support.has_lower() && !(distinct[0].value == support.lower)) {
        points.push({support.lower, count, members, 0});
    }
    for (const DistinctValue& d : distinct) points.push(d);
    if (support.has_upper() && !(distinct[distinct.size() - 1].value == support.upper)) {
        points.push({support.upper, count + 1, members, 0});
    }
    return true;
}

// The basin of a finite value: the last row whose basin_low is not above
// it (the first row's basin_low is the lowest point).
std::size_t basin_of(std::span<const ModeRow> rows, double value) noexcept {
    std::size_t low = 0;
    std::size_t high = rows.size();
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        if (rows[middle].basin_low <= value) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low;
}

// Each row's mass: fl(M / F), M the sum of the weights of the finite
// values of positive weight in its basin and F that of every finite value
// of positive weight, both in index order from +0.0. With unit weights M
// and F are the counts exactly (below 2^53), as report_modes forms them.
bool weigh_basins(Sample sample, Weights weights, std::span<ModeRow> rows, Reallocate reallocate) noexcept {
    ScratchBuffer<double> held(reallocate);
    if (!held.reserve(rows.size())) return false;
    for (std::size_t b = 0; b < rows.size(); ++b) held.push(0.0);
    double finite_weight = 0.0;
    for (std::size_t j = 0; j < sample.size(); ++j) {
        const double w = weights[j];
        if (!takes_part(w) || !is_finite(sample[j])) continue;
        finite_weight = finite_weight + w;
        const std::size_t b = basin_of(rows, sample[j]);
        held[b] = held[b] + w;
    }
    for (std::size_t b = 0; b < rows.size(); ++b) rows[b].mass = held[b] / finite_weight;
    return true;
}

// Every weight is 1 (or there is no array) and there is no bound (NaN or
// crossed bounds are not "no bound": they give the row of NaN).
bool unweighted(Sample sample, Weights weights, Support support) noexcept {
    if (!support.well_formed() || support.bounded()) return false;
    for (std::size_t j = 0; j < sample.size(); ++j) {
        if (!(weights[j] == 1.0)) return false;
    }
    return true;
}

// Why a sample of unit weights without bounds may take the unweighted
// report: its points are the distinct finite values (no bound is added),
// each density is weighted_density with fl(1 * t) = t and W = n exactly
// (n < 2^53), kernel_density's value at the first index holding the point;
// M and F are the counts exactly, so every mass is report_modes' fl(m / n).
// Its NaN rows agree too: a NaN value has weight 1, a bandwidth is checked
// alike, W = n cannot overflow, and no density is NaN (the point's own term
// is 0.398..., so the sum is positive and fl(1 / fl(h n)) at most +inf).
// The tests compare both paths bit for bit.
WeightedModesOutcome unweighted_report(Sample sample, double bandwidth, double min_prominence,
                                       ScratchBuffer<ModeRow>& rows, Reallocate reallocate) noexcept {
    switch (modes_of(sample, bandwidth, min_prominence, ModesPath::bounded, rows, reallocate)) {
        case ModesOutcome::report: return WeightedModesOutcome::report;
        case ModesOutcome::not_a_number: return WeightedModesOutcome::not_a_number;
        case ModesOutcome::out_of_scratch: break;
    }
    return WeightedModesOutcome::out_of_scratch;
}

}  // namespace

WeightedModesOutcome weighted_modes_of(Sample sample, Weights weights, Support support, double bandwidth,
                                       double min_prominence, WeightedModesPath path, ScratchBuffer<ModeRow>& rows,
                                       Reallocate reallocate) noexcept {
    rows.clear();
    if (path == WeightedModesPath::fastest && unweighted(sample, weights, support)) {
        return unweighted_report(sample, bandwidth, min_prominence, rows, reallocate);
    }
    const WeightTotals totals = weight_totals(sample, weights);
    if (!reportable(sample, weights, totals, support, bandwidth)) return WeightedModesOutcome::not_a_number;
    if (sample.size() > std::numeric_limits<std::uint32_t>::max()) return WeightedModesOutcome::out_of_scratch;

    ScratchBuffer<Member> members(reallocate);
    ScratchBuffer<DistinctValue> distinct(reallocate);
    if (!sorted_weighted_members(sample, weights, members) || !distinct_values_of(members.span(), distinct)) {
        return WeightedModesOutcome::out_of_scratch;
    }
    if (distinct.size() == 0) return WeightedModesOutcome::report;
    ScratchBuffer<DistinctValue> points(reallocate);
    if (!report_points(distinct.span(), support, sample.size(), members.size(), points)) {
        return WeightedModesOutcome::out_of_scratch;
    }

    ReportDensities found{ScratchBuffer<std::size_t>(reallocate), ScratchBuffer<double>(reallocate)};
    BoundedOutcome outcome = BoundedOutcome::declined;
    const bool ascending = is_ascending(sample);
    if (path != WeightedModesPath::every_point) {
        const BoundedModes use =
            path == WeightedModesPath::bounded_always ? BoundedModes::always : BoundedModes::when_cheaper;
        const WeightedReportBounds::Density density{sample, weights, totals, support, bandwidth, ascending};
        outcome = weighted_bounded_densities(density, min_prominence, points.span(), use, found, reallocate);
    }
    if (outcome == BoundedOutcome::out_of_scratch) return WeightedModesOutcome::out_of_scratch;
    if (outcome == BoundedOutcome::declined) {
        const std::size_t k = points.size();
        if (!found.present.reserve(k) || !found.density.reserve(k)) return WeightedModesOutcome::out_of_scratch;
        for (std::size_t i = 0; i < k; ++i) {
            const double d = weighted_density(sample, weights, totals, support, points[i].value, bandwidth, ascending);
            if (d != d) return WeightedModesOutcome::not_a_number;
            found.present.push(i);
            found.density.push(d);
        }
    }
    // report_modes forms each mass from the counts; weigh_basins replaces it
    // with the weighted one.
    if (!report_modes(points.span(), found.present.span(), found.density.span(), members.size(), min_prominence, rows,
                      reallocate) ||
        !weigh_basins(sample, weights, rows.span(), reallocate)) {
        return WeightedModesOutcome::out_of_scratch;
    }
    return WeightedModesOutcome::report;
}

}  // namespace valdor
