#include "extra/modes/distinct_values.hpp"

#include <algorithm>
#include <cstdint>

#include "base/arithmetic.hpp"

namespace valdor {

bool sorted_finite_members(Sample sample, ScratchBuffer<Member>& members) noexcept {
    if (!members.reserve(sample.size())) return false;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        if (is_finite(sample[i])) members.push({sample[i], static_cast<std::uint32_t>(i)});
    }
    // An ascending sample is its own sorted copy, equal values in index order.
    if (!is_ascending(sample)) sort_members(members.span());
    return true;
}

void sort_members(std::span<Member> members) noexcept {
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        return a.value < b.value || (a.value == b.value && a.index < b.index);
    });
}

// The first member of a run of equal values has the smallest index: it
// gives the run its bits.
bool distinct_values_of(std::span<const Member> members, ScratchBuffer<DistinctValue>& distinct) noexcept {
    for (std::size_t at = 0; at < members.size(); ++at) {
        if (at > 0 && members[at].value == members[at - 1].value) {
            ++distinct[distinct.size() - 1].multiplicity;
        } else if (!distinct.push({members[at].value, members[at].index, at, 1})) {
            return false;
        }
    }
    return true;
}

}  // namespace valdor
