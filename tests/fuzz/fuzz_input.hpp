#pragma once

// How a fuzz input's bytes become one call of an entry.
//
//   byte 0       flags: bits 0-1 choose the count (0, 1: the number of values;
//                2: 0 and no values; 3: a negative count, from the next byte),
//                bit 2 sorts the values ascending (NaNs stay in place)
//   [byte]       only for a negative count: -(b + 1), or INT_MIN for 255
//   number       the parameter: quantile's prob, kernel's bandwidth, the
//                estimators' bandwidth (for skewcheck: its first byte is the
//                value of `positive` before the call, as a signed byte)
//   [byte]       only for kernel: the centre, b - 2 (so -2 .. 253), or for
//                b = 255 the count itself
//   numbers...   the values, at most 256, until the input ends
//
// A number is one tag byte t: t < 0x80 gives (t - 64) / 4, a quarter step
// from -16 to 15.75 (so that equal values and exact ties are common);
// 0x80 .. 0xbf picks one of the special values below; 0xc0 .. 0xff takes the
// next 8 bytes as the bits of a double (little-endian, zero-padded at the end
// of the input).

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "support/agreement.hpp"
#include "support/generators.hpp"

namespace valdor::fuzz {

constexpr std::size_t most_values = 256;

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

    double number() {
        static constexpr double specials[] = {0.0,
                                              -0.0,
                                              1.0,
                                              -1.0,
                                              0.5,
                                              2.0,
                                              3.0,
                                              10.0,
                                              0.1,
                                              1.0 / 3.0,
                                              0.025,
                                              0.975,
                                              0.25,
                                              0.75,
                                              0.05,
                                              1e-17,
                                              1e-300,
                                              0x1p-1074,
                                              -0x1p-1074,
                                              0x1p-1022,
                                              0x1.8p-1070,
                                              1e20,
                                              3e20,
                                              1e300,
                                              -1e300,
                                              1e308,
                                              -1e308,
                                              std::numeric_limits<double>::max(),
                                              -std::numeric_limits<double>::max(),
                                              test::inf,
                                              -test::inf,
                                              std::numeric_limits<double>::quiet_NaN(),
                                              test::from_bits(0xfff8000000000000ull),
                                              test::from_bits(0x7ff4000000000000ull),
                                              test::from_bits(0x7ff8000000000123ull),
                                              1.0 + 0x1p-52,
                                              0x1.fffffffffffffp-1,
                                              100.0,
                                              1e9,
                                              -7.25};
        const std::uint8_t tag = byte();
        if (tag < 0x80) return (static_cast<int>(tag) - 64) / 4.0;
        if (tag < 0xc0) return specials[(tag - 0x80u) % (sizeof specials / sizeof specials[0])];
        std::uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) bits |= static_cast<std::uint64_t>(byte()) << (8 * k);
        // The marker of an unwritten mode must not occur in a sample.
        return bits == test::unwritten_bits ? std::numeric_limits<double>::quiet_NaN() : test::from_bits(bits);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct FuzzCall {
    std::vector<double> values;
    int count = 0;
    test::Parameters parameters;
};

inline FuzzCall decode(test::Entry entry, const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    FuzzCall call;
    const std::uint8_t flags = in.byte();
    const int count_kind = flags & 3;
    const bool sorted = (flags & 4) != 0;
    int negative_count = 0;
    if (count_kind == 3) {
        const std::uint8_t b = in.byte();
        negative_count = b == 255 ? INT_MIN : -(static_cast<int>(b) + 1);
    }
    if (entry == test::Entry::skewcheck) {
        call.parameters.positive = static_cast<std::int8_t>(in.byte());
    } else if (entry != test::Entry::smoothPar) {
        call.parameters.number = in.number();
    }
    int center_byte = 0;
    if (entry == test::Entry::kernel) center_byte = in.byte();
    if (count_kind < 2) {
        while (!in.done() && call.values.size() < most_values) call.values.push_back(in.number());
    }
    if (sorted) test::sort_ascending(call.values);
    call.count = count_kind == 2 ? 0 : count_kind == 3 ? negative_count : static_cast<int>(call.values.size());
    call.parameters.center = center_byte == 255 ? call.count : center_byte - 2;
    return call;
}

// One fuzz input: the call it decodes to, made on the library with the
// sample at the very end of a heap block of exactly its size, must give what
// the reference gives, write what it writes and leave every bit of the
// sample in place. A difference is printed with the sample and aborts.
inline int run_input(test::Entry entry, const std::uint8_t* data, std::size_t size) {
    const FuzzCall call = decode(entry, data, size);
    const std::string problem = test::check(entry, call.values, call.count, call.parameters);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n  sample of %zu values %s\n", problem.c_str(), call.values.size(),
                     test::describe(call.values).c_str());
        std::abort();
    }
    return 0;
}

}  // namespace valdor::fuzz
