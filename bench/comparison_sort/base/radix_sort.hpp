#pragma once

// The benchmark's baseline: the sorts the library's sorted copies had before
// the radix sort, behind the radix sort's interface. bench/CMakeLists.txt
// puts this directory ahead of src/ on the include path of a second copy of
// the library, so that its sources reach this header instead of
// src/base/radix_sort.hpp. The kernel search sorted its members by value and
// then index; the window searches sorted their entries by value alone.
#include <algorithm>
#include <cstdlib>
#include <span>
#include <type_traits>

#include "base/scratch_buffer.hpp"

namespace valdor {

struct Member;

template <class Record>
void sort_by_value(std::span<Record> records, Reallocate = std::realloc) noexcept {
    if constexpr (std::is_same_v<Record, Member>) {
        std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
            return a.value < b.value || (a.value == b.value && a.index < b.index);
        });
    } else {
        std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.value < b.value; });
    }
}

}  // namespace valdor
