// Registration of the routines that R calls with .C().
//
// The library's host entries take every argument by address, which is how
// .C() passes its arguments, so they are registered as they are. The value
// entries take scalars by value and return a double; the small adapters
// below give them the same calling convention and loop over a vector of
// probabilities or of sample indices. Nothing else is reachable from R:
// dynamic lookup of symbols in this shared object is turned off.
#include <R.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>
#include <Rinternals.h>

#include "valdor.h"

// Compiled with the same flags as the library's sources, so a fast-math
// setting in R's or the user's flags stops the build here.
#if defined(__FAST_MATH__)
#error "valdor must not be compiled with -ffast-math: its results are defined to the last bit"
#endif

namespace {

void valdor_quantiles(const double* values, const int* count, const double* probs,
                      const int* prob_count, double* result) {
    for (int i = 0; i < *prob_count; ++i) {
        result[i] = quantile(values, *count, probs[i]);
    }
}

void valdor_bandwidth(const double* values, const int* count, double* result) {
    *result = smoothPar(values, *count);
}

void valdor_densities(const double* values, const int* count, const double* bandwidth,
                      double* result) {
    for (int i = 0; i < *count; ++i) {
        result[i] = kernel(values, *count, *bandwidth, i);
    }
}

R_NativePrimitiveArgType estimator_types[] = {REALSXP, INTSXP, REALSXP, REALSXP};
R_NativePrimitiveArgType skewcheck_types[] = {REALSXP, INTSXP, INTSXP};
R_NativePrimitiveArgType quantiles_types[] = {REALSXP, INTSXP, REALSXP, INTSXP, REALSXP};
R_NativePrimitiveArgType bandwidth_types[] = {REALSXP, INTSXP, REALSXP};
R_NativePrimitiveArgType densities_types[] = {REALSXP, INTSXP, REALSXP, REALSXP};

const R_CMethodDef c_methods[] = {
    {"kernestim", reinterpret_cast<DL_FUNC>(&kernestim), 4, estimator_types},
    {"histestim", reinterpret_cast<DL_FUNC>(&histestim), 4, estimator_types},
    {"distestim", reinterpret_cast<DL_FUNC>(&distestim), 4, estimator_types},
    {"skewcheck", reinterpret_cast<DL_FUNC>(&skewcheck), 3, skewcheck_types},
    {"valdor_quantiles", reinterpret_cast<DL_FUNC>(&valdor_quantiles), 5, quantiles_types},
    {"valdor_bandwidth", reinterpret_cast<DL_FUNC>(&valdor_bandwidth), 3, bandwidth_types},
    {"valdor_densities", reinterpret_cast<DL_FUNC>(&valdor_densities), 4, densities_types},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace

extern "C" void attribute_visible R_init_valdor(DllInfo* dll) {
    R_registerRoutines(dll, c_methods, nullptr, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
    R_forceSymbols(dll, TRUE);
}
