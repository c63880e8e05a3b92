#pragma once

#include <cstddef>
#include <limits>
#include <span>

#include "base/sample.hpp"
#include "base/scratch_buffer.hpp"
#include "extra/modes/distinct_values.hpp"
#include "extra/modes/kernel_slope_bound.hpp"
#include "extra/modes/mode_search.hpp"
#include "extra/weighted/support.hpp"
#include "extra/weighted/weighted_bound.hpp"
#include "extra/weighted/weights.hpp"
#include "kernel/kernel_bound.hpp"

namespace valdor {

// The bounds of the weighted, reflected density for the report's search
// (search_report_densities, mode_search.hpp): bins of every term's
// position (the finite values of positive weight, their finite images in
// the finite bounds, the bounds themselves with weight 0), the upper bound
// of weighted_bound.cpp, the lower one of weighted_lower_bound.cpp and the
// slope bounds of weighted_slope_bound.cpp, each point's density
// weighted_density's. It has no bounds of the third order: the flat groups
// tell their candidates apart by those of the second.
class WeightedReportBounds {
public:
    using BinType = WeightedBin;
    static constexpr bool has_moments = false;

    struct Density {
        Sample values;
        Weights weights;
        WeightTotals totals;
        Support support;
        double bandwidth;
        bool ascending;
    };

    WeightedReportBounds(const Density& density, std::span<const WeightedMember> members, const WeightedTerms& terms,
                         std::span<const DistinctValue> points,
                         double work_budget = std::numeric_limits<double>::infinity()) noexcept;

    double bandwidth() const noexcept { return density_.bandwidth; }
    std::size_t member_count() const noexcept { return members_.size(); }
    double work_budget() const noexcept { return work_budget_; }
    static bool holds_values(const WeightedBin& bin) noexcept { return bin.candidates; }
    bool split(std::size_t begin, std::size_t end, double width, bool with_moments, ScratchBuffer<WeightedBin>& to,
               ScratchBuffer<BinMoments>& moments_to) const noexcept;
    double upper(std::span<WeightedBin> bins, std::span<const BinMoments> moments, std::size_t j,
                 bool third_order) const noexcept;
    double lower(std::span<const WeightedBin> bins, std::span<const BinMoments> moments, std::size_t j,
                 bool third_order) const noexcept;
    SlopeBounds slope(std::span<const WeightedBin> bins, std::size_t near, double hull_first,
                      double hull_last) const noexcept;
    bool ordered_by_slope(double gap, const SlopeBounds& g, bool rising) const noexcept;
    double density(std::size_t point) const noexcept;

private:
    Density density_;
    std::span<const WeightedMember> members_;
    WeightedTerms terms_;
    std::span<const DistinctValue> points_;
    double scale_;
    double work_budget_;
    TermOrder order_;
};

// The members of the bins, sorted by value, equal values by index, and
// what the bounds need of the whole sum: every finite value of positive
// weight, the finite bounds with weight 0 and the finite images of the
// values of positive weight (the points are the first members of the runs
// of equal members that start with a value or a bound). False when the
// scratch cannot be had.
bool weighted_report_members(const WeightedReportBounds::Density& density, ScratchBuffer<WeightedMember>& members,
                             WeightedTerms& terms, Reallocate reallocate) noexcept;

// The densities of the report's points (report_points of weighted_modes.cpp:
// ascending, each with its bits, rank and multiplicity) that bounds on the
// densities cannot show to change nothing of the report with this
// min_prominence, as bounded_densities finds them for the unweighted report;
// the rest are left out of `present`. The weights and bounds are valid, the
// values of positive weight within the bounds and not NaN, the total weight
// finite (as the report asks). Declines, for every point to be computed, a
// bandwidth outside [2^-500, 2^500], a total weight below 2^-1000 or one
// for which fl(1 / fl(h W)) overflows, a sample whose densities are NaN,
// and under `when_cheaper` fewer than 256 points; there, bounds that cost
// more than computing every point would give way to computing every point.
// The highest density is not sought first (on a flat density that search
// alone would compute every point): the threshold comes from a density the
// search computes (search_report_densities).
BoundedOutcome weighted_bounded_densities(const WeightedReportBounds::Density& density, double min_prominence,
                                          std::span<const DistinctValue> points, BoundedModes use,
                                          ReportDensities& found, Reallocate reallocate) noexcept;

}  // namespace valdor
