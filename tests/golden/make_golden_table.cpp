// Writes the golden table (format in golden_table.hpp) from the plain
// reference:
//   valdor_golden_generator > tests/golden/golden_table.txt
// or, with --check <table>, compares what it would write with that file
// (a test on every architecture: the reference itself must give these bits).
//
// The samples are small hand-made cases of quantile and the window
// estimators (the unit tests' cases among them), then generated samples of
// every shape (support/generators.hpp, which gives the same values
// everywhere). Widths are never zero: the automatic width needs pow, whose
// last bit may differ between platforms.

#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "golden/golden_table.hpp"
#include "support/agreement.hpp"
#include "support/generators.hpp"

namespace {

using valdor::test::Entry;
using valdor::test::to_bits;
using valdor::test::golden::bits_text;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Example {
    const char* name;
    std::vector<double> values;
    std::vector<double> widths;
};

// Results as bits, every NaN as the one quiet NaN: which NaN an operation
// gives differs between architectures, and a NaN equals any other here.
std::string result_text(double v) { return bits_text(v != v ? 0x7ff8000000000000ull : to_bits(v)); }

void write_sample(std::ostream& out, const std::string& name, const std::vector<double>& values,
                  const std::vector<double>& probs, const std::vector<double>& widths) {
    const int count = static_cast<int>(values.size());
    out << "sample " << name << ' ' << count;
    for (const double v : values) out << ' ' << bits_text(to_bits(v));
    out << '\n';
    for (const double prob : probs) {
        const auto o =
            valdor::test::call(valdor::test::reference_entries, Entry::quantile, values.data(), count, {prob, 0, 0});
        out << "quantile " << name << ' ' << bits_text(to_bits(prob)) << ' ' << result_text(o.value) << '\n';
    }
    for (const Entry entry : {Entry::histestim, Entry::distestim}) {
        for (const double width : widths) {
            const auto o =
                valdor::test::call(valdor::test::reference_entries, entry, values.data(), count, {width, 0, 0});
            out << valdor::test::entry_name(entry) << ' ' << name << ' ' << bits_text(to_bits(width)) << ' '
                << result_text(o.bandwidth) << ' '
                << (valdor::test::is_unwritten(o.mode) ? std::string("unwritten") : result_text(o.mode)) << '\n';
        }
    }
}

std::string table() {
    std::ostringstream out;
    out << "# Golden results of quantile, and of histestim and distestim with a given width, from the plain\n"
           "# reference; written by tests/golden/make_golden_table.cpp (format in golden_table.hpp).\n";
    std::vector<double> forty;
    for (int v = 1; v <= 40; ++v) forty.push_back(v);
    const std::vector<double> thirty_nine(forty.begin(), forty.end() - 1);
    const std::vector<Example> examples = {
        {"empty", {}, {3.0}},
        {"one", {2.5}, {1.0}},
        {"three", {1, 2, 4}, {1.0, 2.0}},
        {"four", {1, 2, 3, 4}, {2.0}},
        {"thirty_nine", thirty_nine, {1.0}},
        {"forty", forty, {6.0, 2.0}},
        {"negative_zero", {-0.0, -0.0, 0.0}, {1.0}},
        {"infinite_ends", {-inf, 1, 2, inf}, {1.0, inf}},
        {"unsorted_four", {5, 1, 3, 2}, {2.0}},
        {"two_means", {1, 2, 2.1, 3, 7}, {1.0}},
        {"one_members", {1, 5, 9}, {1.0}},
        {"pairs", {1, 2, 5, 5}, {2.0}},
        {"tightest", {1, 2, 3, 10, 10.5, 11}, {2.0}},
        {"near_pair", {1, 1.5}, {1.0}},
        {"equal", {2, 2, 2}, {0.5}},
        {"small_three", {1, 2, 3}, {-1.0, nan, inf}},
        {"absorbed", {1e20, 1e20, 3e20}, {-2.0}},
        {"nan_first", {nan, 1, 5, 9}, {1.0}},
        {"nan_window", {nan, 1, 2, 3}, {2.0}},
        {"descending", {9, 5, 1}, {1.0}},
        {"unsorted_twelve", {4, 5, 8, 0, 7, 3, 0, 2, 1, 5, 7, 3}, {1.0}},
    };
    const std::vector<double> example_probs = {0.025, 0.25, 0.5, 0.75, 0.975, 0.1, 0.9};
    for (const Example& e : examples) write_sample(out, e.name, e.values, example_probs, e.widths);

    // Generated samples: every shape, sorted and not, full mantissas.
    for (std::uint64_t seed = 1; seed <= 48; ++seed) {
        valdor::test::Random random(seed * 7919);
        const auto shape = valdor::test::all_shapes[seed % std::size(valdor::test::all_shapes)];
        const int count = random.between(1, 48);
        const std::vector<double> values = valdor::test::make_sample(random, shape, count, seed % 2 == 0);
        std::vector<double> probs;
        for (int k = 0; k < 8; ++k) probs.push_back(valdor::test::random_prob(random, count));
        std::vector<double> widths;
        while (widths.size() < 3) {
            const double width = valdor::test::random_width(random, values);
            if (width != 0.0) widths.push_back(width);
        }
        write_sample(out, std::string("generated_") + std::to_string(seed) + "_" + valdor::test::shape_name(shape),
                     values, probs, widths);
    }
    // Samples whose windows tie in member count, so that the estimate rests on
    // comparisons of nearly equal sums.
    const valdor::test::Shape tying[] = {valdor::test::Shape::symmetric, valdor::test::Shape::evenly_spaced,
                                         valdor::test::Shape::runs, valdor::test::Shape::clusters};
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        valdor::test::Random random(seed * 104729);
        const auto shape = tying[seed % std::size(tying)];
        const int count = random.between(10, 60);
        const std::vector<double> values = valdor::test::make_sample(random, shape, count, seed % 2 == 0);
        std::vector<double> widths;
        while (widths.size() < 4) {
            const double width = valdor::test::random_width(random, values);
            if (width > 0.0 && width < valdor::test::inf) widths.push_back(width);
        }
        write_sample(out, std::string("ties_") + std::to_string(seed) + "_" + valdor::test::shape_name(shape), values,
                     {0.5}, widths);
    }
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string expected = table();
    if (argc == 3 && std::string(argv[1]) == "--check") {
        std::ifstream in(argv[2]);
        std::stringstream committed;
        committed << in.rdbuf();
        if (committed.str() == expected) return 0;
        std::istringstream a(committed.str()), b(expected);
        std::string line_a, line_b;
        for (int line = 1;; ++line) {
            const bool more_a = static_cast<bool>(std::getline(a, line_a));
            const bool more_b = static_cast<bool>(std::getline(b, line_b));
            if (line_a != line_b || more_a != more_b) {
                std::cerr << argv[2] << ':' << line << " differs from what the reference gives here:\n  table:     "
                          << (more_a ? line_a : "(end)") << "\n  reference: " << (more_b ? line_b : "(end)") << '\n';
                return 1;
            }
            if (!more_a) return 1;
        }
    }
    if (argc != 1) {
        std::cerr << "usage: " << argv[0] << " [--check <table>]\n";
        return 2;
    }
    std::cout << expected;
    return 0;
}
