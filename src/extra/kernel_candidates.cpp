// kernestim in three parts, for callers that spread its densities over
// threads or processes: the candidates that the bounded search cannot rule
// out, the kernel densities at any slice of them (or at the ranked ones,
// taken in turn by threads that share a cursor), and kernestim's choice
// among them.
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "base/sample.hpp"
#include "base/scratch_buffer.hpp"
#include "extra/large_page_scratch.hpp"
#include "kernel/kernel_constants.hpp"
#include "kernel/kernel_density.hpp"
#include "kernel/kernel_search.hpp"
#include "valdor_extra.h"

namespace valdor {
namespace {

// Writes the first min(capacity, count) of 0, 1, ..., count - 1.
void write_every_index(std::size_t count, int* indices, std::size_t capacity) noexcept {
    const std::size_t written = count < capacity ? count : capacity;
    for (std::size_t i = 0; i < written; ++i) indices[i] = static_cast<int>(i);
}

std::size_t capacity_of(int capacity) noexcept { return capacity > 0 ? static_cast<std::size_t>(capacity) : 0; }

// Writes the first min(room, total) ranked candidates with their bounds and
// returns how many there are: those listed, or index 0 alone or every index
// with bounds that rule nothing out.
int write_ranked(Candidates outcome, const ScratchBuffer<RankedCandidate>& listed, std::size_t sample_size,
                 int* indices, double* bounds, std::size_t room) noexcept {
    std::size_t total = 0;
    switch (outcome) {
        case Candidates::first_index: total = 1; break;
        case Candidates::every_index: total = sample_size; break;
        case Candidates::listed: {
            const std::size_t written = listed.size() < room ? listed.size() : room;
            for (std::size_t k = 0; k < written; ++k) {
                indices[k] = static_cast<int>(listed[k].index);
                bounds[k] = listed[k].bound;
            }
            // At most count distinct indices, so the size is an int.
            return static_cast<int>(listed.size());
        }
    }
    write_every_index(total, indices, room);
    const std::size_t written = total < room ? total : room;
    for (std::size_t k = 0; k < written; ++k) bounds[k] = std::numeric_limits<double>::infinity();
    return static_cast<int>(total);
}

}  // namespace
}  // namespace valdor

extern "C" int valdor_kernel_candidates(const double* values, int count, double bandwidth, int* indices, int capacity) {
    const valdor::Sample sample = valdor::sample_of(values, count);
    if (sample.empty()) return 0;
    const std::size_t room = valdor::capacity_of(capacity);
    valdor::ScratchBuffer<std::uint32_t> listed;
    switch (valdor::surviving_candidates(sample, bandwidth, valdor::is_ascending(sample),
                                         valdor::BoundedSearch::when_cheaper, listed)) {
        case valdor::Candidates::first_index: valdor::write_every_index(1, indices, room); return 1;
        case valdor::Candidates::every_index: valdor::write_every_index(sample.size(), indices, room); return count;
        case valdor::Candidates::listed: break;
    }
    const std::size_t written = listed.size() < room ? listed.size() : room;
    for (std::size_t k = 0; k < written; ++k) indices[k] = static_cast<int>(listed[k]);
    // At most count distinct indices, so the size is an int.
    return static_cast<int>(listed.size());
}

extern "C" int valdor_kernel_candidates_ranked(const double* values, int count, double bandwidth, int sharers,
                                               int* indices, double* bounds, int capacity) {
    const valdor::Sample sample = valdor::sample_of(values, count);
    if (sample.empty()) return 0;
    const std::size_t room = valdor::capacity_of(capacity);
    valdor::ScratchBuffer<valdor::RankedCandidate> listed;
    const valdor::Candidates outcome =
        valdor::ranked_candidates(sample, bandwidth, valdor::is_ascending(sample), valdor::BoundedSearch::when_cheaper,
                                  sharers, listed, valdor::reallocate_in_large_pages);
    return valdor::write_ranked(outcome, listed, sample.size(), indices, bounds, room);
}

namespace valdor {
namespace {

// A bin as the caller holds it: VALDOR_KERNEL_BIN_DOUBLES doubles, its
// member range (exact: indices below 2^31) and its statistics.
void store(const Bin& bin, double* out) noexcept {
    const double record[] = {as_double(bin.begin), as_double(bin.end), bin.first,       bin.last,        bin.span,
                             bin.centre,           bin.residual,       bin.scatter_low, bin.scatter_high};
    static_assert(std::size(record) == VALDOR_KERNEL_BIN_DOUBLES);
    for (std::size_t k = 0; k < std::size(record); ++k) out[k] = record[k];
}

Bin load(const double* record) noexcept {
    Bin bin{};
    bin.begin = static_cast<std::size_t>(record[0]);
    bin.end = static_cast<std::size_t>(record[1]);
    bin.first = record[2];
    bin.last = record[3];
    bin.span = record[4];
    bin.centre = record[5];
    bin.residual = record[6];
    bin.scatter_low = record[7];
    bin.scatter_high = record[8];
    bin.alive = true;
    return bin;
}

// Whether values [begin - 1, end) are finite and in ascending order
// (compared without a branch per value, as is_ascending does).
bool finite_and_ascending(Sample sample, std::size_t begin, std::size_t end) noexcept {
    const std::size_t from = begin > 0 ? begin - 1 : 0;
    bool ordered = true;
    for (std::size_t i = from; i < end; ++i) {
        ordered &= sample[i] - sample[i] == 0.0;
        if (i > from) ordered &= sample[i - 1] <= sample[i];
    }
    return ordered;
}

// Whether the records are bins of the whole sample, one after another:
// member ranges that tile [0, count) and end values that are the sample's.
// (Their statistics cannot be checked without computing them again; the
// contract asks for records as valdor_kernel_first_bins wrote them.)
bool tile_the_sample(Sample sample, const double* records, std::size_t bin_count) noexcept {
    double next = 0.0;
    for (std::size_t b = 0; b < bin_count; ++b) {
        const double* record = records + b * VALDOR_KERNEL_BIN_DOUBLES;
        if (!(record[0] == next && record[1] > record[0] && record[1] <= as_double(sample.size()))) return false;
        if (record[1] != std::floor(record[1])) return false;
        const Bin bin = load(record);
        if (!(sample[bin.begin] == bin.first && sample[bin.end - 1] == bin.last)) return false;
        next = record[1];
    }
    return next == as_double(sample.size());
}

}  // namespace
}  // namespace valdor

extern "C" int valdor_kernel_first_bins(const double* values, int count, double bandwidth, int begin, int end,
                                        double* bins, int capacity) {
    const valdor::Sample sample = valdor::sample_of(values, count);
    if (begin < 0 || end < begin || end > count) return -1;
    if (!valdor::is_proved_bandwidth(bandwidth)) return -1;
    // The order and finiteness of the range itself first: the walk to its
    // bins' starts trusts them, and reads the values before the range that
    // the other ranges check.
    if (!valdor::finite_and_ascending(sample, static_cast<std::size_t>(begin), static_cast<std::size_t>(end))) {
        return -1;
    }
    const std::size_t from = valdor::first_level_bin_start(sample, bandwidth, static_cast<std::size_t>(begin));
    const std::size_t to = valdor::first_level_bin_start(sample, bandwidth, static_cast<std::size_t>(end));
    if (from >= to) return 0;
    if (!valdor::finite_and_ascending(sample, from, to)) return -1;
    valdor::ScratchBuffer<valdor::Bin> built;
    if (!valdor::first_level_of_range(sample, bandwidth, from, to, built)) return -1;
    const std::size_t written =
        built.size() < valdor::capacity_of(capacity) ? built.size() : valdor::capacity_of(capacity);
    for (std::size_t b = 0; b < written; ++b) valdor::store(built[b], bins + b * VALDOR_KERNEL_BIN_DOUBLES);
    // At most one bin a member, so the count is an int.
    return static_cast<int>(built.size());
}

extern "C" int valdor_kernel_candidates_from_bins(const double* values, int count, double bandwidth, int sharers,
                                                  const double* bins, int bin_count, int* indices, double* bounds,
                                                  int capacity) {
    const valdor::Sample sample = valdor::sample_of(values, count);
    if (sample.empty()) return 0;
    const std::size_t room = valdor::capacity_of(capacity);
    const std::size_t given = bin_count > 0 ? static_cast<std::size_t>(bin_count) : 0;
    valdor::ScratchBuffer<valdor::Bin> first(valdor::reallocate_in_large_pages);
    bool usable =
        valdor::is_proved_bandwidth(bandwidth) && valdor::tile_the_sample(sample, bins, given) && first.reserve(given);
    for (std::size_t b = 0; usable && b < given; ++b) first.push(valdor::load(bins + b * VALDOR_KERNEL_BIN_DOUBLES));
    if (!usable) return valdor_kernel_candidates_ranked(values, count, bandwidth, sharers, indices, bounds, capacity);
    valdor::ScratchBuffer<valdor::RankedCandidate> listed;
    const valdor::Candidates outcome =
        valdor::ranked_candidates_from_bins(sample, bandwidth, valdor::BoundedSearch::when_cheaper, sharers, first,
                                            listed, valdor::reallocate_in_large_pages);
    return valdor::write_ranked(outcome, listed, sample.size(), indices, bounds, room);
}

extern "C" void valdor_kernel_densities(const double* values, int count, double bandwidth, const int* indices, int k,
                                        double* densities) {
    const valdor::Sample sample = valdor::sample_of(values, count);
    const bool ascending = valdor::is_ascending(sample);
    for (int j = 0; j < k; ++j) {
        const int centre = indices[j];
        densities[j] = centre >= 0 && centre < count
                           ? valdor::kernel_density(sample, bandwidth, static_cast<std::size_t>(centre), ascending)
                           : std::numeric_limits<double>::quiet_NaN();
    }
}

namespace valdor {
namespace {

// The next position of the ranked list for this thread, or -1 when none is
// left: below the end, which only ever falls, and taken once (the cursor
// moves by a compare-and-swap, never past the end, so it cannot overflow).
int take_turn(std::atomic_ref<int> next, std::atomic_ref<int> end) noexcept {
    int position = next.load(std::memory_order_relaxed);
    for (;;) {
        if (position >= end.load(std::memory_order_relaxed)) return -1;
        if (next.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) return position;
    }
}

// Raises the shared best to `density` when it is larger; a NaN never is.
void offer(std::atomic_ref<double> best, double density) noexcept {
    double seen = best.load(std::memory_order_relaxed);
    while (density > seen && !best.compare_exchange_weak(seen, density, std::memory_order_relaxed)) {
    }
}

// Lowers the shared end to `position` when it is below.
void end_at(std::atomic_ref<int> end, int position) noexcept {
    int seen = end.load(std::memory_order_relaxed);
    while (position < seen && !end.compare_exchange_weak(seen, position, std::memory_order_relaxed)) {
    }
}

}  // namespace
}  // namespace valdor

// Each thread's call checks the order of the sample once for all the
// densities it takes (a pass over the sample, a fifth of a density's time on
// a sorted sample of 10^7 values), where one call per density would check it
// for each; and only once it has a density to compute, so that the last
// call of each thread, which finds the list done or ended, costs nothing. Why a skipped position cannot hold the largest density D: it is
// skipped when its bound is below `best`, which is a density computed, so at
// most D, and its bound is at least its own density. The positions after it
// have bounds no larger, and `best` never falls, so they are skipped too:
// the end falls to it. Every position below the end was taken and not
// skipped, so computed. A position is taken once, so each density is
// written by one thread; the caller reads them after every call has
// returned.
extern "C" int valdor_kernel_densities_in_turn(const double* values, int count, double bandwidth, const int* indices,
                                               const double* bounds, int k, int most, int* turns, double* best,
                                               double* densities) {
    if (most < 1 || k < 1) return 0;
    const valdor::Sample sample = valdor::sample_of(values, count);
    std::optional<bool> ascending;  // checked before the first density
    const std::atomic_ref<int> next(turns[0]);
    const std::atomic_ref<int> end(turns[1]);
    const std::atomic_ref<double> largest(*best);
    int computed = 0;
    while (computed < most) {
        const int position = valdor::take_turn(next, end);
        if (position < 0 || position >= k) break;
        if (bounds[position] < largest.load(std::memory_order_relaxed)) {
            valdor::end_at(end, position);
            break;
        }
        const int centre = indices[position];
        if (!ascending) ascending = valdor::is_ascending(sample);
        const double density =
            centre >= 0 && centre < count
                ? valdor::kernel_density(sample, bandwidth, static_cast<std::size_t>(centre), *ascending)
                : std::numeric_limits<double>::quiet_NaN();
        densities[position] = density;
        valdor::offer(largest, density);
        ++computed;
    }
    return computed;
}

// kernestim's rule, taken in ascending index order whatever the order given:
// the smallest index's density stands first and only a strictly larger one
// replaces the best so far. So a NaN density never wins, the first of equal
// densities (-0.0 and +0.0 are equal) stays, and a NaN density at the
// smallest index keeps that index. Taken in any order, the same choice is:
// that index if its density is NaN; otherwise the largest density, the
// smallest index of equals.
extern "C" int valdor_kernel_pick(const int* indices, const double* densities, int k) {
    if (k < 1) return -1;
    int first = 0;
    for (int j = 1; j < k; ++j) {
        if (indices[j] < indices[first]) first = j;
    }
    if (densities[first] != densities[first]) return indices[first];
    int best = first;
    for (int j = 0; j < k; ++j) {
        if (densities[j] > densities[best] || (densities[j] == densities[best] && indices[j] < indices[best])) {
            best = j;
        }
    }
    return indices[best];
}
