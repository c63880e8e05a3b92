/*
 * A macro hands two doubles and their source text to a predicate that compares bits and words the
 * failure.
 */
#pragma once

// EXPECT_SAME_BITS(expected, actual): the GoogleTest assertion of same_bits,
// which prints both sides exactly.

#include <gtest/gtest.h>

#include "support/bits.hpp"

namespace valdor::test {

inline ::testing::AssertionResult SameBits(const char* expected_expr, const char* actual_expr, double expected,
                                           double actual) {
    // Neighbouring doubles around 0.1 both print as 0.1 in default decimal, so a failure shows hex
    // too.
    if (same_bits(expected, actual)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual_expr << " is " << hex(actual) << " (" << actual << "), expected "
                                         << expected_expr << " = " << hex(expected) << " (" << expected << ")";
}

}  // namespace valdor::test

// Nonfatal: the test runs on after a mismatch.
#define EXPECT_SAME_BITS(expected, actual) EXPECT_PRED_FORMAT2(::valdor::test::SameBits, expected, actual)
