// Registration of the routines that R calls with .C().
//
// The library's host entries take every argument by address, which is how
// .C() passes its arguments, so they are registered as they are. The value
// entries take scalars by value and return a double; the small adapters
// below give them the same calling convention and loop over a vector of
// probabilities or of sample indices. Nothing else is reachable from R:
// dynamic lookup of symbols in this shared object is turned off.
//
// Interrupts: the loops below check for a user interrupt between slices of
// work (R_CheckUserInterrupt, which does not return when the user pressed
// Ctrl-C); a single call of a library entry, such as kernestim over a large
// sample, runs to its end, since the library has no point at which to stop.
// kernestim in parts (valdor_extra.h) has such points: between slices of the
// candidates' densities.
#include <R.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>
#include <Rinternals.h>

#include <cmath>

#include "stats/mean.hpp"
#include "valdor.h"
#include "valdor_extra.h"

// Compiled with the same flags as the library's sources, so a fast-math
// setting in R's or the user's flags stops the build here.
#if defined(__FAST_MATH__)
#error "valdor must not be compiled with -ffast-math: its results are defined to the last bit"
#endif

namespace {

// About this many exponentials (or quantiles) between two interrupt checks:
// some milliseconds of work, so Ctrl-C stops a call well within a second.
constexpr double kSliceWork = 1 << 20;

// Items of `cost` work each per slice, at least one.
int slice_items(double cost) {
    const double items = kSliceWork / (cost < 1.0 ? 1.0 : cost);
    return items < 1.0 ? 1 : static_cast<int>(items);
}

void valdor_quantiles(const double* values, const int* count, const double* probs,
                      const int* prob_count, double* result) {
    const int slice = slice_items(1.0);
    for (int i = 0; i < *prob_count; ++i) {
        if (i % slice == slice - 1) R_CheckUserInterrupt();
        result[i] = quantile(values, *count, probs[i]);
    }
}

void valdor_bandwidth(const double* values, const int* count, double* result) {
    *result = smoothPar(values, *count);
}

void valdor_densities(const double* values, const int* count, const double* bandwidth,
                      double* result) {
    const int slice = slice_items(*count);
    for (int i = 0; i < *count; ++i) {
        if (i % slice == slice - 1) R_CheckUserInterrupt();
        result[i] = kernel(values, *count, *bandwidth, i);
    }
}

// kernestim in parts (r/R/parts.R): its ranked candidates (at most count,
// so `indices` and `bounds` hold count) for `sharers` processes, by
// decreasing bound on their densities; the densities of a run of them in
// slices with an interrupt check between two, stopping at a slice whose first
// bound is below the largest density found; and kernestim's choice among
// those computed, as a 0-based index.
void valdor_candidates_ranked(const double* values, const int* count, const double* bandwidth, const int* sharers,
                              int* indices, double* bounds, int* found) {
    *found = valdor_kernel_candidates_ranked(values, *count, *bandwidth, *sharers, indices, bounds, *count);
}

// Each call of valdor_kernel_densities starts with an O(n) order check, so a
// slice holds a few densities at least.
constexpr int kMinDensitiesPerSlice = 4;

// The densities of a sample of `count` values in one slice of work: some
// milliseconds between two interrupt checks.
void valdor_density_slice(const int* count, int* length) {
    const int wanted = slice_items(*count);
    *length = wanted < kMinDensitiesPerSlice ? kMinDensitiesPerSlice : wanted;
}

// indices[0 .. k-1] with their bounds, in decreasing order of bound (a run of
// valdor_kernel_candidates_ranked's list, or every slice-th part of it): the
// densities, `slice` at a time, while the slice's first bound is not below
// *best, the largest density found (-Inf, or one found elsewhere); the
// prefix computed is densities[0 .. *computed-1], and *best is raised to the
// largest of them. Why stopping is safe: each bound is at least its
// candidate's density and the bounds decrease, so from a first bound below
// *best, itself some candidate's density and at most the largest one D, no
// candidate of this run has density D; a NaN density never raises *best.
void valdor_ranked_densities(const double* values, const int* count, const double* bandwidth, const int* indices,
                             const double* bounds, const int* k, const int* slice, double* best, double* densities,
                             int* computed) {
    double largest = *best;
    int done = 0;
    const int step = *slice < 1 ? 1 : *slice;
    for (int start = 0; start < *k; start += step) {
        if (bounds[start] < largest) break;
        if (start > 0) R_CheckUserInterrupt();
        const int length = *k - start < step ? *k - start : step;
        valdor_kernel_densities(values, *count, *bandwidth, indices + start, length, densities + start);
        for (int j = start; j < start + length; ++j) {
            if (densities[j] > largest) largest = densities[j];
        }
        done = start + length;
    }
    *computed = done;
    *best = largest;
}

void valdor_pick(const int* indices, const double* densities, const int* k, int* index) {
    *index = valdor_kernel_pick(indices, densities, *k);
}

// The total that skewcheck tests, formed in its order (src/stats/skewness.cpp:
// the library's mean, then pow(v - mean, 3) summed from +0.0), only to tell
// whether it overflowed: skewcheck itself reports just its sign.
void valdor_cubed_deviation_total(const double* values, const int* count, double* total) {
    const valdor::Sample sample = valdor::sample_of(values, *count);
    const double mean = valdor::sample_mean(sample);
    double sum = 0.0;
    for (const double v : sample) {
        sum = sum + std::pow(v - mean, 3.0);
    }
    *total = sum;
}

// The weighted and bounded kernel mode and densities (r/R/posterior.R): the
// weights are used when *has_weights is 1 (else every weight is 1), bounds
// holds the lower and the upper bound (-Inf, Inf for none).
void valdor_weighted_mode(const double* values, const double* weights, const int* count,
                          const int* has_weights, const double* bounds, double* bandwidth, double* mode) {
    valdor_weighted_kernestim(values, *has_weights ? weights : nullptr, count, bounds[0], bounds[1], bandwidth,
                              mode);
}

void valdor_weighted_densities(const double* values, const double* weights, const int* count,
                               const int* has_weights, const double* bounds, const double* bandwidth,
                               const double* at, const int* at_count, double* result) {
    const int slice = slice_items(*count);
    for (int i = 0; i < *at_count; ++i) {
        if (i % slice == slice - 1) R_CheckUserInterrupt();
        result[i] = valdor_bounded_kernel(values, *has_weights ? weights : nullptr, *count, *bandwidth, bounds[0],
                                          bounds[1], at[i]);
    }
}

// The weighted rule-of-thumb bandwidth of the ascending values (kernel_bw
// with weights, r/R/stats.R).
void valdor_weighted_bandwidth(const double* values, const double* weights, const int* count, double* result) {
    *result = valdor_weighted_smoothpar(values, weights, *count);
}

R_NativePrimitiveArgType weighted_bandwidth_types[] = {REALSXP, REALSXP, INTSXP, REALSXP};

// The total of the weights as every weighted entry forms its W: in index
// order from +0.0 (r/R/posterior.R warns when it overflows; R's sum() adds in
// long double and would not).
void valdor_weight_total(const double* weights, const int* count, double* total) {
    double sum = 0.0;
    for (int j = 0; j < *count; ++j) sum = sum + weights[j];
    *total = sum;
}

R_NativePrimitiveArgType weight_total_types[] = {REALSXP, INTSXP, REALSXP};

// The weighted window estimators (r/R/posterior.R): *weighted_mean selects
// the distance-weighted one when 0.
void valdor_weighted_window(const double* values, const double* weights, const int* count,
                            const int* weighted_mean, double* width, double* mode) {
    if (*weighted_mean) {
        valdor_weighted_histestim(values, weights, count, width, mode);
    } else {
        valdor_weighted_distestim(values, weights, count, width, mode);
    }
}

R_NativePrimitiveArgType weighted_window_types[] = {REALSXP, REALSXP, INTSXP, INTSXP, REALSXP, REALSXP};
R_NativePrimitiveArgType weighted_mode_types[] = {REALSXP, REALSXP, INTSXP, INTSXP, REALSXP, REALSXP, REALSXP};
R_NativePrimitiveArgType weighted_densities_types[] = {REALSXP, REALSXP, INTSXP, INTSXP, REALSXP,
                                                       REALSXP, REALSXP, INTSXP, REALSXP};

// The companion library's report of every mode: at most *capacity rows
// written, *rows the count the report has (or -1 without scratch memory).
void modes_report(const double* values, const int* count, const double* bandwidth,
                  const double* min_prominence, const int* capacity, int* rows, double* location,
                  double* density, double* prominence, double* basin_low, double* basin_high,
                  double* mass) {
    *rows = valdor_modes(values, *count, *bandwidth, *min_prominence, *capacity, location, density,
                         prominence, basin_low, basin_high, mass);
}

// The weighted, bounded report (r/R/modes.R): weights as for
// valdor_weighted_mode; *rows as for modes_report. With *bandwidth 0 it is
// first set to the weighted rule of thumb of the (ascending) values.
void weighted_modes_report(const double* values, const double* weights, const int* count, const int* has_weights,
                           const double* bounds, double* bandwidth, const double* min_prominence,
                           const int* capacity, int* rows, double* location, double* density, double* prominence,
                           double* basin_low, double* basin_high, double* mass) {
    const double* w = *has_weights ? weights : nullptr;
    if (*bandwidth == 0.0) *bandwidth = valdor_weighted_smoothpar(values, w, *count);
    *rows = valdor_weighted_modes(values, w, *count, *bandwidth, bounds[0], bounds[1], *min_prominence, *capacity,
                                  location, density, prominence, basin_low, basin_high, mass);
}

R_NativePrimitiveArgType weighted_modes_types[] = {REALSXP, REALSXP, INTSXP,  INTSXP,  REALSXP,
                                                   REALSXP, REALSXP, INTSXP,  INTSXP,  REALSXP,
                                                   REALSXP, REALSXP, REALSXP, REALSXP, REALSXP};

R_NativePrimitiveArgType estimator_types[] = {REALSXP, INTSXP, REALSXP, REALSXP};
R_NativePrimitiveArgType skewcheck_types[] = {REALSXP, INTSXP, INTSXP};
R_NativePrimitiveArgType quantiles_types[] = {REALSXP, INTSXP, REALSXP, INTSXP, REALSXP};
R_NativePrimitiveArgType bandwidth_types[] = {REALSXP, INTSXP, REALSXP};
R_NativePrimitiveArgType densities_types[] = {REALSXP, INTSXP, REALSXP, REALSXP};
R_NativePrimitiveArgType total_types[] = {REALSXP, INTSXP, REALSXP};
R_NativePrimitiveArgType modes_types[] = {REALSXP, INTSXP,  REALSXP, REALSXP, INTSXP,  INTSXP,
                                          REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP};
R_NativePrimitiveArgType ranked_types[] = {REALSXP, INTSXP, REALSXP, INTSXP, INTSXP, REALSXP, INTSXP};
R_NativePrimitiveArgType slice_types[] = {INTSXP, INTSXP};
R_NativePrimitiveArgType ranked_densities_types[] = {REALSXP, INTSXP, REALSXP, INTSXP, REALSXP,
                                                     INTSXP,  INTSXP, REALSXP, REALSXP, INTSXP};
R_NativePrimitiveArgType pick_types[] = {INTSXP, REALSXP, INTSXP, INTSXP};

const R_CMethodDef c_methods[] = {
    {"kernestim", reinterpret_cast<DL_FUNC>(&kernestim), 4, estimator_types},
    {"histestim", reinterpret_cast<DL_FUNC>(&histestim), 4, estimator_types},
    {"distestim", reinterpret_cast<DL_FUNC>(&distestim), 4, estimator_types},
    {"skewcheck", reinterpret_cast<DL_FUNC>(&skewcheck), 3, skewcheck_types},
    {"valdor_quantiles", reinterpret_cast<DL_FUNC>(&valdor_quantiles), 5, quantiles_types},
    {"valdor_bandwidth", reinterpret_cast<DL_FUNC>(&valdor_bandwidth), 3, bandwidth_types},
    {"valdor_densities", reinterpret_cast<DL_FUNC>(&valdor_densities), 4, densities_types},
    {"valdor_cubed_deviation_total", reinterpret_cast<DL_FUNC>(&valdor_cubed_deviation_total), 3,
     total_types},
    {"valdor_weighted_mode", reinterpret_cast<DL_FUNC>(&valdor_weighted_mode), 7, weighted_mode_types},
    {"valdor_weighted_densities", reinterpret_cast<DL_FUNC>(&valdor_weighted_densities), 9,
     weighted_densities_types},
    {"valdor_weighted_window", reinterpret_cast<DL_FUNC>(&valdor_weighted_window), 6, weighted_window_types},
    {"valdor_weighted_bandwidth", reinterpret_cast<DL_FUNC>(&valdor_weighted_bandwidth), 4,
     weighted_bandwidth_types},
    {"valdor_weight_total", reinterpret_cast<DL_FUNC>(&valdor_weight_total), 3, weight_total_types},
    {"valdor_modes", reinterpret_cast<DL_FUNC>(&modes_report), 12, modes_types},
    {"valdor_weighted_modes", reinterpret_cast<DL_FUNC>(&weighted_modes_report), 15, weighted_modes_types},
    {"valdor_candidates_ranked", reinterpret_cast<DL_FUNC>(&valdor_candidates_ranked), 7, ranked_types},
    {"valdor_density_slice", reinterpret_cast<DL_FUNC>(&valdor_density_slice), 2, slice_types},
    {"valdor_ranked_densities", reinterpret_cast<DL_FUNC>(&valdor_ranked_densities), 10, ranked_densities_types},
    {"valdor_pick", reinterpret_cast<DL_FUNC>(&valdor_pick), 4, pick_types},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace

extern "C" void attribute_visible R_init_valdor(DllInfo* dll) {
    R_registerRoutines(dll, c_methods, nullptr, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
    R_forceSymbols(dll, TRUE);
}
