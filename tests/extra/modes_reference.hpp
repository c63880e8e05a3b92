#pragma once

// The report of every mode, written out plainly from its definition for the
// tests: the reference's kernel at the first index of each distinct value,
// then each rule as one direct loop (quadratic, no stack, no bound).

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "reference/reference.hpp"

namespace valdor::test {

struct ModesRow {
    double location, density, prominence, basin_low, basin_high, mass;
};

// A point of the report: its value and the rank that settles a plateau of
// the highest density (the smallest rank is the location).
struct ReferencePoint {
    double value;
    std::size_t rank;
};

// The report's rules on ascending points and their densities f (no NaN),
// each as one direct loop; mass(low, high) is the mass of the basin whose
// first and last points are low and high.
template <class Mass>
std::vector<ModesRow> reference_rules(const std::vector<ReferencePoint>& points, const std::vector<double>& f,
                                      double min_prominence, Mass mass) {
    const std::size_t k = points.size();
    double highest = f[0];
    for (const double d : f) highest = d > highest ? d : highest;

    struct Mode {
        std::size_t peak, location;
        double prominence;
    };
    std::vector<Mode> modes;
    for (std::size_t i = 0; i < k; ++i) {
        const bool peak = (i == 0 || f[i] > f[i - 1]) && (i + 1 == k || f[i] >= f[i + 1]);
        if (!peak) continue;
        double bases[2];
        for (int side = 0; side < 2; ++side) {
            double lowest = f[i];
            bool higher_found = false;
            for (std::size_t step = 1;; ++step) {
                if (side == 0 ? step > i : i + step >= k) break;
                const std::size_t j = side == 0 ? i - step : i + step;
                if (f[j] > f[i]) {
                    higher_found = true;
                    break;
                }
                if (f[j] < lowest) lowest = f[j];
            }
            bases[side] = higher_found ? lowest : 0.0;
        }
        const double saddle = bases[0] > bases[1] ? bases[0] : bases[1];
        const double prominence = f[i] - saddle;
        if (!(f[i] == highest || prominence >= min_prominence * highest)) continue;
        std::size_t location = i;
        for (std::size_t j = i; j < k && f[i] == highest && f[j] == highest; ++j) {
            if (points[j].rank < points[location].rank) location = j;
        }
        modes.push_back({i, location, prominence});
    }

    std::vector<ModesRow> rows;
    std::size_t begin = 0;
    for (std::size_t m = 0; m < modes.size(); ++m) {
        std::size_t end = k;
        if (m + 1 < modes.size()) {
            end = modes[m].peak + 1;
            for (std::size_t j = modes[m].peak + 1; j < modes[m + 1].peak; ++j) {
                if (f[j] < f[end]) end = j;
            }
        }
        const double low = points[begin].value;
        const double high = points[end - 1].value;
        const std::size_t at = modes[m].location;
        rows.push_back({points[at].value, f[at], modes[m].prominence, low, high, mass(low, high)});
        begin = end;
    }
    return rows;
}

// The distinct values among values[j] for the j that `counts` takes (the
// first index holding each is its rank), ascending.
template <class Counts>
std::vector<ReferencePoint> reference_distinct(const std::vector<double>& values, Counts counts) {
    std::vector<ReferencePoint> points;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!std::isfinite(values[i]) || !counts(i)) continue;
        bool seen = false;
        for (const ReferencePoint& p : points) seen = seen || p.value == values[i];
        if (!seen) points.push_back({values[i], i});
    }
    for (std::size_t a = 0; a < points.size(); ++a) {
        for (std::size_t b = a + 1; b < points.size(); ++b) {
            if (points[b].value < points[a].value) std::swap(points[a], points[b]);
        }
    }
    return points;
}

// Empty for no finite value; one row of NaN for a NaN value or a bandwidth
// that is not a positive finite number.
inline std::vector<ModesRow> reference_modes(const std::vector<double>& values, double bandwidth,
                                             double min_prominence) {
    const double nan = std::nan("");
    for (const double v : values) {
        if (std::isnan(v)) return {{nan, nan, nan, nan, nan, nan}};
    }
    if (!(bandwidth > 0.0 && std::isfinite(bandwidth))) return {{nan, nan, nan, nan, nan, nan}};

    const std::vector<ReferencePoint> points = reference_distinct(values, [](std::size_t) { return true; });
    const std::size_t k = points.size();
    if (k == 0) return {};
    std::vector<double> f(k);
    for (std::size_t i = 0; i < k; ++i) {
        f[i] = valdor::reference::kernel(values.data(), static_cast<int>(values.size()), bandwidth,
                                         static_cast<int>(points[i].rank));
    }
    std::size_t finite = 0;
    for (const double v : values) finite += std::isfinite(v) ? 1u : 0u;
    return reference_rules(points, f, min_prominence, [&](double low, double high) {
        std::size_t held = 0;
        for (const double v : values) {
            if (std::isfinite(v) && v >= low && v <= high) ++held;
        }
        return static_cast<double>(held) / static_cast<double>(finite);
    });
}

}  // namespace valdor::test
