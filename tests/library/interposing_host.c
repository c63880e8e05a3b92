/* A host that defines functions named like the library's own entries. The
 * library's internal calls must still reach its own implementations, so
 * every estimate below is the library's, not one built on these impostors. */
#include <math.h>
#include <stdio.h>

#include "valdor.h"

double quantile(const double* values, int count, double prob) {
    (void)values, (void)count, (void)prob;
    return 1e9;
}
double smoothPar(const double* values, int count) {
    (void)values, (void)count;
    return 123.0;
}
double kernel(const double* values, int count, double bandwidth, int center) {
    (void)values, (void)count, (void)bandwidth;
    return center == 0 ? 1e300 : 0.0;
}

static int failures = 0;
static void expect(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "interposed: %s\n", what);
        ++failures;
    }
}

int main(void) {
    double v[39];
    for (int i = 0; i < 39; ++i) v[i] = i + 1;
    const int n = 39;

    /* The automatic width of 1..39 takes the first and last values. */
    const double half_width = (38.0 / pow(39.0, 0.5)) * 0.5;
    double bandwidth = 0.0, mode = 0.0;
    histestim(v, &n, &bandwidth, &mode);
    expect(bandwidth == half_width, "histestim used another quantile");
    bandwidth = 0.0;
    distestim(v, &n, &bandwidth, &mode);
    expect(bandwidth == half_width, "distestim used another quantile");

    const double three[3] = {0.0, 1.0, 2.0};
    const int three_count = 3;
    bandwidth = 1.0;
    kernestim(three, &three_count, &bandwidth, &mode);
    expect(mode == 1.0, "kernestim used another kernel");

    const double skewed[3] = {1.0, 2.0, 4.0};
    bandwidth = 0.0;
    kernestim(skewed, &three_count, &bandwidth, &mode);
    expect(bandwidth != 123.0 && bandwidth > 0.0 && bandwidth < 2.0, "kernestim used another smoothPar");
    return failures != 0;
}
