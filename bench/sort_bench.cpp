// The sorted copies' radix sort against the comparison sorts they had
// before, side by side in one process: histestim and distestim on unsorted
// samples of 100 to 10^7 values (given width 0.5), kernestim on unsorted
// samples of 10^3 to 10^7 values (the rule-of-thumb bandwidth of the sample,
// given), and the sort alone on 10^7 records. Both libraries are the
// library's sources compiled in; the baseline is compiled a second time, in
// a namespace of its own with its entries renamed, and reaches
// bench/comparison_sort/base/radix_sort.hpp, the comparison sorts, in place
// of the radix sort. Every case fails when the two give different bits.
//
// Each repetition times both, one right after the other (which one first
// alternates), so that the ratio of a repetition is a paired one; a row is
// the repetition of median ratio. Run it pinned to one core:
//   taskset -c 3 build/bench/bench/valdor_sort_bench [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/radix_sort.hpp"
#include "support/bits.hpp"
#include "support/samples.hpp"
#include "valdor.h"

extern "C" {
void comparison_sort_histestim(const double* values, const int* count, double* bandwidth, double* mode);
void comparison_sort_distestim(const double* values, const int* count, double* bandwidth, double* mode);
void comparison_sort_kernestim(const double* values, const int* count, double* bandwidth, double* mode);
}

namespace {

using Estimator = void (*)(const double*, const int*, double*, double*);

struct Case {
    std::string name;
    std::vector<double> values;
    double width;
    Estimator library;
    Estimator baseline;
};

// The bits an estimator gives: the width it writes back and the mode.
std::vector<double> call(Estimator estimator, const Case& c) {
    const int n = static_cast<int>(c.values.size());
    double width = c.width;
    double mode = valdor::test::unwritten();
    estimator(c.values.data(), &n, &width, &mode);
    return {width, mode};
}

// Seconds per call of `run`, called until a tenth of a second has passed
// (once for the long calls).
double seconds_of(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    int calls = 0;
    double seconds = 0.0;
    do {
        run();
        ++calls;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (seconds < 0.1);
    return seconds / calls;
}

struct Pair {
    double library;
    double baseline;
    double ratio() const { return baseline / library; }
};

// The repetition of median ratio among `repetitions` paired ones.
Pair median_pair(int repetitions, const std::function<void()>& library, const std::function<void()>& baseline) {
    std::vector<Pair> pairs;
    for (int r = 0; r < repetitions; ++r) {
        Pair p{};
        if (r % 2 == 0) {
            p.library = seconds_of(library);
            p.baseline = seconds_of(baseline);
        } else {
            p.baseline = seconds_of(baseline);
            p.library = seconds_of(library);
        }
        pairs.push_back(p);
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.ratio() < b.ratio(); });
    return pairs[pairs.size() / 2];
}

void report(const std::string& name, const Pair& p, const char* note) {
    std::printf("| %s | %.4g | %.4g | %.2f | %s |\n", name.c_str(), p.library * 1e3, p.baseline * 1e3, p.ratio(), note);
    std::fflush(stdout);
}

std::vector<double> sample_of(const std::string& shape, int n) {
    const std::uint64_t seed = 0x5eed0000u + static_cast<std::uint64_t>(n) + shape.size() * 7919u;
    if (shape == "normal") return valdor::test::normal_values(n, seed);
    if (shape == "mixture") return valdor::test::mixture_values(n, seed);
    return valdor::test::heavy_values(n, seed);
}

struct Record {
    double value;
    std::uint32_t index;
};

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("| case | radix ms | comparison ms | ratio | bits |\n|---|---|---|---|---|\n");
    bool all_same = true;

    // The sort alone, as the window copy sorts: 10^7 records of a normal
    // sample, in index order.
    {
        const std::vector<double> values = sample_of("normal", 10'000'000);
        std::vector<Record> records(values.size());
        std::vector<Record> radix;
        std::vector<Record> comparison;
        for (std::size_t i = 0; i < values.size(); ++i) records[i] = {values[i], static_cast<std::uint32_t>(i)};
        const Pair p = median_pair(
            repetitions,
            [&] {
                radix = records;
                valdor::sort_by_value(std::span<Record>(radix));
            },
            [&] {
                comparison = records;
                std::sort(comparison.begin(), comparison.end(),
                          [](const Record& a, const Record& b) { return a.value < b.value; });
            });
        const bool same = std::equal(radix.begin(), radix.end(), comparison.begin(),
                                     [](const Record& a, const Record& b) { return a.value == b.value; });
        all_same = all_same && same;
        report("sort alone (copy included), 10^7 normal records", p, same ? "same values" : "DIFFERENT");
    }

    std::vector<Case> cases;
    // Smaller samples: no slower below the threshold, or where the sort is
    // a small part of the call.
    for (const int n : {100, 1000, 100'000}) {
        const std::vector<double> values = sample_of("normal", n);
        const std::string size = n == 100 ? "100" : n == 1000 ? "10^3" : "10^5";
        cases.push_back(
            {"histestim, " + size + " unsorted normal, width 0.5", values, 0.5, histestim, comparison_sort_histestim});
        cases.push_back(
            {"distestim, " + size + " unsorted normal, width 0.5", values, 0.5, distestim, comparison_sort_distestim});
    }
    for (const char* shape : {"normal", "mixture", "heavy"}) {
        const int n = 10'000'000;
        const std::vector<double> values = sample_of(shape, n);
        cases.push_back({std::string("histestim, 10^7 unsorted ") + shape + ", width 0.5", values, 0.5, histestim,
                         comparison_sort_histestim});
        cases.push_back({std::string("distestim, 10^7 unsorted ") + shape + ", width 0.5", values, 0.5, distestim,
                         comparison_sort_distestim});
    }
    for (const int n : {1'000, 1'000'000, 10'000'000}) {
        for (const char* shape : {"normal", "mixture", "heavy"}) {
            if (n != 1'000'000 && std::string(shape) != "normal") continue;
            std::vector<double> values = sample_of(shape, n);
            const double rule = smoothPar(valdor::test::sorted(values).data(), n);
            const std::string size = n == 1'000 ? "10^3" : n == 1'000'000 ? "10^6" : "10^7";
            cases.push_back({"kernestim, " + size + " unsorted " + shape + ", rule-of-thumb bandwidth",
                             std::move(values), rule, kernestim, comparison_sort_kernestim});
        }
    }
    for (const Case& c : cases) {
        const std::vector<double> library = call(c.library, c);
        const std::vector<double> baseline = call(c.baseline, c);
        const bool same =
            valdor::test::same_bits(library[0], baseline[0]) && valdor::test::same_bits(library[1], baseline[1]);
        all_same = all_same && same;
        const Pair p = median_pair(
            repetitions, [&] { call(c.library, c); }, [&] { call(c.baseline, c); });
        report(c.name, p, same ? "same" : "DIFFERENT");
    }
    return all_same ? 0 : 1;
}
