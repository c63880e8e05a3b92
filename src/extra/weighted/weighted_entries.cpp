// The C entries of the weighted and bounded kernel estimates.
#include <cstddef>
#include <limits>

#include "base/sample.hpp"
#include "extra/weighted/support.hpp"
#include "extra/weighted/weighted_bandwidth.hpp"
#include "extra/weighted/weighted_density.hpp"
#include "extra/weighted/weighted_mode.hpp"
#include "extra/weighted/weights.hpp"
#include "valdor.h"
#include "valdor_extra.h"

namespace valdor {
namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Every value of positive weight lies within the support (ordered
// comparisons: a NaN value is left to the estimates, which make it NaN).
bool inside(Sample values, Weights weights, Support support) noexcept {
    // Both bounds count as inside, and a value of zero weight may lie anywhere, since the kernel
    // sum passes it over.
    for (std::size_t j = 0; j < values.size(); ++j) {
        if (takes_part(weights[j]) && (values[j] < support.lower || values[j] > support.upper)) return false;
    }
    return true;
}

// Every weight 1: a null array, or one of ones.
bool unit_weights(Sample values, const double* weights) noexcept {
    // The null test has to come first, because the loop reads the array. A NaN weight fails the
    // equality and so gives false.
    if (weights == nullptr) return true;
    for (std::size_t j = 0; j < values.size(); ++j) {
        if (!(weights[j] == 1.0)) return false;
    }
    return true;
}

}  // namespace
}  // namespace valdor

extern "C" double valdor_weighted_kernel(const double* values, const double* weights, int count, double bandwidth,
                                         int center) {
    // The index is zero-based and is checked before anything is read through it. The center may
    // have zero weight: it only says where the density is taken, and its own term is then passed
    // over.
    if (count <= 0 || center < 0 || center >= count) return valdor::not_a_number;
    const valdor::Sample sample = valdor::sample_of(values, count);
    const valdor::Weights w(weights);
    const valdor::WeightTotals totals = valdor::weight_totals(sample, w);
    if (!totals.valid) return valdor::not_a_number;
    return valdor::weighted_density(sample, w, totals, valdor::Support{}, sample[static_cast<std::size_t>(center)],
                                    bandwidth);
}

extern "C" double valdor_bounded_kernel(const double* values, const double* weights, int count, double bandwidth,
                                        double lower, double upper, double at) {
    if (count <= 0) return valdor::not_a_number;
    const valdor::Sample sample = valdor::sample_of(values, count);
    const valdor::Weights w(weights);
    const valdor::Support support{lower, upper};
    const valdor::WeightTotals totals = valdor::weight_totals(sample, w);
    // A NaN place is turned away here because it would fail the holds test below and come back as
    // 0.0 instead of NaN.
    if (!totals.valid || !support.well_formed() || !valdor::inside(sample, w, support) || at != at) {
        return valdor::not_a_number;
    }
    // Outside the support the reflected sum is not zero, so it must not be formed there: with a
    // lower bound of 0 and a value at 1, the image lies at -1, and a place of -1 would get that
    // image's full term.
    if (!support.holds(at)) return 0.0;
    return valdor::weighted_density(sample, w, totals, support, at, bandwidth);
}

extern "C" double valdor_weighted_smoothpar(const double* values, const double* weights, int count) {
    const valdor::Sample sample = valdor::sample_of(values, count);
    const valdor::Weights w(weights);
    if (!valdor::weight_totals(sample, w).valid) return valdor::not_a_number;
    return valdor::weighted_rule_of_thumb_bandwidth(sample, w);
}

// The bandwidth is both input and output: 0.0 asks for the rule of thumb, whose result is written
// back, while any other value is used as given and left unchanged.
extern "C" void valdor_weighted_kernestim(const double* values, const double* weights, const int* count, double lower,
                                          double upper, double* bandwidth, double* mode) {
    const valdor::Sample sample = valdor::sample_of(values, *count);
    const valdor::Weights w(weights);
    const valdor::Support support{lower, upper};
    const valdor::WeightTotals totals = valdor::weight_totals(sample, w);
    const bool usable = totals.valid && support.well_formed() && valdor::inside(sample, w, support);
    double chosen = *bandwidth;
    if (chosen == 0.0) {
        // With inputs that cannot be used the rule is not run, and both the bandwidth and the mode
        // come back as NaN.
        chosen = usable ? valdor::weighted_rule_of_thumb_bandwidth(sample, w) : valdor::not_a_number;
        *bandwidth = chosen;
    }
    if (!usable) {
        *mode = valdor::not_a_number;
        return;
    }
    // The raw pointer is passed, not the wrapped weights, so that a null array is settled without
    // a loop.
    if (!support.bounded() && valdor::unit_weights(sample, weights)) {
        // The same mode as kernestim's, bit for bit (every term is fl(1 *
        // t) = t, W is the count, and the same candidate wins among equals:
        // valdor_extra.h), so its own search finds it.
        double unweighted_bandwidth = chosen;
        // The bandwidth goes in by pointer to a local copy, so the caller's value is not written
        // through this call.
        kernestim(values, count, &unweighted_bandwidth, mode);
        return;
    }
    const valdor::WeightedModeProblem problem{sample, w, totals, support, chosen};
    // With 5 values, ranks 0 to 4 are values, 5 is the lower bound, 6 the upper, and 7 means no
    // candidate. The rank must be tested first, since candidate(7) would return the upper bound.
    const std::size_t rank = valdor::weighted_mode_rank(problem, valdor::WeightedSearch::when_cheaper);
    *mode = rank < sample.size() + 2 ? problem.candidate(rank) : valdor::not_a_number;
}
