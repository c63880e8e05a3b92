// The C entry lives in its own file, apart from the sample quantile that the
// other entries call: a program linked with the static archive may define a
// function of this name itself, and then the archive member it pulls in for
// those entries must not bring a second definition.
#include "stats/quantile.hpp"
#include "valdor.h"

extern "C" double quantile(const double* values, int count, double prob) {
    return valdor::sample_quantile(valdor::sample_of(values, count), prob);
}
