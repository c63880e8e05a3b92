// The C entry of the weighted, bounded report of every mode.
#include "extra/modes/report_columns.hpp"
#include "extra/weighted/weighted_modes.hpp"
#include "valdor_extra.h"

// Turns the caller's arrays and bounds into a sample, weights and a support, has weighted_modes_of
// gather the report in scratch rows, and maps its outcome to the int returned and the six output
// columns.
extern "C" int valdor_weighted_modes(const double* values, const double* weights, int count, double bandwidth,
                                     double lower, double upper, double min_prominence, int capacity, double* location,
                                     double* density, double* prominence, double* basin_low, double* basin_high,
                                     double* mass) {
    const valdor::Sample sample = valdor::sample_of(values, count);
    const valdor::ReportColumns out{location, density, prominence, basin_low, basin_high, mass};
    valdor::ScratchBuffer<valdor::ModeRow> rows;
    const valdor::WeightedModesOutcome outcome =
        valdor::weighted_modes_of(sample, valdor::Weights(weights), valdor::Support{lower, upper}, bandwidth,
                                  min_prominence, valdor::WeightedModesPath::fastest, rows, std::realloc);
    // The search is never given the columns, so this return leaves them untouched.
    if (outcome == valdor::WeightedModesOutcome::out_of_scratch) return -1;
    if (outcome == valdor::WeightedModesOutcome::not_a_number) return valdor::hand_out_nan_row(capacity, out);
    // Reached only once both failing outcomes are excluded; the span views the local buffer, so
    // the rows must be handed out before returning.
    return valdor::hand_out_rows(rows.span(), capacity, out);
}
