#pragma once

// The one random source of the tests and the benchmark, and the draws built
// on it. Everything is a pure function of a 64-bit seed: the source is a
// fixed splitmix64, and the draws use only +, -, *, / and sqrt, which IEEE
// rounds correctly, so a seed gives the same values with every compiler,
// standard library and architecture (std::normal_distribution, the standard
// engines' distributions, std::shuffle and the libm logarithm do not).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace valdor::test {

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, bound), bound > 0 (the modulo bias is irrelevant here).
    std::uint64_t below(std::uint64_t bound) { return next() % bound; }
    // Uniform in [low, high].
    int between(int low, int high) {
        return low + static_cast<int>(below(static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low + 1)));
    }
    // Uniform in [0, 1), on the grid of 2^-53.
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
    bool one_in(std::uint64_t n) { return below(n) == 0; }
    template <class T, std::size_t N>
    T pick(const T (&choices)[N]) {
        return choices[below(N)];
    }

private:
    std::uint64_t state_;
};

// ln x for a positive normal x, to a few units in the last place: frexp
// (exact) gives x = m 2^e, m is brought into [sqrt(1/2), sqrt(2)), and
// ln m = 2 atanh(t), t = (m - 1) / (m + 1), |t| < 0.172, by its series to
// t^25 (the next term is below 1e-20 of the sum).
inline double natural_log(double x) {
    int e = 0;
    double m = std::frexp(x, &e);
    if (m < 0.70710678118654752) {
        m = m * 2.0;
        e = e - 1;
    }
    const double t = (m - 1.0) / (m + 1.0);
    const double t2 = t * t;
    double series = 0.0;
    for (int k = 25; k >= 1; k -= 2) series = series * t2 + 1.0 / static_cast<double>(k);
    return static_cast<double>(e) * 0.69314718055994531 + 2.0 * t * series;
}

// A standard normal draw by the polar method: (x, y) uniform in the unit
// disc, x sqrt(-2 ln s / s) with s = x^2 + y^2 (the partner draw from y is
// dropped, so that a draw depends on nothing but the source).
inline double normal(Random& random) {
    for (;;) {
        const double x = 2.0 * random.unit() - 1.0;
        const double y = 2.0 * random.unit() - 1.0;
        const double s = x * x + y * y;
        if (s > 0.0 && s < 1.0) return x * std::sqrt(-2.0 * natural_log(s) / s);
    }
}

// A standard Cauchy draw: x / y for (x, y) uniform in the unit disc, the
// cotangent of a uniform angle.
inline double cauchy(Random& random) {
    for (;;) {
        const double x = 2.0 * random.unit() - 1.0;
        const double y = 2.0 * random.unit() - 1.0;
        if (x * x + y * y < 1.0 && y != 0.0) return x / y;
    }
}

// Fisher-Yates, from the last element down.
inline void shuffle(Random& random, std::vector<double>& values) {
    for (std::size_t i = values.size(); i > 1; --i) std::swap(values[i - 1], values[random.below(i)]);
}

}  // namespace valdor::test
