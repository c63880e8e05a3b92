#pragma once

#include <cstdint>

namespace valdor {

// A sample value and its index in the caller's array: what a search copies
// out of the sample when it sorts the values but must still visit them, or
// break their ties, in the caller's order. An index fits 32 bits, since the
// count of a sample is an int.
struct IndexedValue {
    double value;
    std::uint32_t index;
};

}  // namespace valdor
