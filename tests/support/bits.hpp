#pragma once

// Doubles as the tests see them: as bits. One comparison (same_bits), one
// way to print a double (hex), one marker for an out-parameter that was not
// written. No GoogleTest dependency, so that the fuzz harnesses, the golden
// table's generator and the benchmark use it too; expect_bits.hpp adds the
// GoogleTest assertion.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace valdor::test {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double qnan = std::numeric_limits<double>::quiet_NaN();

constexpr double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }
constexpr std::uint64_t to_bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Results are compared as bits: -0.0 differs from +0.0, and a NaN equals any
// NaN whatever its sign or payload (which NaN an operation gives differs
// between architectures).
inline bool same_bits(double a, double b) {
    if (a != a || b != b) return a != a && b != b;
    return to_bits(a) == to_bits(b);
}

// A marker put in an out-parameter before a call: a NaN payload that no
// arithmetic on the tests' samples produces, so that a NaN written by the
// call is told from no write at all.
inline constexpr std::uint64_t unwritten_bits = 0x7ffadeadbeef0001ull;
constexpr double unwritten() { return from_bits(unwritten_bits); }
constexpr bool is_unwritten(double v) { return to_bits(v) == unwritten_bits; }

// A double in hexadecimal floating point, exact; a NaN with its bits.
inline std::string hex(double v) {
    char text[48];
    if (v != v) {
        std::snprintf(text, sizeof text, "nan(0x%016llx)", static_cast<unsigned long long>(to_bits(v)));
    } else {
        std::snprintf(text, sizeof text, "%a", v);
    }
    return text;
}

// The sample as a list of hexadecimal floats, to replay a failing case.
inline std::string describe(const double* values, int count) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ", ";
        text += hex(values[i]);
    }
    return text + "}";
}
inline std::string describe(const std::vector<double>& values) {
    return describe(values.data(), static_cast<int>(values.size()));
}

}  // namespace valdor::test
