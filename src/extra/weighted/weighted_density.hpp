#pragma once

#include <cstddef>

#include "base/sample.hpp"
#include "extra/weighted/support.hpp"
#include "extra/weighted/weights.hpp"
#include "kernel/kernel_constants.hpp"

namespace valdor {

// Which positions a pass of the kernel sum visits: the values themselves,
// or their mirror images in one bound.
struct Positions {
    bool mirrored = false;
    double bound = 0.0;
    double operator()(double v) const noexcept { return mirrored ? mirror_image(v, bound) : v; }
};

// The weighted kernel sum at `at`, continued from `sum` (+0.0 to start):
// for j in index order, of values of positive weight,
//     u = fl(fl(p_j - at) / h), a = fl(-fl(u * u) * 0.5),
//     sum = fl(sum + fl(w_j * fl(fl(exp(a)) * normal_density_factor))),
// p_j = positions(values[j]). A term that cannot change the sum is not
// formed (see weighted_density.cpp). `largest` is the largest weight;
// `ascending` says that the values are in ascending order, which lets whole
// blocks of terms be passed over by their ends (the same sum).
double weighted_kernel_sum(Sample values, Weights weights, double largest, Positions positions, double at,
                           double bandwidth, double sum, bool ascending = false) noexcept;

// The weighted reflection density at `at`: the kernel sum over the values,
// then over their images in the lower bound (when it is finite), then over
// those in the upper bound, times fl(1 / fl(h * W)), W = totals.total. With
// no bounds and unit weights this is kernel_density's value, bit for bit:
// every term is fl(1 * t) = t, and W is the count.
double weighted_density(Sample values, Weights weights, const WeightTotals& totals, Support support, double at,
                        double bandwidth, bool ascending = false) noexcept;

}  // namespace valdor
