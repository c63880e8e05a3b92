#pragma once

#include <limits>

#include "base/arithmetic.hpp"

namespace valdor {

// The support of a bounded density: a lower and an upper bound, -inf and
// +inf for none. The reflection estimate adds to each value's kernel term
// the terms of its mirror images in the finite bounds; the image of v in a
// bound b is the double fl(fl(b + b) - v) (b + b is exact unless it
// overflows, and then every image is infinite and its term is +0.0).
struct Support {
    double lower = -std::numeric_limits<double>::infinity();
    double upper = std::numeric_limits<double>::infinity();

    bool has_lower() const noexcept { return is_finite(lower); }
    bool has_upper() const noexcept { return is_finite(upper); }
    bool bounded() const noexcept { return has_lower() || has_upper(); }
    // The bounds are usable: no NaN, lower <= upper, neither bound an
    // infinity on the wrong side (a lower bound of +inf, an upper of -inf).
    bool well_formed() const noexcept {
        return lower == lower && upper == upper && lower <= upper && lower < std::numeric_limits<double>::infinity() &&
               upper > -std::numeric_limits<double>::infinity();
    }
    // lower <= v <= upper (false for NaN).
    bool holds(double v) const noexcept { return v >= lower && v <= upper; }
};

inline double mirror_image(double value, double bound) noexcept { return (bound + bound) - value; }

}  // namespace valdor
