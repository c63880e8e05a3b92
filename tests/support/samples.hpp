#pragma once

// Named samples of the unit, fast-path and benchmark suites, each a pure
// function of its size and seed (see random.hpp), and the orders they are
// used in.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/random.hpp"

namespace valdor::test {

// offset + scale * N(0, 1).
inline std::vector<double> normal_values(int n, std::uint64_t seed, double scale = 1.0, double offset = 0.0) {
    Random random(seed);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) x = offset + scale * normal(random);
    return v;
}

// Two modes: 0.6 N(-1.5, 0.6^2) + 0.4 N(1.5, 1).
inline std::vector<double> mixture_values(int n, std::uint64_t seed) {
    Random random(seed);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) x = random.unit() < 0.6 ? -1.5 + 0.6 * normal(random) : 1.5 + normal(random);
    return v;
}

// Heavy tails: standard Cauchy.
inline std::vector<double> heavy_values(int n, std::uint64_t seed) {
    Random random(seed);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) x = cauchy(random);
    return v;
}

// Many exact duplicates: N(0, 1) rounded to multiples of 1/8, about 60
// distinct values, so that windows and ties repeat exactly.
inline std::vector<double> duplicate_values(int n, std::uint64_t seed) {
    std::vector<double> v = normal_values(n, seed);
    for (double& x : v) x = std::round(x * 8.0) / 8.0;
    return v;
}

// Ascending, NaNs last (a plain sort is undefined with NaNs). Stable, so
// that -0.0 and +0.0 keep their order on every standard library.
inline std::vector<double> sorted(std::vector<double> v) {
    std::stable_sort(v.begin(), v.end(), [](double a, double b) { return a < b || (a == a && b != b); });
    return v;
}

// Ascending order for every value that is not NaN, each NaN kept at its
// index. Stable, as sorted() is.
inline void sort_ascending(std::vector<double>& values) {
    std::vector<double> numbers;
    for (const double v : values) {
        if (v == v) numbers.push_back(v);
    }
    std::stable_sort(numbers.begin(), numbers.end(), [](double a, double b) { return a < b; });
    std::size_t next = 0;
    for (double& v : values) {
        if (v == v) v = numbers[next++];
    }
}

inline std::vector<double> shuffled(std::vector<double> v, std::uint64_t seed) {
    Random random(seed);
    shuffle(random, v);
    return v;
}

// Pairs x, -x of normal draws, ascending: windows come in mirror pairs whose
// candidates tie exactly in exact arithmetic.
inline std::vector<double> symmetric_values(int pairs, std::uint64_t seed) {
    std::vector<double> v;
    for (const double x : normal_values(pairs, seed)) {
        v.push_back(x);
        v.push_back(-x);
    }
    return sorted(v);
}

// first, first + step, ..., first + (n - 1) * step, each formed in one step.
inline std::vector<double> evenly_spaced(int n, double first, double step) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(first + step * i);
    return v;
}

// The whole numbers first .. last.
inline std::vector<double> iota_sample(int first, int last) {
    std::vector<double> values;
    for (int v = first; v <= last; ++v) values.push_back(v);
    return values;
}

}  // namespace valdor::test
