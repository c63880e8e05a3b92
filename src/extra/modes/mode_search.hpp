#pragma once

#include <cstddef>
#include <span>

#include "base/sample.hpp"
#include "base/scratch_buffer.hpp"
#include "extra/modes/distinct_values.hpp"
#include "kernel/kernel_bound.hpp"

namespace valdor {

// The densities the report is built from: `present` the positions of
// distinct values (ascending), `density` kernel_density at the first index
// of each.
struct ReportDensities {
    ScratchBuffer<std::size_t> present;
    ScratchBuffer<double> density;
};

// Every distinct value with its density. False when the scratch cannot be
// had.
bool every_density(Sample sample, double bandwidth, std::span<const DistinctValue> distinct,
                   ReportDensities& found) noexcept;

enum class BoundedModes { when_cheaper, always };

enum class BoundedOutcome { found, declined, out_of_scratch };

// The densities of the distinct values that bounds on the densities cannot
// show to change nothing of the report with this min_prominence: the rest
// are left out of `present` (the proof is in mode_search.cpp). Declines,
// for every_density to run, a bandwidth outside [2^-500, 2^500], scratch
// that the search for the highest density cannot have, and under
// `when_cheaper` a sample of few distinct values. `members` are the sorted
// finite members, `distinct` their distinct values.
BoundedOutcome bounded_densities(Sample sample, double bandwidth, double min_prominence,
                                 std::span<const Member> members, std::span<const DistinctValue> distinct,
                                 BoundedModes use, ReportDensities& found, Reallocate reallocate) noexcept;

// The search itself, over the bounds of one density (the unweighted one
// above, the weighted and bounded one of weighted_report_bounds.hpp):
// the densities of `distinct` (the report's points, ascending, each with the
// position of its first member) that the bounds cannot show to change
// nothing of the report with this min_prominence; `highest` is the highest
// density of all, at distinct[summit], or NaN when not known (the search
// then takes its threshold from one density it computes, and leaves fewer
// values out around the highest). Declines when the bins that hold
// points do not follow one another; once the bounds' work passes the
// budget, computes every density instead (keeping those found so far).
// A Bounds gives:
//   BinType, a bin of sorted members [begin, end) with its first and last
//     value; has_moments, whether it has the bounds of the third order;
//   bandwidth(), member_count();
//   work_budget(): how many bins the bounds may expand in all (the sum of
//     the windows of upper's calls) before every density is computed
//     instead;
//   holds_values(bin): whether a bin holds a member of a point (the others,
//     of members that are no points, lie before or after all of those);
//   split(begin, end, width, with_moments, bins, moments): the bins of
//     members [begin, end) appended, as split_into_bins does;
//   upper(bins, moments, j, third_order) and then lower(...): bounds on the
//     computed density at every member of bins[j] (upper sets the window);
//   slope(bins, j, first, last) and ordered_by_slope(gap, g, rising): the
//     slope bounds over a hull and the test that they put the computed
//     densities of two points gap bandwidths apart in strict order;
//   density(d): the computed density at distinct[d], which the report takes.
template <class Bounds>
BoundedOutcome search_report_densities(const Bounds& bounds, std::span<const DistinctValue> distinct,
                                       double min_prominence, double highest, std::size_t summit,
                                       ReportDensities& found, Reallocate reallocate) noexcept;

}  // namespace valdor
