#include "extra/modes/distinct_values.hpp"

#include <algorithm>

#include "base/arithmetic.hpp"

namespace valdor {

// Sorting by value, then by index, puts equal values (the two zeros among
// them, which compare equal) into one run whose first element has the
// smallest index: that element gives the run its bits.
bool distinct_finite_values(Sample sample, ScratchBuffer<DistinctValue>& distinct, std::size_t& finite_count,
                            Reallocate reallocate) noexcept {
    struct Element {
        double value;
        std::size_t index;
    };
    ScratchBuffer<Element> elements(reallocate);
    if (!elements.reserve(sample.size())) return false;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        if (is_finite(sample[i])) elements.push({sample[i], i});
    }
    finite_count = elements.size();
    if (!is_ascending(sample)) {
        std::sort(elements.data(), elements.data() + elements.size(), [](const Element& a, const Element& b) {
            return a.value < b.value || (a.value == b.value && a.index < b.index);
        });
    }
    distinct.clear();
    for (std::size_t at = 0; at < elements.size(); ++at) {
        if (at > 0 && elements[at].value == elements[at - 1].value) {
            ++distinct[distinct.size() - 1].multiplicity;
        } else if (!distinct.push({elements[at].value, elements[at].index, 1})) {
            return false;
        }
    }
    return true;
}

}  // namespace valdor
