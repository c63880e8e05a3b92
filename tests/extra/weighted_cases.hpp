#pragma once

// Generated cases of the weighted and bounded estimates: samples of every
// shape with adversarial weights (zeros, huge and tiny weights, subnormal
// ones, equal ones, whole numbers) and bounds (none, one, both; at the
// sample's ends, beyond them, a bound of 0 under values that include -0.0).
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "support/bits.hpp"
#include "support/generators.hpp"
#include "weighted_reference.hpp"

namespace valdor::test {

enum class WeightKind { unit_array, fractions, whole_with_zeros, huge, tiny, subnormal, mixed, equal };
constexpr WeightKind weight_kinds[] = {WeightKind::unit_array, WeightKind::fractions, WeightKind::whole_with_zeros,
                                       WeightKind::huge,       WeightKind::tiny,      WeightKind::subnormal,
                                       WeightKind::mixed,      WeightKind::equal};

inline double draw_weight(Random& random, WeightKind kind) {
    switch (kind) {
        case WeightKind::unit_array: return 1.0;
        case WeightKind::fractions: return random.unit();
        case WeightKind::whole_with_zeros: return static_cast<double>(random.between(0, 4));
        case WeightKind::huge: return 1e300 * (0.5 + random.unit());
        case WeightKind::tiny: return 1e-300 * (0.5 + random.unit());
        case WeightKind::subnormal: return 4.9406564584124654e-324 * static_cast<double>(random.between(0, 9));
        case WeightKind::mixed: return random.pick({0.0, -0.0, 1e-10, 1.0, 3.5, 1e10, 1e-300});
        case WeightKind::equal: return 3.0;
    }
    return 1.0;
}

enum class BoundKind { none, lower_at_least, lower_below, upper_at_most, both_at_ends, both_beyond, zero_lower };
constexpr BoundKind bound_kinds[] = {BoundKind::none,          BoundKind::lower_at_least, BoundKind::lower_below,
                                     BoundKind::upper_at_most, BoundKind::both_at_ends,   BoundKind::both_beyond,
                                     BoundKind::zero_lower};

// A case: the values, made finite where a bound is finite (an infinity lies
// outside every finite bound), and bounds that hold every value.
inline WeightedCase draw_case(Random& random, int largest, bool sorted) {
    GeneratedSample s = sorted ? random_sorted_sample(random, random_count(random, largest))
                               : random_sample(random, random_count(random, largest));
    WeightedCase c{std::move(s.values), {}, -inf, inf};
    const WeightKind weights = random.pick(weight_kinds);
    for (std::size_t j = 0; j < c.values.size(); ++j) c.weights.push_back(draw_weight(random, weights));
    const BoundKind bounds = random.pick(bound_kinds);
    if (bounds == BoundKind::none || c.values.empty()) return c;
    if (bounds == BoundKind::zero_lower) {
        for (double& v : c.values) v = std::isnan(v) ? v : std::fabs(v) == inf ? 1.0 : std::fabs(v);
        c.values[random.below(c.values.size())] = -0.0;
        if (sorted) std::stable_sort(c.values.begin(), c.values.end(), [](double a, double b) { return a < b; });
        c.lower = 0.0;
        return c;
    }
    double low = inf;
    double high = -inf;
    for (double& v : c.values) {
        if (std::isinf(v)) v = 0.5;
        if (v < low) low = v;
        if (v > high) high = v;
    }
    if (sorted) sort_ascending(c.values);
    if (!(low <= high)) return c;  // only NaNs
    const double room = random.pick({0.0, 1e-3, 0.5, 3.0}) * (high - low) + random.pick({0.0, 0.1});
    switch (bounds) {
        case BoundKind::lower_at_least: c.lower = low; break;
        case BoundKind::lower_below: c.lower = low - room; break;
        case BoundKind::upper_at_most: c.upper = high; break;
        case BoundKind::both_at_ends:
            c.lower = low;
            c.upper = high;
            break;
        case BoundKind::both_beyond:
            c.lower = low - room;
            c.upper = high + room;
            break;
        default: break;
    }
    if (!(c.lower <= low) || !(c.upper >= high)) {  // the room overflowed: no bounds
        c.lower = -inf;
        c.upper = inf;
    }
    return c;
}

// A case, its bandwidth and prominence as a failure names them: the sizes
// and bounds, and the first 40 values with their weights, in hexadecimal.
inline std::string describe(const WeightedCase& c, double h, double min_prominence) {
    std::string s = "n " + std::to_string(c.values.size()) + " h " + hex(h) + " min_prominence " +
                    std::to_string(min_prominence) + " bounds " + hex(c.lower) + " " + hex(c.upper) + "\n";
    for (std::size_t j = 0; j < c.values.size() && j < 40; ++j) {
        s += ' ';
        s += hex(c.values[j]);
        s += '*';
        s += hex(c.weight(j));
    }
    return s;
}

}  // namespace valdor::test
