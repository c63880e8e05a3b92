#pragma once

#include "base/sample.hpp"

namespace valdor {

// Resolves the caller's window width into the half-width shared by both
// window estimators and writes it back through `bandwidth`. A width that
// compares equal to zero asks for the automatic width,
// (Q(0.975) - Q(0.025)) / sqrt(n), which needs an ascending sample.
double resolve_half_width(Sample sample, double* bandwidth) noexcept;

// The closed window [centre - half_width, centre + half_width]. Both bounds
// are formed once per centre and compared in order, so that a NaN value, a
// NaN centre or a NaN half-width admits nothing.
struct Window {
    double lower;
    double upper;

    static Window around(double centre, double half_width) noexcept {
        const double upper = centre + half_width;
        const double lower = centre - half_width;
        return {lower, upper};
    }

    bool contains(double v) const noexcept { return upper >= v && v >= lower; }
};

}  // namespace valdor
