// kernel_density_floor, which the listing for threads prunes by, is never
// above kernel_density: at every centre of samples where the two sums part
// (ascending and shuffled orders, values at and beyond the floor's reach,
// ties, signed zeros, subnormals, infinities, huge spreads) and over the
// proved bandwidths; and it is close enough to prune by on a smooth sample.
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sample.hpp"
#include "kernel/kernel_constants.hpp"
#include "kernel/kernel_density.hpp"
#include "support/expect_bits.hpp"
#include "support/samples.hpp"

namespace {

using namespace valdor::test;

struct FloorCase {
    std::string name;
    std::vector<double> values;
};

std::vector<FloorCase> floor_cases() {
    // Values at 8 bandwidths of 0 (for h = 1), just inside and just beyond.
    std::vector<double> at_reach{0.0, 8.0, -8.0, std::nextafter(8.0, 0.0), std::nextafter(8.0, 9.0), 7.9, -8.1};
    for (int k = 0; k < 40; ++k) at_reach.push_back(0.01 * k);
    std::vector<double> subnormals;
    for (const double x : normal_values(400, 91)) subnormals.push_back(std::round(x * 40.0) * 0x1p-1074);
    std::vector<double> zeros;
    for (int k = 0; k < 300; ++k) zeros.push_back(k % 3 == 0 ? -0.0 : (k % 3 == 1 ? 0.0 : 1e-3 * (k - 150)));
    std::vector<double> infinities = normal_values(300, 92);
    infinities[5] = inf;
    infinities[17] = -inf;
    return {
        {"normal", normal_values(600, 93)},
        {"mixture", mixture_values(600, 94)},
        {"heavy_tailed", heavy_values(600, 95)},
        {"duplicates", duplicate_values(600, 96)},
        {"evenly_spaced", evenly_spaced(500, -2.0, 0.01)},
        {"at_reach", at_reach},
        {"subnormals", subnormals},
        {"signed_zeros", zeros},
        {"infinities", infinities},
        {"huge", normal_values(400, 97, 1e300)},
        {"far_from_zero", normal_values(400, 98, 1e-3, 1e9)},
    };
}

TEST(KernelFloor, IsNeverAboveTheDensityInEitherOrder) {
    for (const FloorCase& c : floor_cases()) {
        const std::vector<double> ascending = sorted(c.values);
        const std::vector<double> mixed = shuffled(c.values, 99);
        for (const std::vector<double>* v : {&ascending, &mixed}) {
            const valdor::Sample sample(v->data(), v->size());
            const bool in_order = valdor::is_ascending(sample);
            for (const double h : {1.0, 0.05, 1e-3, 1e-7, 0x1p-500, 0x1p500}) {
                for (std::size_t centre = 0; centre < v->size(); ++centre) {
                    if (!std::isfinite((*v)[centre])) continue;
                    const double density = valdor::kernel_density(sample, h, centre, in_order);
                    const double floor = valdor::kernel_density_floor(sample, h, centre, in_order);
                    ASSERT_LE(floor, density)
                        << c.name << (v == &mixed ? ", shuffled" : "") << ", h " << hex(h) << ", centre " << centre;
                    ASSERT_GE(floor, 0.0);
                    // Both orders find the same terms to keep: the same floor.
                    if (in_order) {
                        EXPECT_SAME_BITS(floor, valdor::kernel_density_floor(sample, h, centre, false));
                    }
                }
            }
        }
    }
}

// Pruning needs the floor to fall short of the density by far less than
// the bounds' slack (parts in 10^12 and more) where the densities are high
// enough to matter: on the middle four fifths of a smooth sample the two
// agree to a part in 10^13.
TEST(KernelFloor, IsWithinRoundingOfTheDensityOnASmoothSample) {
    const std::vector<double> v = sorted(normal_values(50000, 101));
    const valdor::Sample sample(v.data(), v.size());
    for (const double h : {0.02, 0.1, 0.5}) {
        for (std::size_t centre = v.size() / 10; centre < v.size() - v.size() / 10; centre += 997) {
            const double density = valdor::kernel_density(sample, h, centre, true);
            const double floor = valdor::kernel_density_floor(sample, h, centre, true);
            EXPECT_LE(density - floor, 1e-13 * density) << "h " << h << ", centre " << centre;
        }
    }
}

}  // namespace
