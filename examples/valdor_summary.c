/* One-screen summary of a sample: quartiles, the bandwidth rule, the three
 * mode estimates with the bandwidth or half-width each used, and whether the
 * sample leans right.
 *
 * usage: valdor-summary [FILE]   (one number per line; no FILE or "-" reads
 *                                 standard input; blank lines are skipped) */
#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "valdor.h"

typedef struct {
    double *values;
    size_t count;
    size_t capacity;
} Sample;

static int is_blank(const char *s) {
    while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') ++s;
    return *s == '\0';
}

static int append(Sample *sample, double v) {
    if (sample->count == sample->capacity) {
        size_t capacity = sample->capacity ? 2 * sample->capacity : 1024;
        double *grown = realloc(sample->values, capacity * sizeof *grown);
        if (!grown) return 0;
        sample->values = grown;
        sample->capacity = capacity;
    }
    sample->values[sample->count++] = v;
    return 1;
}

/* Reads one number per line; returns 0 and prints why on the first bad line. */
static int read_sample(FILE *in, const char *name, Sample *sample) {
    char line[512];
    unsigned long line_number = 0;
    while (fgets(line, sizeof line, in)) {
        ++line_number;
        if (!strchr(line, '\n') && !feof(in)) {
            fprintf(stderr, "%s:%lu: line too long\n", name, line_number);
            return 0;
        }
        if (is_blank(line)) continue;
        char *end = NULL;
        errno = 0;
        double v = strtod(line, &end);
        if (end == line || !is_blank(end)) {
            line[strcspn(line, "\r\n")] = '\0';
            fprintf(stderr, "%s:%lu: not a number: \"%s\"\n", name, line_number, line);
            return 0;
        }
        if (sample->count >= (size_t)INT_MAX) {
            fprintf(stderr, "%s: more than %d values\n", name, INT_MAX);
            return 0;
        }
        if (!append(sample, v)) {
            fprintf(stderr, "%s: out of memory\n", name);
            return 0;
        }
    }
    if (ferror(in)) {
        fprintf(stderr, "%s: read error\n", name);
        return 0;
    }
    return 1;
}

static int ascending(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

/* Whether the finite estimates among modes[0 .. 2] lie further apart than the
 * kernel bandwidth: one mode would put them within about a bandwidth of each
 * other, so the sample likely has more than one. */
static int estimates_disagree(const double modes[3], double bandwidth) {
    double low = INFINITY, high = -INFINITY;
    for (int i = 0; i < 3; ++i) {
        if (!isfinite(modes[i])) continue;
        if (modes[i] < low) low = modes[i];
        if (modes[i] > high) high = modes[i];
    }
    return high - low > bandwidth;
}

int main(int argc, char **argv) {
    const char *name = argc > 1 ? argv[1] : "-";
    if (argc > 2) {
        fprintf(stderr, "usage: %s [FILE]\n", argv[0]);
        return 2;
    }
    FILE *in = strcmp(name, "-") == 0 ? stdin : fopen(name, "r");
    if (!in) {
        fprintf(stderr, "%s: %s\n", name, strerror(errno));
        return 1;
    }
    Sample sample = {NULL, 0, 0};
    int ok = read_sample(in, name, &sample);
    if (in != stdin) fclose(in);
    if (!ok) {
        free(sample.values);
        return 1;
    }
    if (sample.count == 0) {
        fprintf(stderr, "%s: no values\n", name);
        return 1;
    }

    /* The automatic bandwidth and widths take quantiles, which need
     * ascending order; the library never sorts. */
    qsort(sample.values, sample.count, sizeof *sample.values, ascending);
    const double *v = sample.values;
    const int n = (int)sample.count;

    double kernel_bw = 0.0, kernel_mode = 0.0;
    double window_half = 0.0, window_mode = 0.0 / 0.0;
    double weighted_half = 0.0, weighted_mode = 0.0 / 0.0;
    int leans_right = 0;
    kernestim(v, &n, &kernel_bw, &kernel_mode);
    histestim(v, &n, &window_half, &window_mode);
    distestim(v, &n, &weighted_half, &weighted_mode);
    skewcheck(v, &n, &leans_right);

    printf("sample          %s\n", name);
    printf("count           %d\n", n);
    printf("min / max       %.10g / %.10g\n", v[0], v[n - 1]);
    printf("quartiles       %.10g  %.10g  %.10g\n",
           quantile(v, n, 0.25), quantile(v, n, 0.5), quantile(v, n, 0.75));
    printf("2.5%% / 97.5%%    %.10g / %.10g\n", quantile(v, n, 0.025), quantile(v, n, 0.975));
    printf("bandwidth rule  %.10g\n", smoothPar(v, n));
    printf("kernel mode     %.10g   (bandwidth %.10g)\n", kernel_mode, kernel_bw);
    printf("window mode     %.10g   (half-width %.10g)\n", window_mode, window_half);
    printf("weighted mode   %.10g   (half-width %.10g)\n", weighted_mode, weighted_half);
    printf("leans right     %s\n", leans_right ? "yes" : "no");
    const double modes[3] = {kernel_mode, window_mode, weighted_mode};
    if (estimates_disagree(modes, kernel_bw)) {
        printf("note            the estimates differ by more than the bandwidth: likely more than one mode "
               "(see the plot: valdor summary --plot OUT.png)\n");
    }

    free(sample.values);
    return 0;
}
