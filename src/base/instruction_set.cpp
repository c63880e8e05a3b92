/*
 * Grants avx2 only after the processor and the operating system pass every check in turn; any
 * failure yields baseline.
 */
#include "base/instruction_set.hpp"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace valdor {

InstructionSet best_instruction_set() noexcept {
#if defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return InstructionSet::baseline;
    const bool os_saves_extended_state = (ecx & (1u << 27)) != 0;  // OSXSAVE
    const bool has_avx = (ecx & (1u << 28)) != 0;
    if (!os_saves_extended_state || !has_avx) return InstructionSet::baseline;
    // XCR0 bits 1 and 2: the operating system saves the XMM and YMM halves.
    unsigned xcr0_low = 0, xcr0_high = 0;
    // xgetbv raises an invalid-opcode fault unless OSXSAVE is set, so the early return above must
    // stay ahead of it.
    __asm__ volatile("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0u));
    if ((xcr0_low & 0x6u) != 0x6u) return InstructionSet::baseline;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return InstructionSet::baseline;
    // Leaf 7 EBX bit 5 reports AVX2, which AVX alone does not imply.
    return (ebx & (1u << 5)) != 0 ? InstructionSet::avx2 : InstructionSet::baseline;
#else
    return InstructionSet::baseline;
#endif
}

}  // namespace valdor
