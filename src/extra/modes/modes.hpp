#pragma once

#include "base/sample.hpp"
#include "base/scratch_buffer.hpp"
#include "extra/modes/mode_report.hpp"
#include "extra/modes/mode_search.hpp"

namespace valdor {

// How the densities of the report are found: `every_value` computes the
// density of each distinct value; the others rule out, by bounds on the
// densities, the runs of values that change nothing of the report, and
// compute the rest (`bounded_always` even on few values, for the tests).
// All give the same report, bit for bit.
enum class ModesPath { every_value, bounded, bounded_always };

enum class ModesOutcome {
    report,          // rows holds the modes, left to right (none when no value is finite)
    not_a_number,    // a NaN value or a bandwidth that is not a positive finite number
    out_of_scratch,  // scratch storage could not be had; rows is incomplete
};

// The report of every mode of the kernel density of the sample with the
// given bandwidth (see mode_report.hpp for its rules), each density exactly
// kernel_density's at the first element holding its value.
ModesOutcome modes_of(Sample sample, double bandwidth, double min_prominence, ModesPath path,
                      ScratchBuffer<ModeRow>& rows, Reallocate reallocate) noexcept;

}  // namespace valdor
