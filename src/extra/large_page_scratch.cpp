#include "extra/large_page_scratch.hpp"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace valdor {
namespace {

// Large pages of 2 MiB, advised for blocks that hold several of them: the
// allocator gives such blocks mappings of their own, and the advice covers
// the whole large pages inside the block.
constexpr std::uintptr_t large_page = std::uintptr_t{1} << 21;
constexpr std::size_t smallest_advised_block = std::size_t{8} << 20;

}  // namespace

void* reallocate_in_large_pages(void* block, std::size_t bytes) noexcept {
    void* grown = std::realloc(block, bytes);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (grown != nullptr && bytes >= smallest_advised_block) {
        const auto start = reinterpret_cast<std::uintptr_t>(grown);
        const std::uintptr_t first = (start + large_page - 1) & ~(large_page - 1);
        const std::uintptr_t last = (start + bytes) & ~(large_page - 1);
        // Advice only: a refusal leaves small pages, and nothing else.
        if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
    return grown;
}

}  // namespace valdor
