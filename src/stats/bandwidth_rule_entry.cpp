// The C entry lives in its own file, apart from the bandwidth rule that the
// other entries call: a program linked with the static archive may define a
// function of this name itself, and then the archive member it pulls in for
// those entries must not bring a second definition.
#include "stats/bandwidth_rule.hpp"
#include "valdor.h"

extern "C" double smoothPar(const double* values, int count) {
    return valdor::rule_of_thumb_bandwidth(valdor::sample_of(values, count));
}
