#pragma once

namespace valdor {

// The instruction set a whole-sample pass is compiled for. The library is
// built for baseline x86-64; the AVX2 passes are compiled for AVX2 on their
// own (a target attribute on each) and run only when the processor of this
// very call reports AVX2 and the operating system saves its registers. Each
// pass gives the same results on either instruction set: the AVX2 passes only
// compare, and every sum still adds its terms one at a time in ascending
// index order.
enum class InstructionSet { baseline, avx2 };

// The best instruction set this processor runs, asked of cpuid and xgetbv
// on every call: nothing is run at load time and nothing is kept, since the
// library keeps no state between calls. cpuid is slow under a hypervisor
// (microseconds), so callers ask once per call, and only when the passes
// ahead are long enough to pay for it.
InstructionSet best_instruction_set() noexcept;

}  // namespace valdor
