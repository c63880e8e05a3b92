#pragma once

#include <optional>

#include "base/sample.hpp"
#include "window/largest_windows.hpp"
#include "window/window_scan.hpp"

namespace valdor {

// The two window estimators once the half-width is known: the estimate, or
// nothing when no window has a member. `plan` comes from plan_scan; any other
// plan must be valid for the sample (ascending only for an ascending sample
// and a finite half-width, avx2 only where the processor has it; by_copy
// suits any sample), and every valid plan gives the same result to the last
// bit.
std::optional<double> window_mean_mode(Sample sample, double half_width, ScanPlan plan) noexcept;
std::optional<double> weighted_window_mode(Sample sample, double half_width, ScanPlan plan) noexcept;

// The by_copy path with its choices made by the caller (tests, benchmarks):
// how the members of a window are visited, and how the scratch is obtained.
// Without scratch they take the whole-sample scans, with the same result.
std::optional<double> window_mean_by_copy(Sample sample, double half_width, InstructionSet isa, MemberOrder order,
                                          Reallocate reallocate) noexcept;
std::optional<double> weighted_window_by_copy(Sample sample, double half_width, InstructionSet isa, MemberOrder order,
                                              Reallocate reallocate) noexcept;

}  // namespace valdor
