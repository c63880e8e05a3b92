#pragma once

#include <cstddef>

namespace valdor {

// std::realloc for the scratch of a search over a large sample, which then
// writes every byte it asked for: a block of some megabytes or more is
// advised, where the system takes such advice (Linux), to be backed by large
// pages, so that writing it takes a page fault every 2 MiB instead of every
// 4 KiB (a 10^7-value sorted copy, 160 MB, takes 40,000 faults in small
// pages, a tenth of a kernel search there). The advice changes no byte and
// no result; it is ignored where refused. What it returns is released with
// std::free, as std::realloc's is.
void* reallocate_in_large_pages(void* block, std::size_t bytes) noexcept;

}  // namespace valdor
