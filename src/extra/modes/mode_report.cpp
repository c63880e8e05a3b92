#include "extra/modes/mode_report.hpp"

#include <limits>

#include "base/sample.hpp"

namespace valdor {
namespace {

double lower(double a, double b) noexcept { return b < a ? b : a; }
double higher(double a, double b) noexcept { return a < b ? b : a; }

// A value left on the stack of the base scan, with the lowest density of
// the values between it and the value below it on the stack.
struct Ridge {
    std::size_t index;
    double lowest_since;
};

// base[i] for every i, on the side that the scan comes from: the lowest
// density between i and the nearest value of strictly higher density met
// before it, or +0.0 when there is none. The stack holds the values not yet
// overtaken, their densities strictly falling towards the top; the values
// that i overtakes and the stretches between them are exactly those between
// i and the first value that it does not overtake. Each value is pushed and
// popped once.
bool scan_bases(std::span<const double> density, bool from_left, std::span<double> base,
                Reallocate reallocate) noexcept {
    const std::size_t k = density.size();
    ScratchBuffer<Ridge> storage(reallocate);
    if (!storage.reserve(k)) return false;
    Ridge* const stack = storage.data();
    std::size_t depth = 0;
    for (std::size_t step = 0; step < k; ++step) {
        const std::size_t i = from_left ? step : k - 1 - step;
        double lowest = std::numeric_limits<double>::infinity();
        while (depth > 0 && density[stack[depth - 1].index] <= density[i]) {
            --depth;
            lowest = lower(lower(lowest, stack[depth].lowest_since), density[stack[depth].index]);
        }
        base[i] = depth == 0 ? 0.0 : lowest;
        stack[depth++] = {i, lowest};
    }
    return true;
}

bool is_peak(std::span<const double> density, std::size_t i) noexcept {
    const std::size_t k = density.size();
    return (i == 0 || density[i] > density[i - 1]) && (i + 1 == k || density[i] >= density[i + 1]);
}

// The leftmost lowest density strictly between two peaks (there is at
// least one value between them: a peak is not above the value after it, and
// the next peak is above the value before it).
std::size_t boundary_between(std::span<const double> density, std::size_t left, std::size_t right) noexcept {
    std::size_t lowest = left + 1;
    for (std::size_t i = left + 2; i < right; ++i) {
        if (density[i] < density[lowest]) lowest = i;
    }
    return lowest;
}

}  // namespace

bool report_modes(std::span<const DistinctValue> distinct, std::span<const std::size_t> present,
                  std::span<const double> density, std::size_t finite_count, double min_prominence,
                  ScratchBuffer<ModeRow>& rows, Reallocate reallocate) noexcept {
    const std::size_t k = density.size();
    double highest = density[0];
    for (const double d : density) highest = higher(highest, d);
    const double threshold = min_prominence * highest;

    ScratchBuffer<double> bases(reallocate);
    if (!bases.reserve(2 * k)) return false;
    const std::span<double> left_base(bases.data(), k);
    const std::span<double> right_base(bases.data() + k, k);
    if (!scan_bases(density, true, left_base, reallocate) || !scan_bases(density, false, right_base, reallocate)) {
        return false;
    }

    struct Mode {
        std::size_t peak;
        std::size_t location;
        double prominence;
    };
    ScratchBuffer<Mode> modes(reallocate);
    for (std::size_t i = 0; i < k; ++i) {
        if (!is_peak(density, i)) continue;
        const double prominence = density[i] - higher(left_base[i], right_base[i]);
        if (!(density[i] == highest || prominence >= threshold)) continue;
        std::size_t location = i;
        if (density[i] == highest) {
            for (std::size_t j = i + 1; j < k && density[j] == highest; ++j) {
                if (distinct[present[j]].first_index < distinct[present[location]].first_index) location = j;
            }
        }
        if (!modes.push({i, location, prominence})) return false;
    }

    // Basins in positions among all distinct values: a boundary at present
    // position b starts its basin at distinct[present[b]].
    const double n = as_double(finite_count);
    std::size_t basin_begin = 0;
    for (std::size_t m = 0; m < modes.size(); ++m) {
        const std::size_t basin_end = m + 1 < modes.size()
                                          ? present[boundary_between(density, modes[m].peak, modes[m + 1].peak)]
                                          : distinct.size();
        std::size_t held = 0;
        for (std::size_t i = basin_begin; i < basin_end; ++i) held += distinct[i].multiplicity;
        const std::size_t at = modes[m].location;
        const ModeRow row{distinct[present[at]].value,   density[at],
                          modes[m].prominence,           distinct[basin_begin].value,
                          distinct[basin_end - 1].value, as_double(held) / n};
        if (!rows.push(row)) return false;
        basin_begin = basin_end;
    }
    return true;
}

}  // namespace valdor
