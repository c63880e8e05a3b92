#pragma once

#include <cstddef>
#include <span>

#include "base/scratch_buffer.hpp"
#include "kernel/kernel_bound.hpp"

namespace valdor {

// The indices of images start here, above every rank.
inline constexpr std::size_t image_index_base = std::size_t{1} << 63;

// A term of the weighted (and reflected) kernel sum, as the bounded search
// sorts them: a finite position (a value of positive weight, or a finite
// mirror image of one), its weight, and an index that says whether it is a
// place where the density is a candidate for the mode (a value, or a bound
// itself, which enters with weight 0). Candidates carry as `index` their
// rank in the order in which equal densities are settled (index, then lower
// bound, then upper bound); images carry indices from image_index_base up,
// one each. Sorted by value, equal values by index.
struct WeightedMember {
    double value;
    double weight;
    std::size_t index;
    bool candidate() const noexcept { return index < image_index_base; }
};

// A run of consecutive sorted members whose offsets o = fl(fl(v - first) /
// h) are at most the run's width, as in the unweighted search, with the
// weighted statistics of those computed offsets: weight (the weights' sum,
// compensated), within weight_doubt of the exact sum, and weight_high >=
// the exact sum; centre, their computed
// weighted mean; residual >= |sum w (o - centre)| and scatter_low <=
// sum w (o - centre)^2 <= scatter_high, in exact arithmetic.
struct WeightedBin {
    std::size_t begin;
    std::size_t end;
    double first;
    double last;
    double span;
    double weight;
    double weight_doubt;  // >= |exact sum - weight|
    double weight_high;
    double centre;
    double residual;
    double scatter_low;
    double scatter_high;
    bool candidates;  // holds a candidate
    bool alive;       // holds a candidate not yet ruled out
    double density_bound;
    std::size_t window_begin;
    std::size_t window_end;
    // Scratch of the bound: the bound on this bin's terms for the target it
    // bounded last.
    double terms_bound;

    // <= the exact sum: weight_high's mirror (the lower and slope bounds).
    double weight_low() const noexcept { return weight - 2.0 * weight_doubt; }
};

// Appends the runs of members[begin, end) of width `width` bandwidths;
// `alive` marks those with a candidate. False when the storage cannot grow.
// The second form appends each bin's weighted higher moments to `moments`
// too: skew within skew_error of sum w (o - centre)^3, and fourth_low <=
// sum w (o - centre)^4 <= fourth_high, in exact arithmetic.
bool split_weighted_bins(std::span<const WeightedMember> members, std::size_t begin, std::size_t end, double bandwidth,
                         double width, bool alive, ScratchBuffer<WeightedBin>& bins) noexcept;
bool split_weighted_bins(std::span<const WeightedMember> members, std::size_t begin, std::size_t end, double bandwidth,
                         double width, bool alive, ScratchBuffer<WeightedBin>& bins,
                         ScratchBuffer<BinMoments>& moments) noexcept;

// What the bound needs of the whole sum: the number of terms the density
// forms at most (values and images), the largest weight, and an upper bound
// on the exact sum of the weights of every term (for the tail).
struct WeightedTerms {
    double count;
    double largest_weight;
    double weight_high;
};

// An upper bound on the weighted kernel sum S (before the factor
// 1 / (h W)) at every member of bins[target]: the bins are sorted and hold
// every member within bound_reach bandwidths of the target's; h is in
// [2^-500, 2^500]. Sets the target's window. The result is >= +0.0 or +inf.
// The first form expands to the second order, the second to the third, with
// `moments` those of `bins`, one for one. `order` is TermOrder::ascending
// only when the values are in ascending order and no bound is finite (the
// images' terms come after every value's); TermOrder::any otherwise.
double weighted_bound_sum(std::span<WeightedBin> bins, std::size_t target, double bandwidth, const WeightedTerms& terms,
                          TermOrder order) noexcept;
double weighted_bound_sum(std::span<WeightedBin> bins, std::span<const BinMoments> moments, std::size_t target,
                          double bandwidth, const WeightedTerms& terms, TermOrder order) noexcept;

}  // namespace valdor
