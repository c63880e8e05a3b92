#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/indexed_value.hpp"
#include "base/scratch_buffer.hpp"

namespace valdor {

// Bins whose members are all more than this many bandwidths from a
// target's members are not expanded in its bound: their members are counted
// into a tail term.
inline constexpr double bound_reach = 12.0;

// An upper bound on exp(-(bound_reach - 1)^2 / 2) = e^-60.5 = 5.3110922e-27,
// the kernel of every member beyond a window's reach.
inline constexpr double tail_kernel = 5.3111e-27;
static_assert(bound_reach == 12.0, "tail_kernel takes a reach of 12");

// A finite sample value and its index in the caller's array. The search
// keeps them sorted by value, equal values by index.
using Member = IndexedValue;

// A run of consecutive sorted members whose offsets o = (value - first) / h
// (computed as written, in doubles) are at most the run's width. Offsets do
// not decrease along the run, so they lie in [0, span]. centre is their
// computed mean; residual and the two scatters bound, in exact arithmetic on
// those computed offsets, |sum (o - centre)| and sum (o - centre)^2.
// Equal values have equal offsets, so a run of equal values is never split
// between bins.
struct Bin {
    std::size_t begin;  // members [begin, end)
    std::size_t end;
    double first;  // the value of member `begin`
    double last;   // the value of member `end - 1`
    double span;   // the offset of member `end - 1`
    double centre;
    double residual;
    double scatter_low;
    double scatter_high;
    // Filled by the search: an upper bound on the density at every member,
    // and the bins [window_begin, window_end) that bound_sum took as near.
    double density_bound;
    std::size_t window_begin;
    std::size_t window_end;
    // Scratch of bound_sum: the bound on this bin's terms for the target it
    // bounded last (TermOrder::any).
    double terms_bound;
    bool alive;
};

// A bin's higher moments, in exact arithmetic on its members' computed
// offsets: skew is sum (o - centre)^3 within skew_error, and the fourth
// powers sum to between fourth_low and fourth_high. Kept apart from the
// bins, for the searches that take them.
struct BinMoments {
    double skew;
    double skew_error;
    double fourth_low;
    double fourth_high;
};

// The finite values of an ascending sample whose first value is finite,
// read in place as its members: they are its first values, and member k is
// values[k] with index k, as a sorted copy would hold them. Searches over
// such a sample take them instead of copying them.
struct AscendingMembers {
    std::span<const double> values;
    std::size_t size() const noexcept { return values.size(); }
    Member operator[](std::size_t k) const noexcept { return {values[k], static_cast<std::uint32_t>(k)}; }
};

// Appends to `bins` the runs of members[begin, end) of width at most
// `width` (in bandwidths), each marked `alive`; the second form appends
// each bin's moments to `moments` too. False when the storage cannot grow;
// the bins appended so far are then incomplete.
bool split_into_bins(std::span<const Member> members, std::size_t begin, std::size_t end, double bandwidth,
                     double width, bool alive, ScratchBuffer<Bin>& bins) noexcept;
bool split_into_bins(std::span<const Member> members, std::size_t begin, std::size_t end, double bandwidth,
                     double width, bool alive, ScratchBuffer<Bin>& bins, ScratchBuffer<BinMoments>& moments) noexcept;
bool split_into_bins(AscendingMembers members, std::size_t begin, std::size_t end, double bandwidth, double width,
                     bool alive, ScratchBuffer<Bin>& bins) noexcept;
bool split_into_bins(AscendingMembers members, std::size_t begin, std::size_t end, double bandwidth, double width,
                     bool alive, ScratchBuffer<Bin>& bins, ScratchBuffer<BinMoments>& moments) noexcept;

// A factor g with K(t) <= g K(tau) for every |t - tau| <= r, given x =
// fl(r |tau|) >= 0, K(t) = exp(-t^2 / 2), with room for the roundings of the
// products it enters (a fifth); +inf for x > 3. See kernel_bound.cpp.
double growth_over_reach(double x) noexcept;

// How far bound_sum expands each bin's terms about the target: to the
// second order, with a remainder of the third (cheaper, and as good where
// the density's curvature is what rules bins out), or to the third order,
// with a remainder of the fourth (which takes the bins' moments, and tells
// apart bins whose densities differ by a few parts in 10^8, as on a
// near-regular sample).
enum class Expansion { second_order, fourth_order };

// The order in which kernel_density adds the terms of a sum: `ascending`
// when the sample is in ascending order (is_ascending), so that the terms of
// smaller values are added first; `any` otherwise. The rounding of the sum
// is bounded more tightly in the first case (the partial sums before the
// terms of a bin are known to be small).
enum class TermOrder { ascending, any };

// An upper bound on the kernel sum S (the sum that kernel_density forms, in
// index order, before its factor 1 / (h n)) at every member of
// bins[target]. The bins are sorted, hold every finite member within
// bound_reach bandwidths of the target's members (others may be missing), and
// `finite_count` finite members exist in all; the sample has `sample_count`
// values, in the order `order` says. The bandwidth is a proved one
// (is_proved_bandwidth, kernel_constants.hpp). Sets the target's window.
// The first form expands to the second order, the second to the third, with
// `moments` those of `bins`, one for one.
double bound_sum(std::span<Bin> bins, std::size_t target, double bandwidth, std::size_t finite_count,
                 std::size_t sample_count, TermOrder order) noexcept;
double bound_sum(std::span<Bin> bins, std::span<const BinMoments> moments, std::size_t target, double bandwidth,
                 std::size_t finite_count, std::size_t sample_count, TermOrder order) noexcept;

}  // namespace valdor
