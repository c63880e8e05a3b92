#pragma once

#include <cstddef>
#include <span>

#include "base/scratch_buffer.hpp"
#include "extra/modes/distinct_values.hpp"

namespace valdor {

// One row of the report: a mode of the kernel density and its basin.
struct ModeRow {
    double location;
    double density;
    double prominence;
    double basin_low;
    double basin_high;
    double mass;
};

// The modes of the densities `density[p]` of the distinct values
// `distinct[present[p]]` (present ascending, at least one; no density NaN),
// by the report's rules below. `present` lists every distinct value or
// leaves out runs of values that change nothing of the report (see
// mode_search.cpp); basins and masses still count the values left out.
//
// - a peak is an i with density[i] > density[i - 1] (or i = 0) and
//   density[i] >= density[i + 1] (or i the last): the leftmost of a plateau;
// - on each side of a peak, its base is the lowest density between it and
//   the nearest value of strictly higher density, +0.0 when that side has
//   none (beyond the sample the density falls to zero); its saddle is the
//   higher base and its prominence fl(density - saddle);
// - a mode is a peak of the highest density, or one whose prominence is at
//   least fl(min_prominence * highest);
// - a mode on a plateau of the highest density is located at the value of
//   that plateau whose first index is smallest (the one kernestim picks);
//   any other mode at its peak;
// - between adjacent modes the boundary is the lowest density (the leftmost
//   of equals) and belongs to the basin on its right; the ends of the
//   sample close the first and the last basins; a basin's mass is
//   fl(m / finite_count), m the elements its values hold.
//
// Appends the rows, left to right. False when scratch cannot be had.
bool report_modes(std::span<const DistinctValue> distinct, std::span<const std::size_t> present,
                  std::span<const double> density, std::size_t finite_count, double min_prominence,
                  ScratchBuffer<ModeRow>& rows, Reallocate reallocate) noexcept;

}  // namespace valdor
