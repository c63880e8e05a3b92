/*
 * Gives C callers the mode report: modes_of fills a scratch buffer by the bounded path, and its
 * outcome decides what reaches the caller's six arrays.
 */
#include "extra/modes/modes.hpp"
#include "extra/modes/report_columns.hpp"
#include "valdor_extra.h"

extern "C" int valdor_modes(const double* values, int count, double bandwidth, double min_prominence, int capacity,
                            double* location, double* density, double* prominence, double* basin_low,
                            double* basin_high, double* mass) {
    const valdor::Sample sample = valdor::sample_of(values, count);
    const valdor::ReportColumns out{location, density, prominence, basin_low, basin_high, mass};
    valdor::ScratchBuffer<valdor::ModeRow> rows;
    const valdor::ModesOutcome outcome =
        valdor::modes_of(sample, bandwidth, min_prominence, valdor::ModesPath::bounded, rows, std::realloc);
    // The arrays are still untouched here, so incomplete rows never reach the caller.
    if (outcome == valdor::ModesOutcome::out_of_scratch) return -1;
    if (outcome == valdor::ModesOutcome::not_a_number) return valdor::hand_out_nan_row(capacity, out);
    // With capacity 2 and 5 modes, two rows are written and 5 is returned.
    return valdor::hand_out_rows(rows.span(), capacity, out);
}
