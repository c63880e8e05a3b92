#pragma once

#include <cstddef>
#include <cstdint>

#include "base/sample.hpp"
#include "base/scratch_buffer.hpp"
#include "kernel/kernel_bound.hpp"

namespace valdor {

// When densest_index_by_bounds takes on a sample: `when_cheaper` lets it
// decline a sample on which its first bound pass would cost more than a
// small part of the direct search (a few hundred values, or values so
// spread that every bin holds one); `always` makes it search whenever it
// can, for the tests.
enum class BoundedSearch { when_cheaper, always };

// The index of the largest kernel density of a non-empty sample, by
// kernestim's rule (strict comparisons in index order: the first of equal
// densities wins and a NaN density never does), found by bounding every
// density from above and computing kernel_density, unchanged, only where a
// bound cannot rule a value out. `ascending` is is_ascending(sample).
//
// Returns false, and leaves `index` alone, when the direct search must run
// instead: a finite non-zero bandwidth that is not proved
// (is_proved_bandwidth, kernel_constants.hpp: [2^-500, 2^500]; negative
// ones included), scratch storage that cannot be had, or a sample that
// `when_cheaper` declines. (A NaN in the sample, a non-finite first value
// and a zero, NaN or infinite bandwidth give index 0 without any scratch.)
// The scratch is a sorted copy of the finite values with their indices
// (none for an ascending sample, whose values are read in place) and the
// bins of the bound, obtained from `reallocate` and freed before
// returning; a request it fails makes the search return false, but for the
// scratch of the copy's radix sort, without which the copy is sorted by
// comparison, to the same order, and the search goes on.
bool densest_index_by_bounds(Sample sample, double bandwidth, bool ascending, BoundedSearch use, std::size_t& index,
                             Reallocate reallocate = std::realloc) noexcept;

// What surviving_candidates found: index 0 is the index whatever the
// densities (a shortcut of step 1: a NaN in the sample, a non-finite first
// value, a zero, NaN or infinite bandwidth); every index must be computed
// (the search declines, cannot run, or its scratch cannot be had); or the
// list holds every index whose density may be the largest.
enum class Candidates { first_index, every_index, listed };

// The values that the levels of densest_index_by_bounds cannot rule out,
// for callers that compute their densities themselves (in parallel): the
// first index of each run of equal values in the bins the levels leave, in
// ascending order, in `indices` (cleared first; left empty unless the
// result is `listed`). kernestim's index is then the index, among those
// listed, of the largest kernel_density, the first of equals: the levels
// rule a bin out only when its bound is below a density computed, so the
// largest density and every density equal to it survive, and of a run of
// equal values (equal densities) the first index is listed. The final pass
// of densest_index_by_bounds computes some of these densities only; this
// list is the set it may have to compute. Same arguments as
// densest_index_by_bounds; a scratch request that fails gives every_index.
Candidates surviving_candidates(Sample sample, double bandwidth, bool ascending, BoundedSearch use,
                                ScratchBuffer<std::uint32_t>& indices, Reallocate reallocate = std::realloc) noexcept;

// A value that may have the largest density, and an upper bound on its
// density.
struct RankedCandidate {
    std::uint32_t index;
    double bound;
};

// surviving_candidates for callers that compute the densities in `sharers`
// threads and can stop once the largest density they have found exceeds
// every bound left: each listed index comes with the bound of its bin, and
// the list is by decreasing bound, equal bounds by ascending index. The
// levels prune by kernel_density_floor instead of kernel_density, and go
// less deep the more threads share the densities; so the list may differ
// from surviving_candidates', but it holds every index of the largest
// density (a bin is ruled out only when its bound is below a floor, which
// is at most a density, so at most the largest) with a bound at least its
// density. An ascending sample is read in place, without the sorted copy;
// bins ruled out far from every candidate are carried whole to the finer
// levels, and a floor is computed at every third level only. The results
// and the other arguments are surviving_candidates'.
Candidates ranked_candidates(Sample sample, double bandwidth, bool ascending, BoundedSearch use, int sharers,
                             ScratchBuffer<RankedCandidate>& candidates, Reallocate reallocate = std::realloc) noexcept;

// ranked_candidates in two steps, the first of which callers may run on
// ranges of the sample in parallel. first_level_bin_start: the first member
// at or after `at` that starts a bin of the first level of a sample of
// finite values in ascending order (read in place: member k is value k),
// found by walking that level's bins from the first member, each end by a
// galloping search, without the bins' statistics. first_level_of_range: the
// first level's bins of members [begin, end) of such a sample, into `bins`
// (cleared first); false when the storage cannot grow. Ranges that begin
// and end at such starts give, one after the other, the bins of the whole
// sample's first level, record for record.
std::size_t first_level_bin_start(Sample sample, double bandwidth, std::size_t at) noexcept;
bool first_level_of_range(Sample sample, double bandwidth, std::size_t begin, std::size_t end,
                          ScratchBuffer<Bin>& bins) noexcept;

// ranked_candidates from those bins, covering the whole sample in order (a
// sample of finite values in ascending order): the same
// levels, floors and list, from the given first level instead of its own.
// The bins become the search's scratch. Results as ranked_candidates'.
Candidates ranked_candidates_from_bins(Sample sample, double bandwidth, BoundedSearch use, int sharers,
                                       ScratchBuffer<Bin>& bins, ScratchBuffer<RankedCandidate>& candidates,
                                       Reallocate reallocate = std::realloc) noexcept;

}  // namespace valdor
