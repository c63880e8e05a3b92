#pragma once

// Generators of samples and parameters for comparing the library with its
// plain reference, every shape and every parameter beyond the entries'
// limits. Everything here is a pure function of the Random it is given (see
// random.hpp): values are built from bits or with exact operations only, so
// a seed gives the same sample with every compiler, standard library and
// architecture. No GoogleTest dependency, so that the fuzz harnesses and the
// golden table's generator use it too.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "support/bits.hpp"
#include "support/random.hpp"
#include "support/samples.hpp"

namespace valdor::test {

// NaNs of several signs and payloads, a signalling one included. None has the
// payload of the "not written" marker of the tests (0x7ffadeadbeef0001).
inline double random_nan(Random& random) {
    static constexpr std::uint64_t patterns[] = {0x7ff8000000000000ull, 0xfff8000000000000ull, 0x7ff8000000000123ull,
                                                 0x7ff4000000000000ull, 0xfff00000000abcdeull};
    return from_bits(random.pick(patterns));
}

// Values that break numerical code: zeros of both signs, subnormals, the
// largest finite values and their neighbourhood, infinities and NaNs.
inline double special_value(Random& random) {
    switch (random.below(12)) {
        case 0: return random_nan(random);
        case 1: return inf;
        case 2: return -inf;
        case 3: return -0.0;
        case 4: return 0.0;
        case 5: return from_bits(1);                                         // 4.9e-324
        case 6: return -from_bits(1 + random.below(0x000fffffffffffffull));  // a subnormal
        case 7: return from_bits(0x7fefffffffffffffull - random.below(4));   // about 1.8e308
        case 8: return -from_bits(0x7fefffffffffffffull - random.below(4));
        case 9: return (random.one_in(2) ? 1.0 : -1.0) * (1e308 + 1e292 * random.between(-8, 8));
        case 10: return 0x1p-1022;                                       // smallest normal
        default: return from_bits(random.below(0x0010000000000000ull));  // subnormal or zero
    }
}

// A finite value of random sign, exponent (subnormals included) and mantissa.
inline double any_magnitude(Random& random) {
    const std::uint64_t sign = random.below(2) << 63;
    const std::uint64_t exponent = random.below(0x7ff);  // 0 .. 2046: never infinite or NaN
    const std::uint64_t mantissa = random.next() & 0x000fffffffffffffull;
    return from_bits(sign | (exponent << 52) | mantissa);
}

// Roughly normal, from a sum of four uniforms: the bells of the clusters
// shape. The golden table's inputs are drawn with it, so it stays as it is;
// normal() in random.hpp is the draw of a true normal distribution.
inline double bell(Random& random) {
    return (random.unit() + random.unit() + random.unit() + random.unit() - 2.0) * 1.7;
}

enum class Shape {
    uniform,                 // a uniform draw over a random location and scale
    integers,                // small integers: many equal values
    runs,                    // a few distinct values repeated in runs
    magnitudes,              // every exponent, subnormals included, both signs
    specials,                // a uniform draw laced with NaN, infinities, zeros, subnormals, +-1.8e308
    clusters,                // a mixture of one to four bells
    huge,                    // values near +-1e308, whose sums overflow
    evenly_spaced,           // start + k * step: exact and inexact steps, ties at window bounds
    symmetric,               // pairs m - d, m + d: candidates of equal deviation sums in exact arithmetic
    sorted_with_one_nan,     // ascending, with one NaN somewhere
    sorted_with_runs,        // ascending runs of equal values
    sorted_with_infinities,  // ascending, with infinities at one or both ends
};

inline constexpr Shape all_shapes[] = {
    Shape::uniform,
    Shape::integers,
    Shape::runs,
    Shape::magnitudes,
    Shape::specials,
    Shape::clusters,
    Shape::huge,
    Shape::evenly_spaced,
    Shape::symmetric,
    Shape::sorted_with_one_nan,
    Shape::sorted_with_runs,
    Shape::sorted_with_infinities,
};

inline const char* shape_name(Shape shape) {
    switch (shape) {
        case Shape::uniform: return "uniform";
        case Shape::integers: return "integers";
        case Shape::runs: return "runs";
        case Shape::magnitudes: return "magnitudes";
        case Shape::specials: return "specials";
        case Shape::clusters: return "clusters";
        case Shape::huge: return "huge";
        case Shape::evenly_spaced: return "evenly_spaced";
        case Shape::symmetric: return "symmetric";
        case Shape::sorted_with_one_nan: return "sorted_with_one_nan";
        case Shape::sorted_with_runs: return "sorted_with_runs";
        case Shape::sorted_with_infinities: return "sorted_with_infinities";
    }
    return "?";
}

inline bool always_sorted(Shape shape) {
    return shape == Shape::sorted_with_one_nan || shape == Shape::sorted_with_runs ||
           shape == Shape::sorted_with_infinities;
}

namespace detail {

inline double location(Random& random) {
    static constexpr double locations[] = {0.0, 1.0, -3.5, 100.0, -1e6, 1e12, 1e-9, 0.1};
    return random.pick(locations);
}
inline double scale(Random& random) {
    static constexpr double scales[] = {1.0, 0.001, 10.0, 1e9, 1e-200, 3.0, 0.1, 1e200};
    return random.pick(scales);
}

inline void append_run(std::vector<double>& values, std::size_t count, double v, std::size_t length) {
    for (std::size_t k = 0; k < length && values.size() < count; ++k) values.push_back(v);
}

inline std::vector<double> clusters(Random& random, std::size_t count) {
    const int cluster_count = random.between(1, 4);
    double centres[4];
    double spreads[4];
    for (int k = 0; k < cluster_count; ++k) {
        centres[k] = location(random) + random.between(-20, 20);
        spreads[k] = random.pick({1.0, 0.25, 0.03125, 2.0, 1e-6});
    }
    std::vector<double> values;
    while (values.size() < count) {
        const std::uint64_t k = random.below(static_cast<std::uint64_t>(cluster_count));
        values.push_back(centres[k] + spreads[k] * bell(random));
    }
    return values;
}

}  // namespace detail

// A sample of `count` values of the given shape, ascending when `sorted` (the
// sorted_* shapes are always ascending).
inline std::vector<double> make_sample(Random& random, Shape shape, int count, bool sorted) {
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    std::vector<double> values;
    values.reserve(n);
    switch (shape) {
        case Shape::uniform: {
            const double at = detail::location(random);
            const double width = detail::scale(random);
            while (values.size() < n) values.push_back(at + width * random.unit());
            break;
        }
        case Shape::integers: {
            const int range = random.pick({1, 3, 10, 50, 1000});
            while (values.size() < n) values.push_back(random.between(-range, range));
            break;
        }
        case Shape::runs:
        case Shape::sorted_with_runs: {
            const int distinct = random.between(1, 6);
            const double step = random.pick({1.0, 0.1, 1e-3, 7.0, 1e100});
            const double at = detail::location(random);
            while (values.size() < n) {
                const double v = at + step * random.between(0, distinct - 1);
                detail::append_run(values, n, v, 1 + random.below(1 + n / 4));
            }
            break;
        }
        case Shape::magnitudes:
            while (values.size() < n) values.push_back(any_magnitude(random));
            break;
        case Shape::specials: {
            const double at = detail::location(random);
            const double width = detail::scale(random);
            const std::uint64_t density = random.pick({3ull, 8ull, 30ull});
            while (values.size() < n)
                values.push_back(random.one_in(density) ? special_value(random) : at + width * random.unit());
            break;
        }
        case Shape::clusters: values = detail::clusters(random, n); break;
        case Shape::huge:
            while (values.size() < n)
                values.push_back((random.one_in(2) ? 1.0 : -1.0) * (1.0 + random.unit() * 0.79) * 1e308);
            break;
        case Shape::evenly_spaced: {
            const double step = random.pick({1.0, 0.5, 0.25, 0.1, 1.0 / 3.0, 3.0, 1e-5});
            const double start = random.pick({0.0, 1.0, -20.0, 0.1, 1e6});
            for (std::size_t k = 0; k < n; ++k) values.push_back(start + step * static_cast<double>(k));
            break;
        }
        case Shape::symmetric: {
            const double centre = random.pick({0.0, 5.0, 0.3, -7.25, 1e9});
            const double step = random.pick({1.0, 0.25, 0.1, 3.0});
            if (n % 2 == 1) values.push_back(centre);
            while (values.size() < n) {
                const double d = step * random.between(1, 1 + static_cast<int>(n / 3));
                values.push_back(centre - d);
                values.push_back(centre + d);
            }
            break;
        }
        case Shape::sorted_with_one_nan:
            values = detail::clusters(random, n);
            if (n > 0) values[random.below(n)] = random_nan(random);
            break;
        case Shape::sorted_with_infinities: {
            values = detail::clusters(random, n);
            const int ends = random.between(0, 2);  // 0: low end, 1: high end, 2: both
            const std::size_t low = ends != 1 ? std::min<std::size_t>(n, random.below(4) + 1) : 0;
            const std::size_t high = ends != 0 ? std::min<std::size_t>(n, random.below(4) + 1) : 0;
            for (std::size_t k = 0; k < low; ++k) values[k] = -inf;
            for (std::size_t k = 0; k < high; ++k) values[n - 1 - k] = inf;
            break;
        }
    }
    if (sorted || always_sorted(shape)) {
        sort_ascending(values);
    } else if (shape == Shape::evenly_spaced || shape == Shape::symmetric || shape == Shape::runs) {
        shuffle(random, values);
    }
    return values;
}

struct GeneratedSample {
    std::vector<double> values;
    Shape shape;
    bool sorted;
};

// A sample of a random shape, sorted or in the order generated.
inline GeneratedSample random_sample(Random& random, int count) {
    const Shape shape = random.pick(all_shapes);
    const bool sorted = always_sorted(shape) || random.one_in(2);
    return {make_sample(random, shape, count, sorted), shape, sorted};
}

// A sample of a random shape in ascending order.
inline GeneratedSample random_sorted_sample(Random& random, int count) {
    const Shape shape = random.pick(all_shapes);
    return {make_sample(random, shape, count, true), shape, true};
}

// Counts from 0 to `largest`, mostly small, as many below 40 as above.
inline int random_count(Random& random, int largest = 300) {
    switch (random.below(10)) {
        case 0: return random.between(0, 3);
        case 1:
        case 2:
        case 3:
        case 4: return random.between(4, std::min(40, largest));
        case 5:
        case 6:
        case 7: return random.between(std::min(41, largest), std::min(120, largest));
        default: return random.between(std::min(121, largest), largest);
    }
}

// The distance between the smallest and largest finite value, or 1.
inline double finite_spread(const std::vector<double>& values) {
    double low = inf;
    double high = -inf;
    for (const double v : values) {
        if (v - v == 0.0) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    return high > low ? high - low : 1.0;
}

// A bandwidth or window width: zeros of both signs (automatic), NaN,
// infinities, negative, tiny and huge values, and widths on the scale of the
// sample, among them distances between two of its values (members exactly
// on a window bound).
inline double random_width(Random& random, const std::vector<double>& values) {
    const double spread = finite_spread(values);
    const std::uint64_t pick = random.below(100);
    if (pick < 12) return 0.0;
    if (pick < 18) return -0.0;
    if (pick < 22) return random_nan(random);
    if (pick < 26) return inf;
    if (pick < 28) return -inf;
    if (pick < 31) return random.pick({from_bits(1), 1e-300, 1e-17});
    if (pick < 34) return random.pick({1e300, std::numeric_limits<double>::max(), 1e20});
    if (pick < 42) return -spread * random.pick({0.01, 0.5, 1.0, 1e-16});
    if (pick < 60 && values.size() >= 2) {
        const double a = values[random.below(values.size())];
        const double b = values[random.below(values.size())];
        const double distance = a > b ? a - b : b - a;
        return random.one_in(2) ? distance : distance * 2.0;
    }
    return spread * random.pick({0.5, 0.25, 0.1, 0.03, 0.01, 1.0, 2.0}) * (0.5 + random.unit());
}

// A probability for quantile: on and near the positions of the sample's
// elements, the library's own probabilities, anything in [0, 1), and values
// outside [0, 1] or not finite.
inline double random_prob(Random& random, int count) {
    const double plotting = static_cast<double>(static_cast<std::int64_t>(count) + 1);
    const std::uint64_t pick = random.below(100);
    if (pick < 30) {
        const double p = static_cast<double>(random.between(0, count > 0 ? count + 1 : 2)) / plotting;
        switch (random.below(3)) {
            case 0: return p;
            case 1: return std::nextafter(p, 2.0);
            default: return std::nextafter(p, -1.0);
        }
    }
    if (pick < 50) return random.pick({0.025, 0.975, 0.25, 0.75, 0.5, 0.0, 1.0, -0.0, 1e-300, 0x1.fffffffffffffp-1});
    if (pick < 80) return random.unit();
    if (pick < 90) return random.pick({-1.0, 2.0, 1e300, -1e300, -0.5, 1.5, 1.0 + 0x1p-52});
    return random.pick({inf, -inf, from_bits(0x7ff8000000000000ull), from_bits(0xfff8000000000001ull)});
}

// Mixtures of one to five normal components of random centres and spreads,
// one value in tail_one_in (none for 0) drawn from a Cauchy tail instead,
// a third rounded down to a grid of 0.1 (ties), sorted or not.
inline std::vector<double> normal_mixture(Random& random, int n, std::uint64_t tail_one_in) {
    const int components = random.between(1, 5);
    double centre[5];
    double spread[5];
    for (int c = 0; c < components; ++c) {
        centre[c] = random.between(-20, 20) * random.pick({0.5, 1.0, 3.0});
        spread[c] = random.pick({0.2, 0.5, 1.0, 2.0});
    }
    std::vector<double> v;
    for (int i = 0; i < n; ++i) {
        const int c = random.between(0, components - 1);
        const bool tail = tail_one_in > 0 && random.one_in(tail_one_in);
        double x = tail ? cauchy(random) : centre[c] + spread[c] * normal(random);
        if (random.one_in(3)) x = std::floor(x * 10.0) / 10.0;
        v.push_back(x);
    }
    if (random.one_in(2)) std::sort(v.begin(), v.end());
    return v;
}

}  // namespace valdor::test
