#pragma once

// A plain reference of the weighted and bounded kernel estimates, for the
// tests only: every step written out as valdor_extra.h defines it, one loop
// per step, no term skipped, every candidate's density computed.
#include <cstddef>
#include <vector>

namespace valdor::test {

struct WeightedCase {
    std::vector<double> values;
    std::vector<double> weights;  // empty: every weight 1
    double lower;                 // -inf: none
    double upper;                 // +inf: none
    double weight(std::size_t j) const { return weights.empty() ? 1.0 : weights[j]; }
    const double* weight_data() const { return weights.empty() ? nullptr : weights.data(); }
};

double reference_density(const WeightedCase& c, double at, double bandwidth);
// The mode by the entry's rule (NaN when there is no candidate; the inputs
// are taken as valid).
double reference_mode(const WeightedCase& c, double bandwidth);
// The weighted rule of thumb over ascending values.
double reference_bandwidth(const WeightedCase& c);

}  // namespace valdor::test

namespace valdor::test {

// The weighted window estimates in two phases, a formulation apart from the
// library's one pass: first the weight of every window (W, a sum over the
// members in index order), then, among the windows of the largest weight,
// the rule that settles equals. NaN when no window has a member; the
// half-width is given (positive, or anything the entries take).
double reference_window_mean(const WeightedCase& c, double half_width);
double reference_distance_window(const WeightedCase& c, double half_width);

}  // namespace valdor::test
