/* One-screen summary of a sample: quartiles, the bandwidth rule, the three
 * mode estimates with the bandwidth or half-width each used, and whether the
 * sample leans right. An estimate that the data leave undefined (equal
 * quartiles for the automatic bandwidth, fewer than 39 values for the
 * automatic width) is printed as "undefined (reason)" with a warning on
 * standard error, as the Python command line prints it; the entries' own
 * answers are what they are, and a caller that wants them calls them.
 *
 * It reads the same text format as the Python command line `valdor summary`
 * (without its --column) and reports errors in the same words: UTF-8 text,
 * a byte-order mark ignored, any number of values to a line separated by
 * commas, semicolons or blanks (or by --delimiter), double quotes removed,
 * blank lines and '#' lines skipped, NA / NaN / empty fields missing, an
 * infinite value an error unless --keep-infinite. Lines are at most
 * LINE_LIMIT bytes and a NUL byte is refused, so endless or binary input
 * stops at once; at most --max-values values are read. */
#include <errno.h>
#include <float.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "valdor.h"

#define LINE_LIMIT (1L << 20)             /* bytes in one line, its CR included */
#define DEFAULT_MAX_VALUES 100000000L     /* 800 MB of doubles */
#define QUOTE_LIMIT 40                    /* characters of a bad field in a message */
#define STR2(x) #x
#define STR(x) STR2(x)
#define VERSION STR(VALDOR_VERSION_MAJOR) "." STR(VALDOR_VERSION_MINOR) "." STR(VALDOR_VERSION_PATCH)

static const char *program = "valdor-summary";

static const char usage[] =
    "usage: valdor-summary [--delimiter CHAR] [--keep-infinite] [--max-values N] [FILE]\n"
    "\n"
    "Prints quartiles, the bandwidth rule, the three mode estimates and the skewness\n"
    "sign of the sample in FILE (no FILE or '-': standard input). Values are separated\n"
    "by commas, semicolons or blanks, any number to a line; blank lines and lines\n"
    "starting with '#' are skipped; NA, NaN and empty fields are missing values and\n"
    "are left out; a UTF-8 byte-order mark is ignored. Lines are at most 1048576 bytes.\n"
    "\n"
    "  --delimiter CHAR  the one character that separates fields ('tab' for a tab)\n"
    "  --keep-infinite   keep infinite values instead of refusing them\n"
    "  --max-values N    read at most N values (default 100000000, at most 2147483647)\n"
    "  --help            print this help\n"
    "  --version         print the version of the library this program was built with\n";

typedef struct {
    int delimiter; /* 0: a comma, a semicolon or a run of blanks */
    int keep_infinite;
    long max_values;
} Format;

typedef struct {
    double *values;
    size_t count;
    size_t capacity;
    size_t missing;
} Sample;

/* A buffered byte stream with a little push-back, for the byte-order mark. */
typedef struct {
    FILE *file;
    unsigned char buffer[1 << 16];
    size_t position, length;
} Input;

static int next_byte(Input *in) {
    if (in->position == in->length) {
        in->length = fread(in->buffer, 1, sizeof in->buffer, in->file);
        in->position = 0;
        if (in->length == 0) return EOF;
    }
    return in->buffer[in->position++];
}

/* Drops a UTF-8 byte-order mark at the start of the input. */
static void skip_bom(Input *in) {
    static const unsigned char bom[3] = {0xEF, 0xBB, 0xBF};
    while (in->length < 3 && !feof(in->file) && !ferror(in->file)) {
        size_t got = fread(in->buffer + in->length, 1, 3 - in->length, in->file);
        if (got == 0) break;
        in->length += got;
    }
    if (in->length >= 3 && memcmp(in->buffer, bom, 3) == 0) in->position = 3;
}

/* One line on standard error: "valdor-summary: FILE[:LINE]: message['field'][ hint]". */
static void report(const char *name, unsigned long line, const char *message, const char *field,
                   const char *hint) {
    if (line)
        fprintf(stderr, "%s: %s:%lu: %s", program, name, line, message);
    else
        fprintf(stderr, "%s: %s: %s", program, name, message);
    if (field) {
        /* at most QUOTE_LIMIT characters (not bytes: the field is UTF-8) */
        size_t end = 0, characters = 0;
        while (field[end] && characters <= QUOTE_LIMIT) {
            if (((unsigned char)field[end] & 0xC0) != 0x80 && ++characters > QUOTE_LIMIT) break;
            ++end;
        }
        fprintf(stderr, "'%.*s%s'", (int)end, field, field[end] ? "..." : "");
    }
    fprintf(stderr, "%s\n", hint ? hint : "");
}

static int is_blank(char c) { return c == ' ' || c == '\t'; }

/* Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. */
static int is_utf8(const unsigned char *s, size_t n) {
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        size_t more;
        unsigned char low = 0x80, high = 0xBF;
        if (c < 0x80) { ++i; continue; }
        if (c >= 0xC2 && c <= 0xDF) more = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else return 0;
        if (n - i <= more) return 0;
        if (s[i + 1] < low || s[i + 1] > high) return 0;
        for (size_t k = 2; k <= more; ++k)
            if ((s[i + k] & 0xC0) != 0x80) return 0;
        i += more + 1;
    }
    return 1;
}

static int equals_ignoring_case(const char *s, const char *lower) {
    for (; *s && *lower; ++s, ++lower)
        if ((*s >= 'A' && *s <= 'Z' ? *s - 'A' + 'a' : *s) != *lower) return 0;
    return *s == '\0' && *lower == '\0';
}

static int is_missing(const char *s) {
    if (*s == '\0' || equals_ignoring_case(s, "na")) return 1;
    if (*s == '+' || *s == '-') ++s;
    return equals_ignoring_case(s, "nan");
}

static int is_infinite(const char *s) {
    if (*s == '+' || *s == '-') ++s;
    return equals_ignoring_case(s, "inf") || equals_ignoring_case(s, "infinity");
}

static int is_digit(char c) { return c >= '0' && c <= '9'; }

/* [+-](digits[.digits] | .digits)[(e|E)[+-]digits] */
static int is_decimal(const char *s) {
    size_t digits = 0;
    if (*s == '+' || *s == '-') ++s;
    while (is_digit(*s)) ++s, ++digits;
    if (*s == '.') {
        ++s;
        while (is_digit(*s)) ++s, ++digits;
    }
    if (digits == 0) return 0;
    if (*s == 'e' || *s == 'E') {
        ++s;
        if (*s == '+' || *s == '-') ++s;
        if (!is_digit(*s)) return 0;
        while (is_digit(*s)) ++s;
    }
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

/* One field (blanks around it removed, NUL-terminated): returns 0 after reporting. */
static int take_field(char *field, const Format *format, Sample *sample, const char *name,
                      unsigned long line) {
    if (is_missing(field)) {
        ++sample->missing;
        return 1;
    }
    if (!is_decimal(field) && !is_infinite(field)) {
        report(name, line, "not a number: ", field, NULL);
        return 0;
    }
    double v = strtod(field, NULL); /* correctly rounded; beyond the double range: +-inf */
    if (isinf(v) && !format->keep_infinite) {
        report(name, line, "infinite value: ", field, " (--keep-infinite keeps it)");
        return 0;
    }
    if (!append(sample, v)) {
        report(name, 0, "out of memory", NULL, NULL);
        return 0;
    }
    return 1;
}

/* The fields of one line (length n, CR removed), read in place: quotes toggle a quoted
 * state in which delimiters and blanks are text and are removed; each field loses the
 * blanks around it. With the default delimiter, a run of blanks separates fields and so
 * does a comma or semicolon with the blanks around it. */
static int take_line(char *s, size_t n, const Format *format, Sample *sample, const char *name,
                     unsigned long line) {
    size_t quotes = 0;
    for (size_t i = 0; i < n; ++i) quotes += (size_t)(s[i] == '"');
    if (quotes % 2) {
        report(name, line, "a quote is not closed", NULL, NULL);
        return 0;
    }
    const int by_default = format->delimiter == 0;
    size_t r = 0, w = 0;
    if (by_default)
        while (r < n && is_blank(s[r])) ++r;
    for (;;) {
        size_t start = w;
        int quoted = 0, ended_by = 0; /* 0: end of line, 'b': blank, 'd': delimiter */
        while (r < n) {
            char c = s[r++];
            if (quoted) {
                if (c == '"') quoted = 0;
                else s[w++] = c;
            } else if (c == '"') {
                quoted = 1;
            } else if (by_default && is_blank(c)) {
                ended_by = 'b';
                break;
            } else if (by_default ? (c == ',' || c == ';') : c == format->delimiter) {
                ended_by = 'd';
                break;
            } else {
                s[w++] = c;
            }
        }
        size_t end = w;
        while (start < end && is_blank(s[start])) ++start;
        while (end > start && is_blank(s[end - 1])) --end;
        char saved = s[end]; /* end <= w < r, or the line's terminating byte */
        s[end] = '\0';
        if (!take_field(s + start, format, sample, name, line)) return 0;
        s[end] = saved;
        if (!ended_by) return 1;
        if (by_default) {
            while (r < n && is_blank(s[r])) ++r;
            if (ended_by == 'b') {
                if (r == n) return 1;
                if (s[r] == ',' || s[r] == ';') {
                    ++r;
                    while (r < n && is_blank(s[r])) ++r;
                }
            }
        }
    }
}

/* Reads the sample; returns 0 after reporting the first bad line. */
static int read_sample(FILE *file, const char *name, const Format *format, Sample *sample) {
    Input *in = malloc(sizeof *in);
    char *line = malloc((size_t)LINE_LIMIT + 2);
    if (!in || !line) {
        free(in);
        free(line);
        report(name, 0, "out of memory", NULL, NULL);
        return 0;
    }
    in->file = file;
    in->position = in->length = 0;
    skip_bom(in);
    unsigned long number = 0;
    int ok = 1, c = 0;
    while (ok && c != EOF) {
        size_t n = 0;
        int has_nul = 0;
        while ((c = next_byte(in)) != EOF && c != '\n' && n <= (size_t)LINE_LIMIT) {
            has_nul |= c == '\0';
            line[n++] = (char)c;
        }
        if (c == EOF && n == 0) break;
        ++number;
        if (has_nul) { report(name, number, "not text (a NUL byte)", NULL, NULL); ok = 0; break; }
        if (n > (size_t)LINE_LIMIT) {
            report(name, number, "line longer than " STR(1048576) " bytes", NULL, NULL);
            ok = 0;
            break;
        }
        if (!is_utf8((const unsigned char *)line, n)) {
            report(name, number, "not UTF-8 text", NULL, NULL);
            ok = 0;
            break;
        }
        if (n > 0 && line[n - 1] == '\r') --n;
        line[n] = '\0';
        size_t first = 0;
        while (first < n && is_blank(line[first])) ++first;
        if (first == n || line[first] == '#') continue;
        ok = take_line(line, n, format, sample, name, number);
        if (ok && sample->count + sample->missing > (size_t)format->max_values) {
            fprintf(stderr, "%s: %s: more than %ld values (--max-values raises the bound)\n",
                    program, name, format->max_values);
            ok = 0;
        }
    }
    if (ok && ferror(file)) {
        fprintf(stderr, "%s: %s: cannot read: %s\n", program, name, strerror(errno));
        ok = 0;
    }
    free(line);
    free(in);
    return ok;
}

static int ascending(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

/* %.10g, with NaN always "nan" (printf may write "-nan"), as the Python command line. */
static const char *g(double v, char out[32]) {
    if (isnan(v)) return "nan";
    snprintf(out, 32, "%.10g", v);
    return out;
}

/* The automatic width takes the 0.025 and 0.975 quantiles, at positions
 * 0.025 * (n + 1) and 0.975 * (n + 1); both lie inside the sample from 39
 * values on. Below, the library clamps them to the sample's ends, and the
 * width is not the rule's: the window estimates are then undefined. */
#define AUTOMATIC_WIDTH_COUNT 39

/* Why an estimate the library gave is not one, as the Python command line
 * says it; NULL when it is one. */
static const char *kernel_reason(const double *v, int n, double bandwidth) {
    if (bandwidth == 0.0)
        return quantile(v, n, 0.25) == quantile(v, n, 0.75)
                   ? "the automatic bandwidth is 0 because the quartiles are equal"
                   : "the automatic bandwidth underflowed to 0 (the quartile range is nearly 0)";
    if (isnan(bandwidth)) return "the automatic bandwidth is NaN";
    return NULL;
}

static int all_finite(const double *v, int n) {
    for (int i = 0; i < n; ++i)
        if (!isfinite(v[i])) return 0;
    return 1;
}

/* No step of the weighted mean can overflow below this scale (the proof is
 * beside the same test in python/valdor/_overflow.py), so a NaN estimate is
 * then that of a window whose members all equal its centre. */
static int weighted_cannot_overflow(const double *v, int n) {
    double m = 0.0;
    for (int i = 0; i < n; ++i)
        if (fabs(v[i]) > m) m = fabs(v[i]);
    return (double)n * (4.0 * m * m) <= DBL_MAX / 2.0 && (double)n * m <= DBL_MAX / 2.0;
}

static const char *window_reason(const double *v, int n, double mode, int weighted) {
    if (n < AUTOMATIC_WIDTH_COUNT) return "the automatic width needs at least 39 values";
    if (!isnan(mode)) return NULL;
    if (!all_finite(v, n)) return "the sample holds infinite values";
    if (weighted && weighted_cannot_overflow(v, n)) return "the fullest window's members all equal its centre";
    return "an overflow";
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

static void warn(const char *name, const char *message) {
    fprintf(stderr, "%s: %s: warning: %s\n", program, name, message);
}

/* "undefined (reason)", or the estimate and its bandwidth or half-width. */
static void print_estimate(const char *label, const char *reason, double mode, const char *width,
                           double bandwidth) {
    char a[32], b[32];
    if (reason)
        printf("%-16sundefined (%s)\n", label, reason);
    else
        printf("%-16s%s   (%s %s)\n", label, g(mode, a), width, g(bandwidth, b));
}

static void print_summary(const char *name, const Sample *sample) {
    const double *v = sample->values;
    const int n = (int)sample->count;
    double kernel_bw = 0.0, kernel_mode = 0.0;
    double window_half = 0.0, window_mode = NAN;
    double weighted_half = 0.0, weighted_mode = NAN;
    int leans_right = 0;
    kernestim(v, &n, &kernel_bw, &kernel_mode);
    histestim(v, &n, &window_half, &window_mode);
    distestim(v, &n, &weighted_half, &weighted_mode);
    skewcheck(v, &n, &leans_right);

    char a[32], b[32], c[32];
    printf("sample          %s\n", name);
    printf("count           %d\n", n);
    if (sample->missing) printf("missing         %zu\n", sample->missing);
    printf("min / max       %s / %s\n", g(v[0], a), g(v[n - 1], b));
    const double q1 = quantile(v, n, 0.25), q3 = quantile(v, n, 0.75);
    printf("quartiles       Q1 %s  median %s  Q3 %s  (type 6)\n", g(q1, a), g(quantile(v, n, 0.5), b),
           g(q3, c));
    printf("2.5%% / 97.5%%    %s / %s\n", g(quantile(v, n, 0.025), a), g(quantile(v, n, 0.975), b));
    const double rule = smoothPar(v, n);
    printf("bandwidth rule  %s%s\n", g(rule, a),
           rule != 0.0 ? "" : q1 == q3 ? "   (the quartiles are equal)" : "   (underflowed)");
    /* The library's answers where the data leave an estimate undefined (the
     * first value for a bandwidth of 0, windows of clamped quantiles) are
     * not printed as estimates: the line says why there is none. */
    const char *kernel_why = kernel_reason(v, n, kernel_bw);
    const char *window_why = window_reason(v, n, window_mode, 0);
    const char *weighted_why = window_reason(v, n, weighted_mode, 1);
    print_estimate("kernel mode", kernel_why, kernel_mode, "bandwidth", kernel_bw);
    print_estimate("window mode", window_why, window_mode, "half-width", window_half);
    print_estimate("weighted mode", weighted_why, weighted_mode, "half-width", weighted_half);
    printf("leans right     %s\n", leans_right ? "yes" : "no");
    if (kernel_bw == 0.0)
        warn(name, q1 == q3 ? "the automatic bandwidth is 0 because the quartiles are equal; give a "
                              "bandwidth or a named rule (valdor summary --bandwidth nrd0): the "
                              "kernel mode is undefined"
                            : "the automatic bandwidth underflowed to 0: the kernel mode is undefined");
    if (n < AUTOMATIC_WIDTH_COUNT)
        warn(name, "the automatic width needs at least 39 values (its 2.5 % and 97.5 % quantiles "
                   "lie inside the sample only from 39 values on): the window modes are undefined");
    if (!all_finite(v, n))
        warn(name, "the sample holds infinite values, so its mean, deviations and some quantiles "
                   "are infinite or NaN and the results are what IEEE arithmetic makes of them");
    const double modes[3] = {kernel_mode, window_mode, weighted_mode};
    if (!kernel_why && !window_why && !weighted_why && estimates_disagree(modes, kernel_bw)) {
        printf("note            the estimates differ by more than the bandwidth: likely more than one mode "
               "(see the plot: valdor summary --plot OUT.png)\n");
    }
}

static int usage_error(const char *what, const char *argument) {
    fprintf(stderr, "%s: %s '%s' (--help lists the options)\n", program, what, argument);
    return 2;
}

int main(int argc, char **argv) {
    Format format = {0, 0, DEFAULT_MAX_VALUES};
    const char *name = NULL;
    int options = 1;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (options && strcmp(arg, "--") == 0) {
            options = 0;
        } else if (options && strcmp(arg, "--help") == 0) {
            fputs(usage, stdout);
            return 0;
        } else if (options && strcmp(arg, "--version") == 0) {
            printf("valdor-summary %s\n", VERSION);
            return 0;
        } else if (options && strcmp(arg, "--keep-infinite") == 0) {
            format.keep_infinite = 1;
        } else if (options && (strcmp(arg, "--delimiter") == 0 || strcmp(arg, "--max-values") == 0)) {
            if (i + 1 == argc) return usage_error("a value is needed after", arg);
            const char *value = argv[++i];
            if (arg[2] == 'd') {
                if (strcmp(value, "tab") == 0 || strcmp(value, "\\t") == 0) format.delimiter = '\t';
                else if (strlen(value) == 1 && !strchr("\"#\r\n", value[0])) format.delimiter = value[0];
                else return usage_error("--delimiter must be one character other than a quote or '#' (or 'tab'), not", value);
            } else {
                char *end = NULL;
                errno = 0;
                long limit = strtol(value, &end, 10);
                if (errno || end == value || *end || limit < 1 || limit > INT_MAX)
                    return usage_error("--max-values must be a whole number from 1 to 2147483647, not", value);
                format.max_values = limit;
            }
        } else if (options && arg[0] == '-' && arg[1] != '\0') {
            return usage_error("unknown option", arg);
        } else if (name) {
            return usage_error("one FILE only, and another was given:", arg);
        } else {
            name = arg;
        }
    }
    if (!name) name = "-";

    FILE *in = strcmp(name, "-") == 0 ? stdin : fopen(name, "rb");
    if (!in) {
        fprintf(stderr, "%s: %s: cannot read: %s\n", program, name, strerror(errno));
        return 1;
    }
    Sample sample = {NULL, 0, 0, 0};
    int ok = read_sample(in, name, &format, &sample);
    if (in != stdin) fclose(in);
    if (ok && sample.count == 0) {
        fprintf(stderr, "%s: %s: no values%s\n", program, name,
                sample.missing ? " (only missing ones)" : "");
        ok = 0;
    }
    if (ok) {
        /* The automatic bandwidth and widths take quantiles, which need
         * ascending order; the library never sorts. */
        qsort(sample.values, sample.count, sizeof *sample.values, ascending);
        print_summary(name, &sample);
    }
    free(sample.values);
    return ok ? 0 : 1;
}
