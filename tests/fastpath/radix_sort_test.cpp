// The radix sort of the sorted copies against std::stable_sort by `<` on the
// values (equal values, -0.0 and +0.0 among them, keep their index order,
// which is the order the copies had from their comparison sort), on
// adversarial families at sizes on both sides of the radix threshold, with
// and without its scratch; and its key against `<` on every pair of special
// values.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/radix_sort.hpp"
#include "support/bits.hpp"
#include "support/generators.hpp"
#include "support/random.hpp"

namespace {

using namespace valdor::test;

struct Record {
    double value;
    std::uint32_t index;
};

constexpr double largest = std::numeric_limits<double>::max();
constexpr double smallest_normal = std::numeric_limits<double>::min();
constexpr double smallest_subnormal = std::numeric_limits<double>::denorm_min();

// Doubles where an order can go wrong: both zeros, the subnormals at both
// ends, the smallest normal, neighbours of one, the largest finite values
// and the infinities, each with either sign.
const std::vector<double>& special_values() {
    static const std::vector<double> values = [] {
        std::vector<double> v;
        for (const double magnitude :
             {0.0, smallest_subnormal, 2 * smallest_subnormal, from_bits(0x000fffffffffffffull), smallest_normal,
              from_bits(0x0010000000000001ull), std::nextafter(1.0, 0.0), 1.0, std::nextafter(1.0, 2.0), 2.0, 0x1p1000,
              std::nextafter(largest, 0.0), largest, inf}) {
            v.push_back(magnitude);
            v.push_back(-magnitude);
        }
        return v;
    }();
    return values;
}

// A value of a family, for one record.
using Draw = std::function<double(Random&, std::size_t i, std::size_t n)>;

struct Family {
    const char* name;
    Draw draw;
};

const Family families[] = {
    {"normal", [](Random& r, std::size_t, std::size_t) { return normal(r); }},
    {"zeros of both signs", [](Random& r, std::size_t, std::size_t) { return r.one_in(2) ? -0.0 : 0.0; }},
    {"zeros among a few values",
     [](Random& r, std::size_t, std::size_t) {
         const double choices[] = {-0.0, 0.0, -0.0, 0.0, 1.0, -1.0, smallest_subnormal, -smallest_subnormal};
         return r.pick(choices);
     }},
    {"special values", [](Random& r, std::size_t, std::size_t) { return special_value(r); }},
    {"special values, no NaN",
     [](Random& r, std::size_t, std::size_t) { return special_values()[r.below(special_values().size())]; }},
    {"subnormals of both signs",
     [](Random& r, std::size_t, std::size_t) {
         const double v = from_bits(r.below(0x0010000000000000ull));
         return r.one_in(2) ? -v : v;
     }},
    {"any magnitude", [](Random& r, std::size_t, std::size_t) { return any_magnitude(r); }},
    {"few distinct values", [](Random& r, std::size_t, std::size_t) { return static_cast<double>(r.between(-3, 3)); }},
    {"ascending", [](Random&, std::size_t i, std::size_t) { return static_cast<double>(i) - 50.0; }},
    {"descending", [](Random&, std::size_t i, std::size_t n) { return static_cast<double>(n - i) * 0.25 - 40.0; }},
    {"ascending with runs", [](Random&, std::size_t i, std::size_t) { return std::floor(static_cast<double>(i) / 7); }},
    {"all equal", [](Random&, std::size_t, std::size_t) { return 3.5; }},
    {"all equal but one", [](Random&, std::size_t i, std::size_t n) { return i == n / 2 ? -largest : -0.0; }},
    // Values alike in their upper bytes (only the lowest digits vary) or in
    // their lower ones (only the upper vary): the passes of constant digits
    // are skipped, at either end.
    {"last bits only", [](Random& r, std::size_t, std::size_t) { return from_bits(to_bits(1.0) + r.below(256)); }},
    {"exponents only",
     [](Random& r, std::size_t, std::size_t) {
         const double v = std::ldexp(1.0, r.between(-1074, 1023));
         return r.one_in(2) ? -v : v;
     }},
    {"huge spread",
     [](Random& r, std::size_t, std::size_t) {
         const double choices[] = {largest, -largest, 1e-300, -1e-300, 1.0, -1.0, smallest_subnormal, 0.0};
         return r.pick(choices) * (1.0 + r.unit() * 0x1p-20);
     }},
};

// Records of the family in index order, NaNs left out (the copies hold
// none).
std::vector<Record> records_of(const Family& family, std::size_t n, std::uint64_t seed) {
    Random random(seed);
    std::vector<Record> records;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = family.draw(random, i, n);
        if (v == v) records.push_back({v, static_cast<std::uint32_t>(i)});
    }
    return records;
}

// The order that the copies had: by `<` on the values, stable, so equal
// values (both zeros among them) in index order.
std::vector<Record> stable_by_value(std::vector<Record> records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.value < b.value; });
    return records;
}

// The first place where two orders differ, or an empty string.
std::string first_difference(const std::vector<Record>& expected, const std::vector<Record>& actual) {
    if (expected.size() != actual.size()) return "sizes differ";
    for (std::size_t k = 0; k < expected.size(); ++k) {
        if (to_bits(expected[k].value) != to_bits(actual[k].value) || expected[k].index != actual[k].index) {
            return "at " + std::to_string(k) + ": expected " + hex(expected[k].value) + " #" +
                   std::to_string(expected[k].index) + ", got " + hex(actual[k].value) + " #" +
                   std::to_string(actual[k].index);
        }
    }
    return "";
}

void* refuse(void*, std::size_t) { return nullptr; }

// std::realloc, counting the requests (the radix passes ask for one block).
int requests = 0;
void* counted(void* block, std::size_t bytes) {
    ++requests;
    return std::realloc(block, bytes);
}

// Sizes on both sides of the threshold, odd and even.
constexpr std::size_t threshold = valdor::radix_sort_threshold;
const std::size_t sizes[] = {0, 1, 2, 3, 100, threshold - 1, threshold, threshold + 1, threshold + 2, 10000, 70000};

TEST(RadixSort, GivesTheStableOrderByValueOnEveryFamily) {
    for (const Family& family : families) {
        for (const std::size_t n : sizes) {
            for (std::uint64_t seed = 1; seed <= (n < 5000 ? 4u : 1u); ++seed) {
                const std::vector<Record> records = records_of(family, n, 0x50f7'0000 + seed * 131 + n);
                const std::vector<Record> expected = stable_by_value(records);
                for (const bool with_scratch : {true, false}) {
                    std::vector<Record> sorted = records;
                    valdor::sort_by_value(std::span<Record>(sorted), with_scratch ? counted : refuse);
                    const std::string difference = first_difference(expected, sorted);
                    ASSERT_EQ("", difference) << family.name << ", " << n << " values, seed " << seed
                                              << (with_scratch ? "" : ", without scratch");
                }
            }
        }
    }
}

// The radix passes are what runs from the threshold on, unless the records
// are sorted already: they ask for their scratch.
TEST(RadixSort, TakesTheRadixPassesFromTheThresholdOn) {
    const Family& shuffled = families[0];
    const Family& ascending = families[8];
    struct Row {
        const Family& family;
        std::size_t n;
        int requests;
    };
    const Row rows[] = {{shuffled, threshold - 1, 0},
                        {shuffled, threshold, 1},
                        {shuffled, 3 * threshold, 1},
                        {ascending, 3 * threshold, 0}};
    for (const Row& row : rows) {
        std::vector<Record> records = records_of(row.family, row.n, 3);
        requests = 0;
        valdor::sort_by_value(std::span<Record>(records), counted);
        EXPECT_EQ(row.requests, requests) << row.family.name << ", " << row.n << " values";
    }
}

// Records that do not come in index order are still sorted by value and
// then index (by the comparison sort).
TEST(RadixSort, SortsRecordsOutOfIndexOrderByValueThenIndex) {
    for (const std::size_t n : {std::size_t{50}, threshold + 1000}) {
        std::vector<Record> records = records_of(families[2], n, 77 + n);
        Random random(5 + n);
        for (std::size_t k = records.size(); k > 1; --k) std::swap(records[k - 1], records[random.below(k)]);
        std::vector<Record> expected = records;
        std::sort(expected.begin(), expected.end(), [](const Record& a, const Record& b) {
            return a.value < b.value || (a.value == b.value && a.index < b.index);
        });
        valdor::sort_by_value(std::span<Record>(records));
        EXPECT_EQ("", first_difference(expected, records)) << n << " values";
    }
}

// The key orders as `<` does and is equal where `==` is, on every pair of
// special values and on random pairs of any magnitude.
TEST(RadixSort, KeyOrdersAsTheValuesCompare) {
    const auto check = [](double a, double b) {
        const std::uint64_t ka = valdor::value_order_key(a);
        const std::uint64_t kb = valdor::value_order_key(b);
        ASSERT_EQ(a < b, ka < kb) << hex(a) << " " << hex(b);
        ASSERT_EQ(a == b, ka == kb) << hex(a) << " " << hex(b);
    };
    for (const double a : special_values()) {
        for (const double b : special_values()) check(a, b);
    }
    Random random(99);
    for (int k = 0; k < 100000; ++k) {
        const double a = any_magnitude(random);
        const double b = random.one_in(4) ? -a : any_magnitude(random);
        check(a, b);
    }
}

}  // namespace
