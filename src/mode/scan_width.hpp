#pragma once

#include <cstddef>

namespace valdor {

// The instruction set a whole-sample pass is written for. The library is
// built for baseline x86-64; the AVX2 passes are compiled for AVX2 on their
// own (a target attribute on each) and run only when the processor of this
// very call reports AVX2 and the operating system saves its registers. Each
// pass gives the same results at either width: the wide passes only compare,
// and every sum still adds its terms one at a time in ascending index order.
enum class ScanWidth { baseline, avx2 };

// The widest pass this processor runs, asked of cpuid and xgetbv on every
// call: nothing is run at load time and nothing is kept. cpuid is slow under
// a hypervisor (microseconds), so callers ask once per call, and only when
// the passes ahead are long enough to pay for it.
ScanWidth widest_scan() noexcept;

}  // namespace valdor
