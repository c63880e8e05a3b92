#pragma once

// Scratch that cannot be had: a realloc that fails from a chosen request on,
// and the loop that fails a call's requests from the first on, then from the
// second, and so on, until the call gets all it asks for.

#include <cstddef>
#include <cstdlib>

#include <gtest/gtest.h>

namespace valdor::test {

// The realloc's requests so far, and the first one it fails (1: every one).
inline int scratch_requests = 0;
inline int scratch_failing_from = 0;

inline void* realloc_failing_from(void* block, std::size_t bytes) {
    return ++scratch_requests >= scratch_failing_from ? nullptr : std::realloc(block, bytes);
}

// Calls `attempt(realloc_failing_from)` failing from the first request on,
// then from the second, and so on, until it returns `done`; each attempt
// before must return `out_of_scratch` (anything else is a failure, and ends
// the loop). Returns the request the successful attempt would have failed at,
// one more than the requests it made; 0 after a failure.
template <class Outcome, class Attempt>
int attempts_until_scratch_suffices(Attempt attempt, Outcome done, Outcome out_of_scratch) {
    for (scratch_failing_from = 1;; ++scratch_failing_from) {
        scratch_requests = 0;
        const Outcome outcome = attempt(realloc_failing_from);
        if (outcome == done) return scratch_failing_from;
        EXPECT_EQ(outcome, out_of_scratch) << "failing at request " << scratch_failing_from;
        if (outcome != out_of_scratch) return 0;
    }
}

}  // namespace valdor::test
