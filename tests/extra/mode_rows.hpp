#pragma once

// Rows of a report of every mode as the tests hold them: compared bit for
// bit, and written out in hexadecimal when they differ.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modes_reference.hpp"
#include "support/bits.hpp"

namespace valdor::test {

inline std::string describe(const std::vector<ModesRow>& rows) {
    std::string s;
    for (const ModesRow& r : rows) {
        s += "  [" + hex(r.location) + " " + hex(r.density) + " " + hex(r.prominence) + " " + hex(r.basin_low) + " " +
             hex(r.basin_high) + " " + hex(r.mass) + "]\n";
    }
    return s;
}

// Every column of every row the same to the bit; a failure shows both
// reports under the names given.
inline ::testing::AssertionResult SameRows(const std::vector<ModesRow>& expected, const std::vector<ModesRow>& actual,
                                           const char* expected_name = "expected", const char* actual_name = "actual") {
    bool equal = expected.size() == actual.size();
    for (std::size_t i = 0; equal && i < expected.size(); ++i) {
        const ModesRow& e = expected[i];
        const ModesRow& a = actual[i];
        equal = same_bits(e.location, a.location) && same_bits(e.density, a.density) &&
                same_bits(e.prominence, a.prominence) && same_bits(e.basin_low, a.basin_low) &&
                same_bits(e.basin_high, a.basin_high) && same_bits(e.mass, a.mass);
    }
    if (equal) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << expected_name << "\n"
                                         << describe(expected) << actual_name << "\n"
                                         << describe(actual);
}

}  // namespace valdor::test
