// kernestim in three parts, for callers that spread its densities over
// threads or processes: the candidates that the bounded search cannot rule
// out, the kernel densities at any slice of them, and kernestim's choice
// among them.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "base/sample.hpp"
#include "base/scratch_buffer.hpp"
#include "extra/large_page_scratch.hpp"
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
    std::size_t total = 0;
    switch (valdor::ranked_candidates(sample, bandwidth, valdor::is_ascending(sample),
                                      valdor::BoundedSearch::when_cheaper, sharers, listed,
                                      valdor::reallocate_in_large_pages)) {
        case valdor::Candidates::first_index: total = 1; break;
        case valdor::Candidates::every_index: total = sample.size(); break;
        case valdor::Candidates::listed: {
            const std::size_t written = listed.size() < room ? listed.size() : room;
            for (std::size_t k = 0; k < written; ++k) {
                indices[k] = static_cast<int>(listed[k].index);
                bounds[k] = listed[k].bound;
            }
            // At most count distinct indices, so the size is an int.
            return static_cast<int>(listed.size());
        }
    }
    // Index 0 alone, or every index: bounds that rule nothing out.
    valdor::write_every_index(total, indices, room);
    const std::size_t written = total < room ? total : room;
    for (std::size_t k = 0; k < written; ++k) bounds[k] = std::numeric_limits<double>::infinity();
    return static_cast<int>(total);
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
