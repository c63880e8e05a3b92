// The libFuzzer harness of one entry, chosen by VALDOR_FUZZ_ENTRY at compile
// time; fuzz_input.hpp says how the bytes become a call and what is checked.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.hpp"

#ifndef VALDOR_FUZZ_ENTRY
#error "VALDOR_FUZZ_ENTRY must name the entry under test"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return valdor::fuzz::run_input(valdor::test::Entry::VALDOR_FUZZ_ENTRY, data, size);
}
