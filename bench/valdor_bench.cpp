// The seven entries against the plain reference, on the same samples in the
// same process. Every case reports the library's time per call (the
// benchmark's own measure, `lib_ms`), the reference's (`ref_ms`), their
// ratio, and fails when the two gave different bits.
//
// This machine is shared and its speed drifts, so each repetition times the
// reference right after the library, for about as long, and `ratio` is the
// ratio of that pair; the table reports the repetition of median ratio.
// Where one run of the reference takes more than two seconds it is timed
// once per case. kernestim at 30,000 values times the reference on every
// tenth centre (the reference's kernestim is those densities and a search)
// and scales it; `estimated` is then 1.
//
// kernestim is also timed against today's path (`today_ms`, `speedup`):
// every density computed by the library's own kernel_density, the largest
// kept, as kernestim found it before its bounded search. Both must give the
// same bits. From 100,000 values on only the library is timed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "kernel/kernel_density.hpp"
#include "support/bits.hpp"
#include "support/entries.hpp"
#include "support/random.hpp"
#include "support/samples.hpp"

namespace {

// ---------------------------------------------------------------- samples

enum class Shape { normal, mixture, heavy, duplicates, uniform, grid, equal };
const char* name_of(Shape s) {
    switch (s) {
        case Shape::normal: return "normal";
        case Shape::mixture: return "mixture";
        case Shape::heavy: return "heavy";
        case Shape::duplicates: return "duplicates";
        case Shape::uniform: return "uniform";
        case Shape::grid: return "grid";
        case Shape::equal: return "equal";
    }
    return "?";
}

// Unit-scale samples of tests/support/samples.hpp, fixed seeds, and three
// flat ones: uniform, U(0, 1); grid, 0.001 k for k = 0 .. n - 1 (shuffled
// by a fixed seed), whose densities away from the ends differ by rounding
// alone, so that the kernel search can rule out almost nothing; equal,
// every value 1 (its automatic bandwidth is 0, every density NaN).
std::vector<double> make_sample(Shape shape, int n, bool sorted) {
    const std::uint64_t seed = 0x5eed0000u + static_cast<unsigned>(shape) * 7919u + static_cast<unsigned>(n);
    std::vector<double> v;
    switch (shape) {
        case Shape::normal: v = valdor::test::normal_values(n, seed); break;
        case Shape::mixture: v = valdor::test::mixture_values(n, seed); break;
        case Shape::heavy: v = valdor::test::heavy_values(n, seed); break;
        case Shape::duplicates: v = valdor::test::duplicate_values(n, seed); break;
        case Shape::uniform: {
            valdor::test::Random random(seed);
            v.resize(static_cast<std::size_t>(n));
            for (double& x : v) x = random.unit();
            break;
        }
        case Shape::grid: v = valdor::test::shuffled(valdor::test::evenly_spaced(n, 0.0, 0.001), seed); break;
        case Shape::equal: v.assign(static_cast<std::size_t>(n), 1.0); break;
    }
    return sorted ? valdor::test::sorted(std::move(v)) : v;
}

// ---------------------------------------------------------------- cases

using valdor::test::Entry;
const char* name_of(Entry e) { return valdor::test::entry_name(e); }

// given: a fixed width (window estimators: 0.5) or bandwidth (kernel: 0.2);
// auto: zero, so the entry chooses (sorted samples only); rule: the
// rule-of-thumb bandwidth of the sorted sample, passed as given (kernel, and
// kernestim on a shuffled sample).
enum class Width { given, automatic, rule, none };
const char* name_of(Width w) {
    switch (w) {
        case Width::given: return "given";
        case Width::automatic: return "auto";
        case Width::rule: return "rule";
        case Width::none: return "-";
    }
    return "?";
}

struct Case {
    Entry entry;
    Shape shape;
    bool sorted;
    Width width;
    int n;
    bool with_reference = true;
    bool with_today = false;  // kernestim: also time today's path
};

std::string name_of(const Case& c) {
    return std::string(name_of(c.entry)) + "/n:" + std::to_string(c.n) + "/sample:" + name_of(c.shape) +
           "/order:" + (c.sorted ? "sorted" : "shuffled") + "/width:" + name_of(c.width);
}

using valdor::test::Entries;
constexpr const Entries& library = valdor::test::library_entries;
constexpr const Entries& reference = valdor::test::reference_entries;

// One prepared case: its sample, its bandwidth argument and, for kernel, the
// centres (1,000 spread evenly over the sample).
struct Prepared {
    std::vector<double> values;
    double width = 0.0;
    std::vector<int> centres;
};

Prepared prepare(const Case& c) {
    Prepared p;
    p.values = make_sample(c.shape, c.n, c.sorted);
    const bool window = c.entry == Entry::histestim || c.entry == Entry::distestim;
    switch (c.width) {
        case Width::given: p.width = window ? 0.5 : 0.2; break;
        case Width::automatic: p.width = 0.0; break;
        case Width::rule: {
            const std::vector<double> sorted = make_sample(c.shape, c.n, true);
            p.width = smoothPar(sorted.data(), c.n);
            break;
        }
        case Width::none: break;
    }
    const int spread = std::min(c.n, 1000);
    for (int k = 0; k < spread; ++k) {
        p.centres.push_back(static_cast<int>(static_cast<long long>(k) * c.n / spread));
    }
    return p;
}

// Runs the case once with the given entries, returns every double it
// produced, for the comparison of bits.
std::vector<double> run(const Entries& e, const Case& c, const Prepared& p, const std::vector<int>* centres = nullptr) {
    const double* v = p.values.data();
    const int n = c.n;
    double bandwidth = p.width;
    double mode = -7.0;
    switch (c.entry) {
        case Entry::histestim: e.histestim(v, &n, &bandwidth, &mode); return {bandwidth, mode};
        case Entry::distestim: e.distestim(v, &n, &bandwidth, &mode); return {bandwidth, mode};
        case Entry::kernestim:
            if (centres != nullptr) {
                // The reference's kernestim on a subset: its densities there.
                std::vector<double> out;
                if (bandwidth == 0.0) bandwidth = e.smoothPar(v, n);
                for (const int centre : *centres) out.push_back(e.kernel(v, n, bandwidth, centre));
                return out;
            }
            e.kernestim(v, &n, &bandwidth, &mode);
            return {bandwidth, mode};
        case Entry::kernel: {
            std::vector<double> out;
            for (const int centre : p.centres) out.push_back(e.kernel(v, n, bandwidth, centre));
            return out;
        }
        case Entry::quantile: {
            std::vector<double> out;
            for (const double prob : {0.025, 0.25, 0.5, 0.75, 0.975}) out.push_back(e.quantile(v, n, prob));
            return out;
        }
        case Entry::smoothPar: return {e.smoothPar(v, n)};
        case Entry::skewcheck: {
            int positive = 0;
            e.skewcheck(v, &n, &positive);
            return {static_cast<double>(positive)};
        }
    }
    return {};
}

// kernestim as it was before its bounded search: every density, by the
// library's own kernel_density, the first of the largest kept.
std::vector<double> todays_kernestim(const Case& c, const Prepared& p) {
    const valdor::Sample sample(p.values.data(), p.values.size());
    double bandwidth = p.width;
    if (bandwidth == 0.0) bandwidth = smoothPar(p.values.data(), c.n);
    const bool ascending = valdor::is_ascending(sample);
    std::size_t best_index = 0;
    double best_density = valdor::kernel_density(sample, bandwidth, 0, ascending);
    for (std::size_t i = 1; i < sample.size(); ++i) {
        const double density = valdor::kernel_density(sample, bandwidth, i, ascending);
        if (density > best_density) {
            best_density = density;
            best_index = i;
        }
    }
    return {bandwidth, sample[best_index]};
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](double x, double y) { return valdor::test::same_bits(x, y); });
}

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// What one case keeps between the benchmark's calls of it.
struct CaseData {
    Prepared prepared;
    std::vector<int> subset;  // the reference's centres, when it is timed on a subset
    bool verified = false;
    bool same = true;  // the library gave the reference's bits
    double reference_seconds = 0.0;
    bool slow = false;           // one reference run takes more than two seconds
    double today_seconds = 0.0;  // kernestim: today's path
    bool today_timed = false;
    bool today_same = true;
    bool today_slow = false;
};

CaseData& data_of(const Case& c) {
    static std::map<std::string, CaseData> cases;
    const std::string key = name_of(c);
    auto found = cases.find(key);
    if (found == cases.end()) {
        CaseData d;
        d.prepared = prepare(c);
        if (c.entry == Entry::kernestim && c.n >= 30000) {
            for (int i = 0; i < c.n; i += 10) d.subset.push_back(i);
        }
        found = cases.emplace(key, std::move(d)).first;
    }
    return found->second;
}

// Seconds per call of `call`, run until `budget` seconds have passed (at
// least once); `output` gets the doubles of the first call.
template <typename Call>
double seconds_per_call(Call call, double budget, std::vector<double>* output) {
    int runs = 0;
    const Clock::time_point start = Clock::now();
    do {
        std::vector<double> out = call();
        benchmark::DoNotOptimize(out.data());
        if (output != nullptr && runs == 0) *output = std::move(out);
        ++runs;
    } while (seconds_since(start) < budget);
    return seconds_since(start) / runs;
}

// Seconds per call of the reference, run until `budget` seconds have passed.
// On a subset, scaled to the whole entry; `spent` gets the unscaled time of
// one run.
double time_reference(const Case& c, CaseData& d, double budget, std::vector<double>* output = nullptr,
                      double* spent = nullptr) {
    const std::vector<int>* subset = d.subset.empty() ? nullptr : &d.subset;
    double seconds = seconds_per_call([&] { return run(reference, c, d.prepared, subset); }, budget, output);
    if (spent != nullptr) *spent = seconds;
    if (subset != nullptr) seconds *= static_cast<double>(c.n) / static_cast<double>(subset->size());
    return seconds;
}

// Seconds per call of today's kernestim, run until `budget` has passed.
double time_today(const Case& c, CaseData& d, double budget, std::vector<double>* output = nullptr) {
    return seconds_per_call([&] { return todays_kernestim(c, d.prepared); }, budget, output);
}

// Today's path, paired with the library's loop as the reference is; timed
// once per case where one run takes more than two seconds.
void measure_today(benchmark::State& state, const Case& c, CaseData& d, double loop_seconds, double library_seconds) {
    if (!d.today_timed) {
        std::vector<double> expected;
        d.today_seconds = time_today(c, d, 0.0, &expected);
        d.today_slow = d.today_seconds > 2.0;
        d.today_same = same_bits(run(library, c, d.prepared), expected);
        d.today_timed = true;
    } else if (!d.today_slow && loop_seconds >= 0.15) {
        d.today_seconds = time_today(c, d, loop_seconds < 1.0 ? loop_seconds : 1.0);
    }
    if (!d.today_same) state.SkipWithError("the library and today's path gave different bits");
    state.counters["today_ms"] = d.today_seconds * 1e3;
    state.counters["speedup"] = d.today_seconds / library_seconds;
}

void measure(benchmark::State& state, const Case& c) {
    CaseData& d = data_of(c);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        std::vector<double> out = run(library, c, d.prepared);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double loop_seconds = seconds_since(start);
    const double library_seconds = loop_seconds / static_cast<double>(state.iterations());
    state.counters["lib_ms"] = library_seconds * 1e3;
    if (c.with_today) measure_today(state, c, d, loop_seconds, library_seconds);
    if (!c.with_reference) return;

    if (!d.verified) {
        std::vector<double> expected;
        double spent = 0.0;
        d.reference_seconds = time_reference(c, d, 0.0, &expected, &spent);
        d.slow = spent > 2.0;
        d.same = same_bits(run(library, c, d.prepared, d.subset.empty() ? nullptr : &d.subset), expected);
        d.verified = true;
    } else if (!d.slow && loop_seconds >= 0.15) {
        // Timed right after the library, for as long, so that both see the
        // same machine: the ratio of this repetition is a paired one. The
        // benchmark's short trial runs (below its minimum time) keep the last.
        d.reference_seconds = time_reference(c, d, loop_seconds < 1.0 ? loop_seconds : 1.0);
    }
    if (!d.same) state.SkipWithError("the library and the reference gave different bits");
    state.counters["ref_ms"] = d.reference_seconds * 1e3;
    state.counters["ratio"] = d.reference_seconds / library_seconds;
    state.counters["estimated"] = d.subset.empty() ? 0.0 : 1.0;
}

// Five repetitions, three for the cases of several seconds a call. The
// console shows the aggregates; the output file gets every repetition, and
// bench/table.py reports the repetition of median ratio.
void add(const Case& c) {
    const bool long_calls = (c.entry == Entry::kernestim && c.n >= 30000 && c.with_reference) ||
                            (c.n >= 100000 && !c.sorted && c.entry != Entry::kernel);
    benchmark::RegisterBenchmark(name_of(c).c_str(), measure, c)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.2)
        ->Repetitions(long_calls ? 3 : 5)
        ->DisplayAggregatesOnly(true);
}

void register_cases() {
    constexpr Shape shapes[] = {Shape::normal, Shape::mixture, Shape::heavy, Shape::duplicates};
    struct Setting {
        bool sorted;
        Width width;
    };
    for (const Entry entry : {Entry::histestim, Entry::distestim}) {
        for (const int n : {1000, 10000, 30000, 100000}) {
            for (const Shape shape : shapes) {
                for (const Setting s :
                     {Setting{false, Width::given}, Setting{true, Width::given}, Setting{true, Width::automatic}}) {
                    add({entry, shape, s.sorted, s.width, n});
                }
            }
        }
    }
    for (const int n : {1000, 10000, 30000}) {
        for (const Shape shape : {Shape::normal, Shape::mixture, Shape::heavy, Shape::duplicates, Shape::uniform,
                                  Shape::grid, Shape::equal}) {
            for (const Setting s : {Setting{false, Width::given}, Setting{false, Width::rule},
                                    Setting{true, Width::given}, Setting{true, Width::automatic}}) {
                add({Entry::kernestim, shape, s.sorted, s.width, n, true, true});
            }
        }
    }
    // How the bounded search grows: the library alone (today's path takes
    // a minute at 100,000 values and about an hour at a million).
    for (const int n : {100000, 300000, 1000000}) {
        for (const Shape shape : {Shape::normal, Shape::mixture, Shape::heavy}) {
            for (const Setting s : {Setting{false, Width::rule}, Setting{true, Width::automatic}}) {
                add({Entry::kernestim, shape, s.sorted, s.width, n, false});
            }
        }
    }
    for (const int n : {1000, 10000, 30000, 100000}) {
        for (const Shape shape : shapes) {
            for (const Setting s : {Setting{false, Width::given}, Setting{false, Width::rule},
                                    Setting{true, Width::given}, Setting{true, Width::rule}}) {
                add({Entry::kernel, shape, s.sorted, s.width, n});
            }
        }
    }
    for (const int n : {1000, 10000, 30000}) {
        for (const Shape shape : shapes) {
            add({Entry::quantile, shape, true, Width::none, n});
            add({Entry::smoothPar, shape, true, Width::none, n});
            add({Entry::skewcheck, shape, false, Width::none, n});
        }
    }
    // How the sorted path grows: the library alone, up to a million values
    // (the reference would take hours there).
    for (const Entry entry : {Entry::histestim, Entry::distestim}) {
        for (const int n : {1000000}) add({entry, Shape::normal, true, Width::automatic, n, false});
        // The sorted copy of a shuffled sample, and the largest count of a
        // sorted heavy-tailed one (bench/window_paths_bench.cpp has them
        // against the search as it was).
        add({entry, Shape::normal, false, Width::given, 1000000, false});
        add({entry, Shape::heavy, true, Width::automatic, 1000000, false});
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
