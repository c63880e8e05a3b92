#pragma once

// What the slope bounds sum, g(t) = t K(t) with K(t) = exp(-t^2 / 2) (the
// kernel's derivative with its sign turned, over its factor), and the two
// bounds on it that the unweighted (kernel_slope_bound.cpp) and weighted
// (extra/weighted/weighted_slope_bound.cpp) slope bounds take.

#include "kernel/kernel_bound.hpp"

namespace valdor::slope_kernel {

static_assert(bound_reach == 12.0, "tail_slope takes a window's reach of 12");

// max |g'''(t)| for g(t) = t K(t): g''' = -(t^4 - 6 t^2 + 3) K, largest in
// magnitude at t = 0, where it is 3.
inline constexpr double third_derivative_bound = 3.0;

// An upper bound on |g(t)| = |t| exp(-t^2 / 2) for |t| >= 11 (g falls
// beyond |t| = 1): 11 e^-60.5 = 5.84e-26.
inline constexpr double tail_slope = 5.9e-26;

}  // namespace valdor::slope_kernel
