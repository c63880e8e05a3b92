// The fuzz harness of one entry, chosen by VALDOR_FUZZ_ENTRY at compile time:
// the input decodes into a sample, a count and the parameters (see
// fuzz_input.hpp); the sample is placed at the very end of a heap block of
// exactly its size; the library must give what the reference gives, write
// what it writes, and leave every bit of the sample in place. Any difference
// is printed with the sample and aborts.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "support/agreement.hpp"

#ifndef VALDOR_FUZZ_ENTRY
#error "VALDOR_FUZZ_ENTRY must name the entry under test"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr valdor::test::Entry entry = valdor::test::Entry::VALDOR_FUZZ_ENTRY;
    const valdor::fuzz::FuzzCall call = valdor::fuzz::decode(entry, data, size);
    const std::string problem = valdor::test::check(entry, call.values, call.count, call.parameters);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n  sample of %zu values %s\n", problem.c_str(), call.values.size(),
                     valdor::test::describe(call.values).c_str());
        std::abort();
    }
    return 0;
}
