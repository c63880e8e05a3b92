/*
 * Turns a sample into mode rows: it rejects unusable input, reduces the sample to sorted distinct
 * values, gets densities at them and passes both to report_modes. Densities come from the bounded
 * search or, if that is not asked for or declines, from every_density. Failures are told through
 * the outcome.
 */
#include "extra/modes/modes.hpp"

#include <cstdint>
#include <limits>

#include "base/arithmetic.hpp"
#include "extra/modes/distinct_values.hpp"

namespace valdor {

ModesOutcome modes_of(Sample sample, double bandwidth, double min_prominence, ModesPath path,
                      ScratchBuffer<ModeRow>& rows, Reallocate reallocate) noexcept {
    rows.clear();
    // Only NaN differs from itself, so infinities pass here and are dropped with the non-finite
    // members below.
    for (const double v : sample) {
        if (v != v) return ModesOutcome::not_a_number;
    }
    // kernel_density gives NaN for a zero or NaN bandwidth; a negative one
    // would turn every density negative and the peaks into troughs, an
    // infinite one every density into a zero: none is a density to report.
    if (!(bandwidth > 0.0 && is_finite(bandwidth))) return ModesOutcome::not_a_number;
    if (sample.size() > std::numeric_limits<std::uint32_t>::max()) return ModesOutcome::out_of_scratch;

    ScratchBuffer<Member> members(reallocate);
    ScratchBuffer<DistinctValue> distinct(reallocate);
    if (!sorted_finite_members(sample, members) || !distinct_values_of(members.span(), distinct)) {
        return ModesOutcome::out_of_scratch;
    }
    // An empty sample, or one of infinities alone, is a successful report with no rows.
    if (distinct.size() == 0) return ModesOutcome::report;

    ReportDensities found{ScratchBuffer<std::size_t>(reallocate), ScratchBuffer<double>(reallocate)};
    // Starting as declined sends ModesPath::every_value, which skips the bounded search, straight
    // to every_density.
    BoundedOutcome outcome = BoundedOutcome::declined;
    if (path != ModesPath::every_value) {
        const BoundedModes use = path == ModesPath::bounded ? BoundedModes::when_cheaper : BoundedModes::always;
        outcome = bounded_densities(sample, bandwidth, min_prominence, members.span(), distinct.span(), use, found,
                                    reallocate);
    }
    if (outcome == BoundedOutcome::out_of_scratch) return ModesOutcome::out_of_scratch;
    if (outcome == BoundedOutcome::declined && !every_density(sample, bandwidth, distinct.span(), found)) {
        return ModesOutcome::out_of_scratch;
    }
    // members.size() counts repeats but not infinities, so it can differ from both distinct.size()
    // and sample.size().
    if (!report_modes(distinct.span(), found.present.span(), found.density.span(), members.size(), min_prominence, rows,
                      reallocate)) {
        return ModesOutcome::out_of_scratch;
    }
    return ModesOutcome::report;
}

}  // namespace valdor
