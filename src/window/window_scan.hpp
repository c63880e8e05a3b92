#pragma once

#include <cstddef>
#include <cstdint>

#include "base/instruction_set.hpp"
#include "base/sample.hpp"
#include "window/window.hpp"

namespace valdor {

// From how many values the AVX2 scan pays for the question to the
// processor: the estimators scan the whole sample once per centre, count *
// count comparisons.
constexpr std::size_t avx2_scan_min_count = 256;

// How the window estimators find the members of each window.
// - ascending: the sample is in ascending order and the half-width finite,
//   so that the members of every window are one run of indices and both ends
//   of the run only move forward from one centre to the next: two moving
//   indices find every window in O(1) amortised.
// - by_copy: the sample is in any other order and long enough to pay for a
//   sorted copy (largest_windows.hpp), which gives every count in
//   O(n log n); only the windows of the largest count are then summed, by
//   whole-sample scans compiled for `isa` or from the copy.
// - otherwise every window is a scan of the whole sample, compiled for `isa`.
// Every plan is written with its fields named:
// {.ascending = false, .isa = InstructionSet::avx2, .by_copy = true}.
struct ScanPlan {
    bool ascending;
    InstructionSet isa;
    bool by_copy;
};

// From this count on, a sample out of order is counted through a sorted
// copy: below it the whole-sample scans cost about as little as the sort.
constexpr std::size_t sorted_copy_min_count = 64;

// The sum of term(v) over the values v of sample[first, last), from +0.0, in
// ascending index order (+0.0 for an empty run).
template <typename Term>
double run_sum(Sample sample, std::size_t first, std::size_t last, Term term) noexcept {
    double total = 0.0;
    for (std::size_t j = first; j < last; ++j) total = total + term(sample[j]);
    return total;
}

// The number of positions in the run [first, last); a negative half-width
// can leave the upper end of a window behind the lower one, and the run is
// then empty.
inline std::int64_t run_length(std::size_t first, std::size_t last) noexcept {
    return last > first ? static_cast<std::int64_t>(last - first) : 0;
}

// A window over an ascending sequence (the sample on the sorted path, the
// sorted copy of largest_windows.hpp): the position of its centre and the
// run [first, last) of its members, positions in that same sequence.
struct SortedWindow {
    std::size_t centre;
    std::size_t first;
    std::size_t last;

    std::int64_t members() const noexcept { return run_length(first, last); }
};

// The windows of an ascending sample with a finite half-width, visited in
// ascending centre order: the members of each are the run [first, last) of
// the values >= lower and <= upper, and both ends only move forward, since
// centre - half_width and centre + half_width do not decrease as the centre
// grows. All the windows of a call cost O(n) steps together.
class SortedRuns {
public:
    explicit SortedRuns(Sample sample) noexcept : sample_(sample) {}

    // Moves both ends to the run of `window`, the window of a centre not
    // below the previous one.
    void advance(Window window) noexcept {
        const std::size_t n = sample_.size();
        while (first_ < n && !(sample_[first_] >= window.lower)) ++first_;
        while (last_ < n && sample_[last_] <= window.upper) ++last_;
    }

    std::size_t first() const noexcept { return first_; }
    std::size_t last() const noexcept { return last_; }
    std::int64_t members() const noexcept { return run_length(first_, last_); }

    // The current run as the window of the centre at index `centre`.
    SortedWindow window(std::size_t centre) const noexcept { return {centre, first_, last_}; }

    // The sum of term(v) over the values v of the run (run_sum).
    template <typename Term>
    double sum(Term term) const noexcept {
        return run_sum(sample_, first_, last_, term);
    }

private:
    Sample sample_;
    std::size_t first_ = 0;
    std::size_t last_ = 0;
};

// The plan for one call: the O(n) order check (ended at the first value out
// of order), and the processor's question only for a long unordered scan.
ScanPlan plan_scan(Sample sample, double half_width) noexcept;

// The number of members of `window`. No rounding, so the comparisons may run
// in any order, several at a time.
std::int64_t count_members(Sample sample, Window window, InstructionSet isa) noexcept;

// The sum of the members of `window`, from +0.0, in ascending index order.
double member_sum(Sample sample, Window window, InstructionSet isa) noexcept;

// The sum of squared_distance(v, centre) over the members v of `window`,
// from +0.0, in ascending index order.
double member_scatter(Sample sample, Window window, double centre, InstructionSet isa) noexcept;

}  // namespace valdor
