#pragma once

#include <cstddef>
#include <limits>
#include <span>

#include "extra/modes/mode_report.hpp"

namespace valdor {

// The caller's six arrays of a report, one element a row.
struct ReportColumns {
    double* location;
    double* density;
    double* prominence;
    double* basin_low;
    double* basin_high;
    double* mass;

    void write(std::size_t i, const ModeRow& row) const noexcept {
        location[i] = row.location;
        density[i] = row.density;
        prominence[i] = row.prominence;
        basin_low[i] = row.basin_low;
        basin_high[i] = row.basin_high;
        mass[i] = row.mass;
    }
};

// The rows below `capacity` written out; the number of rows returned, also
// when it exceeds the capacity.
inline int hand_out_rows(std::span<const ModeRow> rows, int capacity, const ReportColumns& out) noexcept {
    const std::size_t room = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
    for (std::size_t i = 0; i < rows.size() && i < room; ++i) out.write(i, rows[i]);
    return static_cast<int>(rows.size());
}

// The report of inputs without a density to report: one row of NaN.
inline int hand_out_nan_row(int capacity, const ReportColumns& out) noexcept {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (capacity >= 1) out.write(0, ModeRow{nan, nan, nan, nan, nan, nan});
    return 1;
}

}  // namespace valdor
