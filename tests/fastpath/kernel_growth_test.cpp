// growth_over_reach, which lets the bounds charge a wide bin far from the
// target by the kernel's local third derivative: K(t) <= g K(tau) for every
// t within r of tau, with the fifth of room its proof keeps for roundings,
// over the distances and reaches the bins of a search form (|tau| up to
// the window's 13 bandwidths and beyond, r up to a bin's width plus the
// target's), at the extreme t = |tau| - r, where the kernel is largest.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "kernel/kernel_bound.hpp"

namespace {

TEST(KernelGrowthOverReach, BoundsTheKernelOverTheReachWithRoomForRounding) {
    for (double tau = 0.0; tau <= 40.0; tau += 0.03125) {
        for (double r = 0.0; r <= 1.0; r += 1.0 / 64.0) {
            const double x = r * tau;
            const double g = valdor::growth_over_reach(x);
            if (x > 3.0) {
                EXPECT_EQ(g, std::numeric_limits<double>::infinity()) << "x " << x;
                continue;
            }
            // The worst t: as near zero as the reach allows.
            const double t = tau > r ? tau - r : 0.0;
            const double k_tau = std::exp(-0.5 * tau * tau);
            const double k_t = std::exp(-0.5 * t * t);
            if (k_tau == 0.0) continue;  // K(tau) underflows: nothing to compare
            EXPECT_LE(k_t * 1.2, g * k_tau) << "tau " << tau << ", r " << r;
        }
    }
    // The tiers' own ends.
    EXPECT_EQ(valdor::growth_over_reach(0.0), 2.0);
    EXPECT_EQ(valdor::growth_over_reach(3.0), 24.5);
    EXPECT_EQ(valdor::growth_over_reach(std::nextafter(3.0, 4.0)), std::numeric_limits<double>::infinity());
}

}  // namespace
