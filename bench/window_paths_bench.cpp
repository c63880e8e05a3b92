// The window estimators' search paths side by side, in one process: the
// path each entry takes (`lib_ms`), the search as it was before the largest
// count and the sorted copy (`today_ms`: every window of a sample out of
// order counted by a whole-sample scan, every window of at least the running
// best count summed on the sorted path) and the plain reference (`ref_ms`),
// each with its ratio to the library. The library's sources are compiled in,
// so that both searches can be called with the half-width the entry would
// use; every case fails when the two searches, or the library and the
// reference, give different bits.
//
// Calls of today's search or of the reference that would take minutes are
// not made (their counters are absent): the reference beyond 30,000 values
// (one normal sample at 100,000 excepted), today's search on a shuffled
// million. Run it with
//   build/bench/bench/valdor_window_bench --benchmark_filter=...
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "reference/reference.hpp"
#include "support/bits.hpp"
#include "support/every_window.hpp"
#include "support/samples.hpp"
#include "window/window.hpp"
#include "window/window_modes.hpp"
#include "window/window_scan.hpp"

namespace {

// normal, mixture, heavy (Cauchy) and duplicates: the named samples of
// tests/support/samples.hpp, as valdor_bench.cpp draws them;
// spread: distinct values 10 apart, so that every window of width 0.5 holds
// one value and every window ties; flat: the values 0 .. n - 1 with width
// n / 2, so that half the windows hold the largest count, each with members
// of its own, and nothing can be pruned.
enum class Shape { normal, mixture, heavy, duplicates, spread, flat };
const char* name_of(Shape s) {
    switch (s) {
        case Shape::normal: return "normal";
        case Shape::mixture: return "mixture";
        case Shape::heavy: return "heavy";
        case Shape::duplicates: return "duplicates";
        case Shape::spread: return "spread";
        case Shape::flat: return "flat";
    }
    return "?";
}

std::vector<double> make_sample(Shape shape, int n, bool sorted) {
    namespace t = valdor::test;
    const std::uint64_t seed = 0x5eed0000u + static_cast<std::uint64_t>(shape) * 7919u + static_cast<std::uint64_t>(n);
    std::vector<double> v;
    switch (shape) {
        case Shape::normal: v = t::normal_values(n, seed); break;
        case Shape::mixture: v = t::mixture_values(n, seed); break;
        case Shape::heavy: v = t::heavy_values(n, seed); break;
        case Shape::duplicates: v = t::duplicate_values(n, seed); break;
        case Shape::spread: {
            t::Random random(seed);
            for (int i = 0; i < n; ++i) v.push_back(10.0 * static_cast<double>(i) + random.unit());
            break;
        }
        case Shape::flat: v = t::evenly_spaced(n, 0.0, 1.0); break;
    }
    return sorted ? t::sorted(std::move(v)) : t::shuffled(std::move(v), seed + 1);
}

enum class Entry { histestim, distestim };

struct Case {
    Entry entry;
    Shape shape;
    bool sorted;
    bool automatic;  // width 0: the automatic width (sorted samples)
    int n;
};

std::string name_of(const Case& c) {
    return std::string(c.entry == Entry::histestim ? "histestim" : "distestim") + "/n:" + std::to_string(c.n) +
           "/sample:" + name_of(c.shape) + "/order:" + (c.sorted ? "sorted" : "shuffled") +
           "/width:" + (c.automatic ? "auto" : "given");
}

double width_of(const Case& c) {
    if (c.automatic) return 0.0;
    return c.shape == Shape::flat ? c.n * 0.5 : 0.5;
}

bool reference_runs(const Case& c) { return c.n <= 30000 || (c.n == 100000 && c.shape == Shape::normal); }
bool today_runs(const Case& c) { return c.sorted || c.n < 1000000; }

using Search = std::optional<double> (*)(valdor::Sample, double, valdor::ScanPlan);
using SortedSearch = std::optional<double> (*)(valdor::Sample, double);

struct Prepared {
    std::vector<double> values;
    double half_width = 0.0;
    valdor::ScanPlan plan{};   // the entry's own
    valdor::ScanPlan today{};  // the search as it was, out of order
    Search search = nullptr;
    SortedSearch every_window = nullptr;  // the search as it was, on the sorted path
};

Prepared prepare(const Case& c) {
    Prepared p;
    p.values = make_sample(c.shape, c.n, c.sorted);
    const valdor::Sample sample(p.values.data(), p.values.size());
    double bandwidth = width_of(c);
    p.half_width = valdor::resolve_half_width(sample, &bandwidth);
    p.plan = valdor::plan_scan(sample, p.half_width);
    p.today = p.plan;
    p.today.by_copy = false;
    const bool histestim = c.entry == Entry::histestim;
    p.search = histestim ? valdor::window_mean_mode : valdor::weighted_window_mode;
    p.every_window = histestim ? valdor::test::window_mean_every_window : valdor::test::weighted_window_every_window;
    return p;
}

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool same(std::optional<double> a, std::optional<double> b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || valdor::test::same_bits(*a, *b);
}

// Seconds per call of `call`, run until `budget` seconds have passed (at
// least once); `result` gets the first call's result.
template <typename Call>
double time_calls(Call call, double budget, std::optional<double>* result) {
    int runs = 0;
    const Clock::time_point start = Clock::now();
    do {
        std::optional<double> out = call();
        benchmark::DoNotOptimize(out);
        if (runs == 0 && result != nullptr) *result = out;
        ++runs;
    } while (seconds_since(start) < budget);
    return seconds_since(start) / runs;
}

struct Timings {
    double today = 0.0;
    double reference = 0.0;
    bool today_slow = false;
    bool reference_slow = false;
    bool verified = false;
    bool same = true;
};

void measure(benchmark::State& state, const Case& c) {
    static std::map<std::string, Prepared> prepared;
    static std::map<std::string, Timings> timings;
    const std::string key = name_of(c);
    if (prepared.find(key) == prepared.end()) prepared.emplace(key, prepare(c));
    const Prepared& p = prepared[key];
    Timings& t = timings[key];
    const valdor::Sample sample(p.values.data(), p.values.size());
    const auto library = [&] { return p.search(sample, p.half_width, p.plan); };
    const auto today = [&] {
        return p.plan.ascending ? p.every_window(sample, p.half_width) : p.search(sample, p.half_width, p.today);
    };
    const auto reference = [&]() -> std::optional<double> {
        const int n = c.n;
        double bandwidth = width_of(c);
        double mode = -7.0;
        (c.entry == Entry::histestim ? valdor::reference::histestim : valdor::reference::distestim)(p.values.data(), &n,
                                                                                                    &bandwidth, &mode);
        return mode;
    };

    std::optional<double> estimate;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        estimate = library();
        benchmark::DoNotOptimize(estimate);
    }
    const double loop_seconds = seconds_since(start);
    const double library_seconds = loop_seconds / static_cast<double>(state.iterations());
    state.counters["lib_ms"] = library_seconds * 1e3;

    // Times the others right after the library, for about as long, so that
    // the ratios of one repetition are paired; a call above two seconds is
    // timed once per case.
    const double budget = std::min(loop_seconds, 1.0);
    if (!t.verified) {
        std::optional<double> out;
        if (today_runs(c)) {
            t.today = time_calls(today, 0.0, &out);
            t.today_slow = t.today > 2.0;
            t.same = t.same && same(out, estimate);
        }
        if (reference_runs(c)) {
            t.reference = time_calls(reference, 0.0, &out);
            t.reference_slow = t.reference > 2.0;
            // The reference writes mode only when a window has a member; -7
            // stands for "not written" in these samples.
            t.same = t.same && same(out, estimate.has_value() ? estimate : std::optional<double>(-7.0));
        }
        t.verified = true;
    } else if (loop_seconds >= 0.15) {
        if (today_runs(c) && !t.today_slow) t.today = time_calls(today, budget, nullptr);
        if (reference_runs(c) && !t.reference_slow) t.reference = time_calls(reference, budget, nullptr);
    }
    if (!t.same) state.SkipWithError("the paths gave different bits");
    if (today_runs(c)) {
        state.counters["today_ms"] = t.today * 1e3;
        state.counters["vs_today"] = t.today / library_seconds;
    }
    if (reference_runs(c)) {
        state.counters["ref_ms"] = t.reference * 1e3;
        state.counters["vs_ref"] = t.reference / library_seconds;
    }
}

void register_cases() {
    struct Setting {
        bool sorted;
        bool automatic;
    };
    for (const Entry entry : {Entry::histestim, Entry::distestim}) {
        for (const int n : {1000, 10000, 100000, 1000000}) {
            for (const Shape shape : {Shape::normal, Shape::mixture, Shape::heavy, Shape::duplicates}) {
                for (const Setting s : {Setting{false, false}, Setting{true, false}, Setting{true, true}}) {
                    const Case c{entry, shape, s.sorted, s.automatic, n};
                    benchmark::RegisterBenchmark(name_of(c).c_str(), measure, c)
                        ->Unit(benchmark::kMillisecond)
                        ->MinTime(0.2)
                        ->Repetitions(3)
                        ->DisplayAggregatesOnly(true);
                }
            }
            // The cases where little or nothing can be pruned, out of order.
            for (const Shape shape : {Shape::spread, Shape::flat}) {
                if (n > 100000) continue;
                const Case c{entry, shape, false, false, n};
                benchmark::RegisterBenchmark(name_of(c).c_str(), measure, c)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.2)
                    ->Repetitions(3)
                    ->DisplayAggregatesOnly(true);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_cases();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
