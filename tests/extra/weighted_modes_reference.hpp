#pragma once

// The report of every mode of the weighted, bounded density, written out
// plainly from its definition for the tests: the plain weighted reference's
// density at each point (the distinct finite values of positive weight and
// the finite bounds that no value equals), the report's rules as direct
// loops, and each basin's mass summed over the whole sample.
#include <cmath>
#include <cstddef>
#include <vector>

#include "extra/modes_reference.hpp"
#include "weighted_reference.hpp"

namespace valdor::test {

inline bool reference_reportable(const WeightedCase& c, double bandwidth) {
    double total = 0.0;
    for (std::size_t j = 0; j < c.values.size(); ++j) {
        const double w = c.weight(j);
        if (!(w >= 0.0) || std::isinf(w)) return false;
        total = total + w;
        if (w > 0.0 && !(c.values[j] >= c.lower && c.values[j] <= c.upper)) return false;
    }
    if (std::isnan(c.lower) || std::isnan(c.upper) || c.lower > c.upper || c.lower == INFINITY ||
        c.upper == -INFINITY) {
        return false;
    }
    return bandwidth > 0.0 && std::isfinite(bandwidth) && std::isfinite(total);
}

inline std::vector<ModesRow> reference_weighted_modes(const WeightedCase& c, double bandwidth, double min_prominence) {
    const double nan = std::nan("");
    const std::vector<ModesRow> nan_row = {{nan, nan, nan, nan, nan, nan}};
    if (!reference_reportable(c, bandwidth)) return nan_row;
    std::vector<ReferencePoint> points = reference_distinct(c.values, [&](std::size_t j) { return c.weight(j) > 0.0; });
    if (points.empty()) return {};
    const std::size_t n = c.values.size();
    if (std::isfinite(c.lower) && points.front().value != c.lower) points.insert(points.begin(), {c.lower, n});
    if (std::isfinite(c.upper) && points.back().value != c.upper) points.push_back({c.upper, n + 1});
    std::vector<double> f;
    for (const ReferencePoint& p : points) {
        f.push_back(reference_density(c, p.value, bandwidth));
        if (std::isnan(f.back())) return nan_row;
    }
    double finite_weight = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        if (c.weight(j) > 0.0 && std::isfinite(c.values[j])) finite_weight = finite_weight + c.weight(j);
    }
    return reference_rules(points, f, min_prominence, [&](double low, double high) {
        double held = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            const double v = c.values[j];
            if (c.weight(j) > 0.0 && std::isfinite(v) && v >= low && v <= high) held = held + c.weight(j);
        }
        return held / finite_weight;
    });
}

}  // namespace valdor::test
