#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace valdor::test {

// Results are compared as bits: -0.0 differs from +0.0, and NaN equals NaN
// whatever its payload or sign.
inline bool same_bits(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

inline std::string hex(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

inline ::testing::AssertionResult SameBits(const char* expected_expr, const char* actual_expr,
                                           double expected, double actual) {
    if (same_bits(expected, actual)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actual_expr << " is " << hex(actual) << " (" << actual << "), expected "
           << expected_expr << " = " << hex(expected) << " (" << expected << ")";
}

#define EXPECT_SAME_BITS(expected, actual) EXPECT_PRED_FORMAT2(::valdor::test::SameBits, expected, actual)

// A value that no entry can produce by arithmetic, to tell "not written".
inline double sentinel() { return std::bit_cast<double>(std::uint64_t{0x7ffa'dead'beef'0001}); }
inline bool is_sentinel(double v) {
    return std::bit_cast<std::uint64_t>(v) == std::bit_cast<std::uint64_t>(sentinel());
}

inline std::vector<double> iota_sample(int first, int last) {
    std::vector<double> values;
    for (int v = first; v <= last; ++v) values.push_back(v);
    return values;
}

}  // namespace valdor::test
