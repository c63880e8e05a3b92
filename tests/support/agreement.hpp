#pragma once

// One call of an entry, made on the library and on the plain reference, and
// the comparison of everything the two give back: the returned value, the
// out-parameters (bit for bit, NaN equal to NaN whatever its payload, -0.0
// unequal to +0.0) and whether each out-parameter was written at all. No
// GoogleTest dependency: the fuzz harnesses and the guard-page tests use it
// as well.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/bits.hpp"
#include "support/entries.hpp"

namespace valdor::test {

// What the caller passes besides the sample. `number` is the probability of
// quantile, the bandwidth of kernel and the in-out bandwidth of the host
// estimators; `center` is kernel's index; `positive` what skewcheck's
// out-parameter holds before the call.
struct Parameters {
    double number = 0.0;
    int center = 0;
    int positive = 7;
};

// Everything one call gives back. Fields that the entry does not produce stay
// at their initial values in both implementations.
struct Outcome {
    double value = 0.0;      // value entries
    double bandwidth = 0.0;  // host estimators: the in-out bandwidth after the call
    double mode = 0.0;       // host estimators: unwritten() when not written
    int positive = 0;        // skewcheck
    int count_after = 0;     // host entries: the count location after the call
};

inline Outcome call(const Entries& entries, Entry entry, const double* values, int count,
                    const Parameters& parameters) {
    Outcome out;
    int count_location = count;
    out.bandwidth = parameters.number;
    out.mode = unwritten();
    out.positive = parameters.positive;
    switch (entry) {
        case Entry::skewcheck: entries.skewcheck(values, &count_location, &out.positive); break;
        case Entry::quantile: out.value = entries.quantile(values, count, parameters.number); break;
        case Entry::smoothPar: out.value = entries.smoothPar(values, count); break;
        case Entry::kernel: out.value = entries.kernel(values, count, parameters.number, parameters.center); break;
        case Entry::kernestim: entries.kernestim(values, &count_location, &out.bandwidth, &out.mode); break;
        case Entry::histestim: entries.histestim(values, &count_location, &out.bandwidth, &out.mode); break;
        case Entry::distestim: entries.distestim(values, &count_location, &out.bandwidth, &out.mode); break;
    }
    out.count_after = count_location;
    return out;
}

inline std::string show(double v) { return is_unwritten(v) ? std::string("not written") : hex(v); }

inline std::string show(Entry entry, const Outcome& o) {
    switch (entry) {
        case Entry::skewcheck: return "positive " + std::to_string(o.positive);
        case Entry::quantile:
        case Entry::smoothPar:
        case Entry::kernel: return hex(o.value);
        default: return "bandwidth " + show(o.bandwidth) + ", mode " + show(o.mode);
    }
}

inline std::string show(Entry entry, int count, const Parameters& p) {
    std::string text = std::string(entry_name(entry)) + " count " + std::to_string(count);
    switch (entry) {
        case Entry::skewcheck: return text + " positive " + std::to_string(p.positive);
        case Entry::smoothPar: return text;
        case Entry::quantile: return text + " prob " + hex(p.number);
        case Entry::kernel: return text + " bandwidth " + hex(p.number) + " center " + std::to_string(p.center);
        default: return text + " bandwidth " + hex(p.number);
    }
}

// Empty when the two outcomes agree, else what differs.
inline std::string difference(Entry entry, const Outcome& library, const Outcome& reference) {
    bool same = library.count_after == reference.count_after;
    switch (entry) {
        case Entry::skewcheck: same = same && library.positive == reference.positive; break;
        case Entry::quantile:
        case Entry::smoothPar:
        case Entry::kernel: same = same && same_bits(library.value, reference.value); break;
        default:
            same = same && same_bits(library.bandwidth, reference.bandwidth) &&
                   is_unwritten(library.mode) == is_unwritten(reference.mode) &&
                   same_bits(library.mode, reference.mode);
    }
    if (same) return {};
    std::string text = "library " + show(entry, library) + "; reference " + show(entry, reference);
    if (library.count_after != reference.count_after) text += "; the count location was changed";
    return text;
}

// The values copied into a heap block of exactly their size, so that a read
// past either end is caught by AddressSanitizer.
class ExactArray {
public:
    explicit ExactArray(const std::vector<double>& values)
        : size_(values.size()), data_(new double[values.size() > 0 ? values.size() : 1]) {
        std::copy(values.begin(), values.end(), data_.get());
    }
    const double* data() const { return size_ > 0 ? data_.get() : data_.get() + 1; }
    bool unchanged_from(const std::vector<double>& values) const {
        for (std::size_t i = 0; i < size_; ++i) {
            if (to_bits(data_[i]) != to_bits(values[i])) return false;
        }
        return true;
    }

private:
    std::size_t size_;
    std::unique_ptr<double[]> data_;
};

// Calls the entry on the library with `library_values` (which the caller has
// filled with the bits of `values`, wherever it placed them) and on the
// reference with a copy of `values`. Returns an empty string when both agree
// and the library left every bit of its sample in place, else a description
// of the call and of what differs.
inline std::string check(Entry entry, const double* library_values, const std::vector<double>& values, int count,
                         const Parameters& parameters) {
    const std::vector<double> reference_values = values;
    const Outcome expected = call(reference_entries, entry, reference_values.data(), count, parameters);
    const Outcome actual = call(library_entries, entry, library_values, count, parameters);
    std::string problem = difference(entry, actual, expected);
    if (!values.empty() && std::memcmp(library_values, values.data(), values.size() * sizeof(double)) != 0)
        problem += (problem.empty() ? "" : "; ") + std::string("the sample was changed");
    if (problem.empty()) return {};
    return show(entry, count, parameters) + ": " + problem;
}

// The same, with the sample in a heap block of exactly `count` values (none
// for a count of 0 or less), so that AddressSanitizer reports any read
// outside it.
inline std::string check(Entry entry, const std::vector<double>& values, int count, const Parameters& parameters) {
    const std::vector<double> visible(values.begin(), values.begin() + (count > 0 ? count : 0));
    const ExactArray exact(visible);
    return check(entry, exact.data(), visible, count, parameters);
}

}  // namespace valdor::test
