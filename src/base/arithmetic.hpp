#pragma once

#include <limits>

namespace valdor {

// The small idioms of double arithmetic that several parts of the library
// need, each spelled once. The same operations on the same operands give the
// same double, and some code relies on it: the weighted window forms each
// squared distance twice (in the scatter and again in the weights) and needs
// equal bits both times.

// |x| by an ordered comparison: -0.0 and NaN come back as they are.
constexpr double magnitude(double x) noexcept { return x < 0.0 ? -x : x; }

// -limit <= x <= limit by ordered comparisons: false for a NaN x.
constexpr bool within(double x, double limit) noexcept { return x <= limit && x >= -limit; }

// Neither NaN nor an infinity.
constexpr bool is_finite(double x) noexcept { return within(x, std::numeric_limits<double>::max()); }

// The larger of a and b by an ordered comparison: a unless a < b (a NaN b
// gives a, a NaN a comes back).
constexpr double larger(double a, double b) noexcept { return a < b ? b : a; }

// (v - centre) * (v - centre): the difference rounded once, then squared.
constexpr double squared_distance(double v, double centre) noexcept {
    const double d = v - centre;
    return d * d;
}

}  // namespace valdor
