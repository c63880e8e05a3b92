#include <limits>

#include "extra/modes/modes.hpp"
#include "valdor_extra.h"

extern "C" int valdor_modes(const double* values, int count, double bandwidth, double min_prominence, int capacity,
                            double* location, double* density, double* prominence, double* basin_low,
                            double* basin_high, double* mass) {
    const valdor::Sample sample = valdor::sample_of(values, count);
    valdor::ScratchBuffer<valdor::ModeRow> rows;
    const valdor::ModesOutcome outcome =
        valdor::modes_of(sample, bandwidth, min_prominence, valdor::ModesPath::bounded, rows, std::realloc);
    if (outcome == valdor::ModesOutcome::out_of_scratch) return -1;
    if (outcome == valdor::ModesOutcome::not_a_number) {
        if (capacity >= 1) {
            const double nan = std::numeric_limits<double>::quiet_NaN();
            location[0] = density[0] = prominence[0] = basin_low[0] = basin_high[0] = mass[0] = nan;
        }
        return 1;
    }
    const std::size_t written = capacity > 0 && rows.size() > static_cast<std::size_t>(capacity)
                                    ? static_cast<std::size_t>(capacity)
                                    : (capacity > 0 ? rows.size() : 0);
    for (std::size_t i = 0; i < written; ++i) {
        location[i] = rows[i].location;
        density[i] = rows[i].density;
        prominence[i] = rows[i].prominence;
        basin_low[i] = rows[i].basin_low;
        basin_high[i] = rows[i].basin_high;
        mass[i] = rows[i].mass;
    }
    return static_cast<int>(rows.size());
}
