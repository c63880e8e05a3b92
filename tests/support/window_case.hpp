#pragma once

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "support/expect_bits.hpp"

namespace valdor::test {

// One call of a window estimator: the width passed in, and what must be in
// `bandwidth` and `mode` afterwards (an unwritten() mode means "not written").
struct WindowCase {
    const char* name;
    std::vector<double> values;
    double width;
    double expected_half_width;
    double expected_mode;
};

inline void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

using WindowEstimator = void (*)(const double*, const int*, double*, double*);

inline void expect_window_case(WindowEstimator estimate, const WindowCase& c) {
    const int count = static_cast<int>(c.values.size());
    double bandwidth = c.width;
    double mode = unwritten();
    estimate(c.values.data(), &count, &bandwidth, &mode);
    EXPECT_SAME_BITS(c.expected_half_width, bandwidth);
    if (is_unwritten(c.expected_mode)) {
        EXPECT_TRUE(is_unwritten(mode)) << "mode was written: " << mode;
    } else {
        EXPECT_SAME_BITS(c.expected_mode, mode);
    }
}

// The automatic half-width, from the library's own quantiles.
inline double automatic_half_width(const std::vector<double>& v, double (*q)(const double*, int, double)) {
    const int n = static_cast<int>(v.size());
    const double spread = q(v.data(), n, 0.975) - q(v.data(), n, 0.025);
    return (spread / std::pow(static_cast<double>(n), 0.5)) * 0.5;
}

inline std::string case_name(const ::testing::TestParamInfo<WindowCase>& info) { return info.param.name; }

}  // namespace valdor::test
