#pragma once

#include "base/sample.hpp"
#include "base/scratch_buffer.hpp"
#include "extra/modes/mode_report.hpp"

namespace valdor {

// How the densities of the report are found: `every_value` computes the
// density of each distinct value; `bounded` rules out, by bounds on the
// densities, the ranges of values that can hold no mode, no base and no
// boundary, and computes the rest. Both give the same report, bit for bit.
enum class ModesPath { every_value, bounded };

enum class ModesOutcome {
    report,           // rows holds the modes, left to right (none when no value is finite)
    not_a_number,     // a NaN value or a bandwidth that is not a positive finite number
    out_of_scratch,   // scratch storage could not be had; rows is incomplete
};

// The report of every mode of the kernel density of the sample with the
// given bandwidth (see mode_report.hpp for its rules), each density exactly
// kernel_density's at the first element holding its value.
ModesOutcome modes_of(Sample sample, double bandwidth, double min_prominence, ModesPath path,
                      ScratchBuffer<ModeRow>& rows, Reallocate reallocate) noexcept;

}  // namespace valdor
