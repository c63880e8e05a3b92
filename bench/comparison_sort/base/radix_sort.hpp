#pragma once

// The benchmark's baseline: the sorts the library's sorted copies had before
// the radix sort, behind the radix sort's interface. bench/CMakeLists.txt
// puts this directory ahead of src/ on the include path of a second copy of
// the library, so that its sources reach this header instead of
// src/base/radix_sort.hpp. The kernel search sorted its copy by value and
// then index; the window searches sorted theirs by value alone (the tie
// break costs about 5 % of a sort of 10^7 normal values), and
// bench/CMakeLists.txt defines VALDOR_BASELINE_SORT_BY_VALUE_ALONE for the
// baseline's window copy.
#include <algorithm>
#include <cstdlib>
#include <span>

#include "base/scratch_buffer.hpp"

namespace valdor {

template <class Record>
void sort_by_value(std::span<Record> records, Reallocate = std::realloc) noexcept {
#ifdef VALDOR_BASELINE_SORT_BY_VALUE_ALONE
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.value < b.value; });
#else
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return a.value < b.value || (a.value == b.value && a.index < b.index);
    });
#endif
}

}  // namespace valdor
