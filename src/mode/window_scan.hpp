#pragma once

#include <cstddef>
#include <cstdint>

#include "mode/scan_width.hpp"
#include "mode/window.hpp"
#include "sample.hpp"

namespace valdor {

// Whether the wide scan pays for the question to the processor: the
// estimators scan the whole sample once per centre, count * count
// comparisons.
constexpr std::size_t wide_scan_min_count = 256;

// How the window estimators find the members of each window.
// - ascending: the sample is in ascending order and the half-width finite,
//   so that the members of every window are one run of indices and both ends
//   of the run only move forward from one centre to the next: two moving
//   indices find every window in O(1) amortised.
// - otherwise every window is a scan of the whole sample, `width` wide.
struct ScanPlan {
    bool ascending;
    ScanWidth width;
};

// The plan for one call: the O(n) order check (ended at the first value out
// of order), and the processor's question only for a long unordered scan.
ScanPlan plan_scan(Sample sample, double half_width) noexcept;

// The number of members of `window`. No rounding, so the comparisons may run
// in any order and any width.
std::int64_t count_members(Sample sample, Window window, ScanWidth width) noexcept;

// The sum of the members of `window`, from +0.0, in ascending index order.
double member_sum(Sample sample, Window window, ScanWidth width) noexcept;

// The sum of (v - centre) * (v - centre) over the members of `window`, from
// +0.0, in ascending index order.
double member_scatter(Sample sample, Window window, double centre, ScanWidth width) noexcept;

}  // namespace valdor
