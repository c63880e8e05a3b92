// The library against the golden table (golden_table.hpp), bit for bit, on
// every architecture: quantile, and histestim and distestim with a width
// given, need neither exp nor pow, so a fused multiply-add or any other
// change of the order of operations shows here.

#include <bit>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "golden/golden_table.hpp"
#include "support/agreement.hpp"

namespace {

using valdor::test::Entry;
using valdor::test::from_bits;
using valdor::test::hex;

std::string expected_and_actual(double expected, double actual) {
    return "expected " + hex(expected) + ", library " + hex(actual);
}

TEST(Golden, LibraryGivesTheTableBitForBit) {
    std::ifstream in(VALDOR_GOLDEN_TABLE);
    ASSERT_TRUE(in) << "cannot read " << VALDOR_GOLDEN_TABLE;
    const valdor::test::golden::Table table = valdor::test::golden::read_table(in);
    // Bad lines fail the test but do not stop it, so the records that could be read are still
    // compared.
    for (const std::string& error : table.errors) ADD_FAILURE() << VALDOR_GOLDEN_TABLE << ": " << error;
    // Without this, a table with no records would pass with zero mismatches.
    ASSERT_FALSE(table.records.empty());

    std::map<std::string, int> compared;
    int mismatches = 0;
    for (const auto& record : table.records) {
        // at() finds the sample, since read_table keeps a record only if its sample stands on an
        // earlier line.
        const std::vector<double>& values = table.samples.at(record.sample);
        const int count = static_cast<int>(values.size());
        // The last case needs no test of its own: read_table turns any other entry name into an
        // error, not a record.
        const Entry entry = record.entry == "quantile"    ? Entry::quantile
                            : record.entry == "histestim" ? Entry::histestim
                                                          : Entry::distestim;
        // The parameter is rebuilt from its bits, so the library gets the exact double in the
        // table, with no decimal rounding.
        const auto actual = valdor::test::call(valdor::test::library_entries, entry, values.data(), count,
                                               {from_bits(record.parameter), 0, 0});
        std::string problem;
        if (entry == Entry::quantile) {
            if (!valdor::test::same_bits(from_bits(record.result), actual.value))
                problem = expected_and_actual(from_bits(record.result), actual.value);
        } else {
            if (!valdor::test::same_bits(from_bits(record.result), actual.bandwidth))
                problem = "bandwidth " + expected_and_actual(from_bits(record.result), actual.bandwidth);
            // Equality here means disagreement: true and true is a mode in the table that the
            // library left unwritten, false and false a mode it wrote where the table has
            // "unwritten". Bits are compared only when both have a mode.
            if (record.mode_written == valdor::test::is_unwritten(actual.mode))
                problem += std::string(problem.empty() ? "" : "; ") + "mode " +
                           (record.mode_written ? "not written" : "written: " + hex(actual.mode));
            else if (record.mode_written && !valdor::test::same_bits(from_bits(record.mode), actual.mode))
                problem += std::string(problem.empty() ? "" : "; ") + "mode " +
                           expected_and_actual(from_bits(record.mode), actual.mode);
        }
        ++compared[record.entry];
        // The counter moves only for a record with a problem, and goes on past the printing limit:
        // 25 bad records give 20 messages and a final count of 25.
        if (!problem.empty() && ++mismatches <= 20) {
            ADD_FAILURE() << "line " << record.line << ": " << record.entry << " on " << record.sample << " with "
                          << hex(from_bits(record.parameter)) << ": " << problem;
        }
    }
    EXPECT_EQ(0, mismatches) << "records that differ from the table";
    // An entry without records in the table has no line here.
    for (const auto& [entry, n] : compared) std::printf("%s: %d golden results compared\n", entry.c_str(), n);
}

}  // namespace
