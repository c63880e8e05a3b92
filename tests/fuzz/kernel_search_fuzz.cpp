// The fuzz harness of kernestim's bounded search (valdor_fuzz_kernel_search),
// and with VALDOR_FUZZ_REPLAY a program that runs it once on each file or
// directory named on its command line (valdor_fuzz_search_replay). The
// shared library keeps the search hidden, so the library's sources are
// compiled in, as in tests/fastpath.
//
// The bytes decode as a kernestim call (fuzz_input.hpp), the number being
// the bandwidth as given (a zero one too: no automatic bandwidth here). The
// search is made to run whenever it can, on a copy of the sample at the very
// end of a heap block of its size; it must name a value with the bits of the
// reference's choice, the first of the largest reference densities; so
// must the ranked candidates for threads, each under its bound.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_input.hpp"
#include "kernel/kernel_density.hpp"
#include "kernel/kernel_search.hpp"

namespace {

double reference_choice(const double* values, int count, double bandwidth) {
    int index = 0;
    double best = valdor::reference::kernel(values, count, bandwidth, 0);
    for (int i = 1; i < count; ++i) {
        const double density = valdor::reference::kernel(values, count, bandwidth, i);
        if (density > best) {
            best = density;
            index = i;
        }
    }
    return values[index];
}

// The ranked candidates for one thread and for eight: each bound at least
// its density, and among them kernestim's choice (the first index of the
// largest density) names the expected value.
void check_ranked_candidates(valdor::Sample sample, double bandwidth, double expected) {
    const bool ascending = valdor::is_ascending(sample);
    for (const int sharers : {1, 8}) {
        valdor::ScratchBuffer<valdor::RankedCandidate> ranked;
        if (valdor::ranked_candidates(sample, bandwidth, ascending, valdor::BoundedSearch::always, sharers, ranked) !=
            valdor::Candidates::listed) {
            continue;
        }
        std::size_t chosen = sample.size();
        double best = 0.0;
        for (const valdor::RankedCandidate& c : ranked.span()) {
            const double density = valdor::kernel_density(sample, bandwidth, c.index, ascending);
            if (density > c.bound) {
                std::fprintf(stderr, "ranked for %d, bandwidth %s: index %u has density %s above its bound %s\n",
                             sharers, valdor::test::hex(bandwidth).c_str(), c.index, valdor::test::hex(density).c_str(),
                             valdor::test::hex(c.bound).c_str());
                std::abort();
            }
            if (chosen == sample.size() || density > best || (density == best && c.index < chosen)) {
                chosen = c.index;
                best = density;
            }
        }
        if (chosen >= sample.size() || !valdor::test::same_bits(sample[chosen], expected)) {
            std::fprintf(stderr, "ranked for %d, bandwidth %s: index %zu, expected the value %s\n", sharers,
                         valdor::test::hex(bandwidth).c_str(), chosen, valdor::test::hex(expected).c_str());
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const valdor::fuzz::FuzzCall call = valdor::fuzz::decode(valdor::test::Entry::kernestim, data, size);
    if (call.count <= 0) return 0;
    const std::size_t n = call.values.size();
    const std::unique_ptr<double[]> values(new double[n]);
    std::memcpy(values.get(), call.values.data(), n * sizeof(double));
    const valdor::Sample sample(values.get(), n);
    const double bandwidth = call.parameters.number;
    std::size_t index = n;
    if (!valdor::densest_index_by_bounds(sample, bandwidth, valdor::is_ascending(sample), valdor::BoundedSearch::always,
                                         index)) {
        return 0;
    }
    const double expected = reference_choice(values.get(), call.count, bandwidth);
    if (index >= n || !valdor::test::same_bits(values[index], expected)) {
        std::fprintf(stderr,
                     "kernel search, bandwidth %s: index %zu, expected the value %s\n  sample of %zu values %s\n",
                     valdor::test::hex(bandwidth).c_str(), index, valdor::test::hex(expected).c_str(), n,
                     valdor::test::describe(call.values).c_str());
        std::abort();
    }
    check_ranked_candidates(sample, bandwidth, expected);
    return 0;
}

#ifdef VALDOR_FUZZ_REPLAY
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    int inputs = 0;
    const auto replay = [&](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    };
    for (int i = 1; i < argc; ++i) {
        if (std::filesystem::is_directory(argv[i])) {
            for (const auto& file : std::filesystem::directory_iterator(argv[i])) {
                if (file.is_regular_file()) replay(file.path());
            }
        } else {
            replay(argv[i]);
        }
    }
    std::printf("kernel search: replayed %d inputs\n", inputs);
    return inputs > 0 ? 0 : 1;
}
#endif
