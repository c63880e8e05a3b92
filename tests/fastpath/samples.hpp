#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace valdor::test {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double qnan = std::numeric_limits<double>::quiet_NaN();

inline std::vector<double> normal_values(int n, std::uint64_t seed, double scale = 1.0, double offset = 0.0) {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) x = offset + scale * normal(random);
    return v;
}

// Ascending, NaNs last (a plain sort is undefined with NaNs).
inline std::vector<double> sorted(std::vector<double> v) {
    std::sort(v.begin(), v.end(), [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
    return v;
}

inline std::vector<double> shuffled(std::vector<double> v, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::shuffle(v.begin(), v.end(), random);
    return v;
}

inline std::vector<double> evenly_spaced(int n, double first, double step) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(first + step * i);
    return v;
}

// A two-mode mixture, a heavy-tailed (Cauchy) sample and one with many
// exact duplicates (a normal sample on a grid of 1/8).
inline std::vector<double> mixture_values(int n, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) x = uniform(random) < 0.6 ? -1.5 + 0.6 * normal(random) : 1.5 + normal(random);
    return v;
}

inline std::vector<double> heavy_values(int n, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) x = std::tan(3.141592653589793 * (uniform(random) - 0.5));
    return v;
}

inline std::vector<double> duplicate_values(int n, std::uint64_t seed) {
    std::vector<double> v = normal_values(n, seed);
    for (double& x : v) x = std::round(x * 8.0) / 8.0;
    return v;
}

// Values symmetric about zero, so that windows come in mirror pairs whose
// candidates tie exactly in exact arithmetic.
inline std::vector<double> symmetric_values(int pairs, std::uint64_t seed) {
    std::vector<double> v;
    for (const double x : normal_values(pairs, seed)) {
        v.push_back(x);
        v.push_back(-x);
    }
    return sorted(v);
}

}  // namespace valdor::test
