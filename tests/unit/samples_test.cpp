// The samples of tests/support/samples.hpp must be the same bits on every
// standard library and architecture (the aarch64 suite runs this too), and
// must have the distributions their names promise.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "support/bits.hpp"
#include "support/samples.hpp"

namespace {

using namespace valdor::test;

// FNV-1a over the bits of every value.
std::uint64_t fingerprint(const std::vector<double>& values) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const double v : values) {
        std::uint64_t bits = to_bits(v);
        for (int k = 0; k < 8; ++k, bits >>= 8) hash = (hash ^ (bits & 0xff)) * 0x100000001b3ull;
    }
    return hash;
}

TEST(NamedSamples, AreTheSameBitsEverywhere) {
    // Written on x86-64 with libstdc++; any other platform must agree.
    EXPECT_EQ(0x059b79987cee2632ull, fingerprint(normal_values(1000, 1)));
    EXPECT_EQ(0x9d92004bf6802583ull, fingerprint(mixture_values(1000, 2)));
    EXPECT_EQ(0x6c9e87f4f250c9c4ull, fingerprint(heavy_values(1000, 3)));
    EXPECT_EQ(0xc49860ae0edcd7e0ull, fingerprint(shuffled(evenly_spaced(1000, 0, 1), 4)));
}

TEST(NamedSamples, OwnLogarithmIsWithinTwoUnitsInTheLastPlace) {
    for (double x = 0x1p-1000; x < 0x1p1000; x *= 1.0137) {
        const double expected = std::log(x);
        const double unit = std::nextafter(std::fabs(expected), inf) - std::fabs(expected);
        EXPECT_LE(std::fabs(natural_log(x) - expected), 2.0 * unit + 0x1p-60) << hex(x);
    }
}

TEST(NamedSamples, NormalDrawsHaveUnitVarianceAndLightTails) {
    const std::vector<double> v = normal_values(100000, 5);
    double sum = 0.0;
    double squares = 0.0;
    int beyond_three = 0;
    for (const double x : v) {
        sum += x;
        squares += x * x;
        beyond_three += std::fabs(x) > 3.0;
    }
    const double n = static_cast<double>(v.size());
    EXPECT_NEAR(0.0, sum / n, 0.02);
    EXPECT_NEAR(1.0, squares / n, 0.02);
    // P(|Z| > 3) = 0.0027: 270 expected.
    EXPECT_NEAR(270, beyond_three, 60);
}

TEST(NamedSamples, CauchyDrawsHaveQuartilesAtPlusMinusOne) {
    const std::vector<double> v = sorted(heavy_values(100000, 6));
    EXPECT_NEAR(-1.0, v[25000], 0.03);
    EXPECT_NEAR(0.0, v[50000], 0.02);
    EXPECT_NEAR(1.0, v[75000], 0.03);
}

}  // namespace
