#pragma once

#include "base/sample.hpp"
#include "base/scratch_buffer.hpp"
#include "extra/modes/mode_report.hpp"
#include "extra/modes/modes.hpp"
#include "extra/weighted/support.hpp"
#include "extra/weighted/weights.hpp"

namespace valdor {

enum class WeightedModesOutcome {
    report,          // rows holds the modes, left to right (none when no value of positive weight is finite)
    not_a_number,    // inputs that make the densities NaN or meaningless (see valdor_extra.h): one row of NaN
    out_of_scratch,  // scratch storage could not be had; rows is incomplete
};

// How the densities are found: `every_point` computes each point's;
// `bounded_always` rules out, by bounds on the densities, the points that
// change nothing of the report and computes the rest
// (weighted_report_bounds.hpp), even on few points (for the tests);
// `fastest` hands a sample of unit weights without bounds to modes_of's
// bounded search, which gives the same report (see weighted_modes.cpp),
// and takes the bounded search on any other of enough points. All give
// the same report, bit for bit.
enum class WeightedModesPath { every_point, bounded_always, fastest };

// The report of every mode of the weighted, possibly bounded, kernel
// density (mode_report.hpp gives its rules): the points are the distinct
// finite values of positive weight and the finite bounds that no value
// equals, each density weighted_density's at the point, every basin's mass
// its weight over the weight of the finite values (valdor_extra.h states the
// order of every operation). With unit weights and no bounds this is
// modes_of's report, bit for bit.
WeightedModesOutcome weighted_modes_of(Sample sample, Weights weights, Support support, double bandwidth,
                                       double min_prominence, WeightedModesPath path, ScratchBuffer<ModeRow>& rows,
                                       Reallocate reallocate) noexcept;

}  // namespace valdor
