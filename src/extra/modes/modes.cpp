#include "extra/modes/modes.hpp"

#include <limits>

#include "base/arithmetic.hpp"
#include "extra/modes/distinct_values.hpp"
#include "extra/modes/mode_densities.hpp"

namespace valdor {

ModesOutcome modes_of(Sample sample, double bandwidth, double min_prominence, ModesPath path,
                      ScratchBuffer<ModeRow>& rows, Reallocate reallocate) noexcept {
    rows.clear();
    for (const double v : sample) {
        if (v != v) return ModesOutcome::not_a_number;
    }
    // kernel_density gives NaN for a zero or NaN bandwidth; a negative one
    // would turn every density negative and the peaks into troughs, an
    // infinite one every density into a zero: none is a density to report.
    if (!(bandwidth > 0.0 && is_finite(bandwidth))) return ModesOutcome::not_a_number;

    ScratchBuffer<DistinctValue> distinct(reallocate);
    std::size_t finite_count = 0;
    if (!distinct_finite_values(sample, distinct, finite_count, reallocate)) return ModesOutcome::out_of_scratch;
    if (distinct.size() == 0) return ModesOutcome::report;

    ScratchBuffer<double> density(reallocate);
    if (!density.reserve(distinct.size())) return ModesOutcome::out_of_scratch;
    (void)path;
    every_density(sample, bandwidth, distinct.span(), density.data());
    if (!report_modes(distinct.span(), {density.data(), distinct.size()}, finite_count, min_prominence, rows,
                      reallocate)) {
        return ModesOutcome::out_of_scratch;
    }
    return ModesOutcome::report;
}

}  // namespace valdor
