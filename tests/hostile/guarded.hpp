#pragma once

// Samples placed against inaccessible pages, and calls run in a child
// process, so that a read outside the sample is a reported fault rather than
// the end of the test run.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "support/child_process.hpp"

namespace valdor::test {

enum class Side {
    before_guard,  // the sample ends where an inaccessible page begins
    after_guard,   // the sample begins where an inaccessible page ends
};

inline const char* side_name(Side side) {
    return side == Side::before_guard ? "before a guard page" : "after a guard page";
}

// The values in read-only pages between two inaccessible ones, flush against
// one of them. An empty sample points at a guard page itself.
class GuardedSample {
public:
    GuardedSample(const std::vector<double>& values, Side side) {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t bytes = values.size() * sizeof(double);
        const std::size_t data_pages = (bytes + page_ - 1) / page_;
        length_ = (data_pages + 2) * page_;
        void* mapped = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) return;
        base_ = static_cast<char*>(mapped);
        char* first_data = base_ + page_;
        char* start = side == Side::after_guard ? first_data : first_data + data_pages * page_ - bytes;
        if (bytes > 0) std::memcpy(start, values.data(), bytes);
        mprotect(base_, page_, PROT_NONE);
        mprotect(first_data + data_pages * page_, page_, PROT_NONE);
        if (data_pages > 0) mprotect(first_data, data_pages * page_, PROT_READ);
        data_ = reinterpret_cast<const double*>(start);
    }
    ~GuardedSample() {
        if (base_) munmap(base_, length_);
    }
    GuardedSample(const GuardedSample&) = delete;
    GuardedSample& operator=(const GuardedSample&) = delete;

    bool ok() const { return data_ != nullptr; }
    const double* data() const { return data_; }

private:
    std::size_t page_ = 0;
    std::size_t length_ = 0;
    char* base_ = nullptr;
    const double* data_ = nullptr;
};

}  // namespace valdor::test
