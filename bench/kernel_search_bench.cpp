// kernestim's bounded search against the one it replaced, in one process:
// for each sample, the count of full densities each computed and its time
// (medians over repetitions, the two timed one after the other in each, so
// that the machine's drift hits both alike), and a check that both found
// the same index. Both are the library's sources compiled in under their
// own namespaces (see CMakeLists.txt); the bandwidth is the library's
// smoothPar on the sorted sample unless the case gives one.
//
//   valdor_kernel_search_bench [--sizes=1000000,10000000] [--repetitions=3]
//                              [--shapes=normal,bimodal,...] [--now-only]
//                              [--bandwidth=h] [--shuffled]
// --shuffled times the samples in a fixed shuffled order (the bandwidth is
// still the sorted sample's).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "support/random.hpp"
#include "support/samples.hpp"
#include "valdor.h"

namespace valdor_before {
using Sample = std::span<const double>;
enum class BoundedSearch { when_cheaper, always };
double kernel_density(Sample sample, double bandwidth, std::size_t centre, bool ascending) noexcept;
bool densest_index_by_bounds(Sample sample, double bandwidth, bool ascending, BoundedSearch use,
                             std::size_t& index) noexcept;
std::size_t densities_computed = 0;
double counted_kernel_density(Sample sample, double bandwidth, std::size_t centre, bool ascending) noexcept {
    ++densities_computed;
    return kernel_density(sample, bandwidth, centre, ascending);
}
}  // namespace valdor_before

namespace valdor_now {
using Sample = std::span<const double>;
using Reallocate = void* (*)(void* block, std::size_t bytes);
enum class BoundedSearch { when_cheaper, always };
double kernel_density(Sample sample, double bandwidth, std::size_t centre, bool ascending) noexcept;
bool densest_index_by_bounds(Sample sample, double bandwidth, bool ascending, BoundedSearch use, std::size_t& index,
                             Reallocate reallocate) noexcept;
std::size_t densities_computed = 0;
double counted_kernel_density(Sample sample, double bandwidth, std::size_t centre, bool ascending) noexcept {
    ++densities_computed;
    return kernel_density(sample, bandwidth, centre, ascending);
}
}  // namespace valdor_now

namespace {

using valdor::test::Random;

std::vector<double> draw(const std::string& shape, std::size_t n) {
    Random random(0x5eed'4e55u + n);
    std::vector<double> v(n);
    if (shape == "normal") {
        for (double& x : v) x = valdor::test::normal(random);
    } else if (shape == "bimodal") {
        for (double& x : v) {
            x = random.unit() < 0.6 ? -1.5 + 0.6 * valdor::test::normal(random) : 1.5 + valdor::test::normal(random);
        }
    } else if (shape == "lognormal") {
        for (double& x : v) x = std::exp(valdor::test::normal(random));
    } else if (shape == "gamma2") {
        for (double& x : v) {
            x = -(valdor::test::natural_log(1.0 - random.unit()) + valdor::test::natural_log(1.0 - random.unit()));
        }
    } else if (shape == "ar1") {
        double state = 0.0;
        for (double& x : v) {
            state = 0.9 * state + std::sqrt(1.0 - 0.81) * valdor::test::normal(random);
            x = state;
        }
    } else if (shape == "mixture") {
        // The mixture the given-bandwidth case takes: 0.5 N(-2, 1) + 0.5 N(2, 1).
        for (double& x : v) x = (random.unit() < 0.5 ? -2.0 : 2.0) + valdor::test::normal(random);
    } else if (shape == "jittered_grid") {
        // k + U(-1/2, 1/2) 1e-3, spacing 1.
        for (std::size_t k = 0; k < n; ++k) v[k] = static_cast<double>(k) + (random.unit() - 0.5) * 1e-3;
    }
    std::sort(v.begin(), v.end());
    return v;
}

struct Run {
    std::size_t index;
    std::size_t densities;
    double seconds;
};

// A search timed over as many calls as last a tenth of a second (one for
// a long search), so that a small one is timed over many; the densities of
// one call.
template <typename Search>
Run timed(Search search, std::size_t& counter) {
    std::size_t index = 0;
    int calls = 0;
    double seconds = 0.0;
    const auto start = std::chrono::steady_clock::now();
    do {
        counter = 0;
        search(index);
        ++calls;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (seconds < 0.1);
    return {index, counter, seconds / calls};
}

// Every density, by the library's kernel_density, the first of the largest
// kept: what a search that declines computes.
std::size_t every_density(std::span<const double> v, double h, bool ascending) {
    std::size_t best = 0;
    double best_density = valdor_now::kernel_density(v, h, 0, ascending);
    for (std::size_t i = 1; i < v.size(); ++i) {
        const double d = valdor_now::kernel_density(v, h, i, ascending);
        if (d > best_density) {
            best_density = d;
            best = i;
        }
    }
    return best;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= s.size()) {
        const std::size_t comma = std::min(s.find(',', at), s.size());
        parts.push_back(s.substr(at, comma - at));
        at = comma + 1;
    }
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> shapes = {"normal", "bimodal", "lognormal", "gamma2", "ar1"};
    std::vector<std::size_t> sizes = {1'000'000, 10'000'000};
    int repetitions = 3;
    bool now_only = false;
    double given_bandwidth = 0.0;
    bool shuffled = false;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg.rfind("--sizes=", 0) == 0) {
            sizes.clear();
            for (const std::string& s : split(arg.substr(8))) sizes.push_back(std::strtoull(s.c_str(), nullptr, 10));
        } else if (arg.rfind("--shapes=", 0) == 0) {
            shapes = split(arg.substr(9));
        } else if (arg.rfind("--repetitions=", 0) == 0) {
            repetitions = std::max(1, std::atoi(arg.c_str() + 14));
        } else if (arg.rfind("--bandwidth=", 0) == 0) {
            given_bandwidth = std::strtod(arg.c_str() + 12, nullptr);
        } else if (arg == "--shuffled") {
            shuffled = true;
        } else if (arg == "--now-only") {
            now_only = true;
        } else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    std::printf("%-14s %10s %10s %10s %10s %10s %8s %s\n", "sample", "n", "dens_old", "dens_new", "old_s", "new_s",
                "speedup", "same");
    bool all_same = true;
    for (const std::string& shape : shapes) {
        for (const std::size_t n : sizes) {
            std::vector<double> v = draw(shape, n);
            const double h = given_bandwidth != 0.0 ? given_bandwidth : smoothPar(v.data(), static_cast<int>(n));
            if (shuffled) v = valdor::test::shuffled(std::move(v), 0x5eedu + n);
            const std::span<const double> sample(v);
            const bool ascending = !shuffled;
            std::vector<double> old_times;
            std::vector<double> new_times;
            std::vector<double> ratios;
            Run before{0, 0, 0.0};
            Run now{0, 0, 0.0};
            bool declined = false;
            for (int r = 0; r < repetitions; ++r) {
                if (!now_only) {
                    before = timed(
                        [&](std::size_t& index) {
                            if (!valdor_before::densest_index_by_bounds(
                                    sample, h, ascending, valdor_before::BoundedSearch::when_cheaper, index)) {
                                index = every_density(sample, h, ascending);
                            }
                        },
                        valdor_before::densities_computed);
                    old_times.push_back(before.seconds);
                }
                now = timed(
                    [&](std::size_t& index) {
                        if (!valdor_now::densest_index_by_bounds(
                                sample, h, ascending, valdor_now::BoundedSearch::when_cheaper, index, std::realloc)) {
                            declined = true;
                            index = every_density(sample, h, ascending);
                        }
                    },
                    valdor_now::densities_computed);
                new_times.push_back(now.seconds);
                if (!now_only) ratios.push_back(before.seconds / now.seconds);
            }
            const bool same = now_only || before.index == now.index;
            all_same = all_same && same;
            std::printf("%-14s %10zu %10zu %10zu %10.4g %10.4g %8.2f %s%s\n", shape.c_str(), n, before.densities,
                        now.densities, now_only ? 0.0 : median(old_times), median(new_times),
                        now_only ? 0.0 : median(ratios), same ? "yes" : "NO", declined ? " (every density)" : "");
            std::fflush(stdout);
        }
    }
    return all_same ? 0 : 1;
}
