/* One-screen summary of a sample: quartiles, the bandwidth rule, the three
 * mode estimates with the bandwidth or half-width each used, and whether the
 * sample leans right, and every mode of the kernel density when it has more
 * than one (from the companion library valdor_extra). An estimate that the data leave undefined (equal
 * quartiles for the automatic bandwidth, fewer than 39 values for the
 * automatic width) is printed as "undefined (reason)" with a warning on
 * standard error, as the Python command line prints it; the entries' own
 * answers are what they are, and a caller that wants them calls them.
 *
 * It reads the same text format as the Python command line `valdor summary`
 * (without its --column) and reports errors in the same words: UTF-8 text,
 * a byte-order mark ignored, one value to a line (any number with
 * --all-fields) separated by commas, semicolons or blanks (or by
 * --delimiter; with --decimal-comma the comma is the decimal mark), double
 * quotes removed, blank lines and '#' lines skipped, NA / NaN / empty fields
 * missing, an infinite value an error unless --keep-infinite, a first line
 * of names above numbers refused as a header. Lines are at most LINE_LIMIT
 * bytes and a NUL byte is refused, so endless or binary input stops at once;
 * at most --max-values values are read. Messages show control characters as
 * escapes. --bounds LOW:HIGH gives the summary of a sample on a bounded
 * support, as the Python command line's --bounds: the kernel mode and the
 * list of every mode are those of the reflection density (the companion
 * library's bounded entries); a value outside the bounds is an error. The
 * Python command's --weights reads a second column of a table, which this
 * program, reading one value a field, does not. */
#include <errno.h>
#include <float.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "valdor.h"
#include "valdor_extra.h"

#define LINE_LIMIT         (1L << 20) /* bytes in one line, its CR included */
#define DEFAULT_MAX_VALUES 100000000L /* 800 MB of doubles */
#define QUOTE_LIMIT        40         /* characters of a bad field in a message */
#define STR2(x)            #x
#define STR(x)             STR2(x)
#define VERSION            STR(VALDOR_VERSION_MAJOR) "." STR(VALDOR_VERSION_MINOR) "." STR(VALDOR_VERSION_PATCH)

static const char *program = "valdor-summary";

static const char usage[] =
    "usage: valdor-summary [--all-fields] [--decimal-comma] [--delimiter CHAR] [--keep-infinite]\n"
    "                      [--max-values N] [--bounds LOW:HIGH] [FILE]\n"
    "\n"
    "Prints quartiles, the bandwidth rule, the three mode estimates and the skewness\n"
    "sign of the sample in FILE (no FILE or '-': standard input). One value to a line;\n"
    "fields are separated by commas, semicolons or blanks; blank lines and lines\n"
    "starting with '#' are skipped; NA, NaN and empty fields are missing values and\n"
    "are left out; a UTF-8 byte-order mark is ignored. Lines are at most 1048576 bytes.\n"
    "\n"
    "  --all-fields      read every field of every line (without it, a line holds one value)\n"
    "  --decimal-comma   the decimal mark is a comma (1,5 is 1.5); fields are then separated\n"
    "                    by semicolons or blanks\n"
    "  --delimiter CHAR  the one character that separates fields ('tab' for a tab)\n"
    "  --keep-infinite   keep infinite values instead of refusing them\n"
    "  --max-values N    read at most N values (default 100000000, at most 2147483647)\n"
    "  --bounds LOW:HIGH the sample's support (an empty side: no bound): the kernel mode and\n"
    "                    the list of every mode are those of the bounded (reflection)\n"
    "                    density, up to 30000 values; a value outside is an error\n"
    "  --help            print this help\n"
    "  --version         print the version of the library this program was built with\n";

typedef struct {
    int delimiter; /* 0: a comma, a semicolon or a run of blanks (no comma with decimal_comma) */
    int keep_infinite;
    int all_fields;    /* every field of a line is a value; else a line holds one */
    int decimal_comma; /* the decimal mark is ',' */
    long max_values;
    int bounded;         /* --bounds was given */
    double lower, upper; /* -inf, +inf for no bound */
} Format;

/* The fields of the line being read (pointers into it) and what the first line left open. */
typedef struct {
    char **fields;
    size_t count, capacity;
    int first_line;        /* no data line read yet */
    unsigned long suspect; /* the number of a first line without numbers, maybe a header */
    char *suspect_field;   /* its first field that is not a value */
} Reader;

typedef struct {
    double *values;
    size_t count;
    size_t capacity;
    size_t missing;
    size_t outside_row; /* the data row (from 1, missing values counted) of the first value outside
                           the bounds, 0 for none: reported once the file has been read */
    double outside;     /* its value */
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

/* n bytes of UTF-8 text on standard error, control characters as escapes: \xNN for
 * those below U+0080 (ESC, CR, DEL, ...), \u00NN for U+0080 to U+009F, so that a message
 * copies nothing from a file that a terminal would act on. */
static void put_escaped(const char *s, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = (unsigned char)s[i];
        if (c < 0x20 || c == 0x7F) {
            fprintf(stderr, "\\x%02x", c);
        } else if (c == 0xC2 && i + 1 < n && (unsigned char)s[i + 1] >= 0x80 && (unsigned char)s[i + 1] <= 0x9F) {
            fprintf(stderr, "\\u%04x", (unsigned char)s[++i]);
        } else {
            fputc(c, stderr);
        }
    }
}

/* One line on standard error: "valdor-summary: FILE[:LINE]: message['field'][ hint]". */
static void report(const char *name, unsigned long line, const char *message, const char *field, const char *hint) {
    fprintf(stderr, "%s: ", program);
    put_escaped(name, strlen(name));
    if (line) fprintf(stderr, ":%lu", line);
    fprintf(stderr, ": %s", message);
    if (field) {
        /* at most QUOTE_LIMIT characters (not bytes: the field is UTF-8) */
        size_t end = 0, characters = 0;
        while (field[end] && characters <= QUOTE_LIMIT) {
            if (((unsigned char)field[end] & 0xC0) != 0x80 && ++characters > QUOTE_LIMIT) break;
            ++end;
        }
        fputc('\'', stderr);
        put_escaped(field, end);
        fprintf(stderr, "%s'", field[end] ? "..." : "");
    }
    fprintf(stderr, "%s\n", hint ? hint : "");
}

static int is_blank(char c) { return c == ' ' || c == '\t'; }

/* Characters that can be part of a value (a number, NA, NaN, inf, infinity): never a delimiter. */
#define VALUE_CHARACTERS "0123456789.+-eEaAfFiInNtTyY"

/* Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. */
static int is_utf8(const unsigned char *s, size_t n) {
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        size_t more;
        unsigned char low = 0x80, high = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return 0;
        }
        if (n - i <= more) return 0;
        if (s[i + 1] < low || s[i + 1] > high) return 0;
        for (size_t k = 2; k <= more; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return 0;
        }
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

/* [+-](digits[.digits] | .digits)[(e|E)[+-]digits], the mark '.' or ',' */
static int is_decimal(const char *s, char mark) {
    size_t digits = 0;
    if (*s == '+' || *s == '-') ++s;
    while (is_digit(*s)) ++s, ++digits;
    if (*s == mark) {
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

static char decimal_mark(const Format *format) { return format->decimal_comma ? ',' : '.'; }

static int is_value(const char *field, const Format *format) {
    return is_missing(field) || is_decimal(field, decimal_mark(format)) || is_infinite(field);
}

/* One field (blanks around it removed, NUL-terminated): returns 0 after reporting. */
static int take_field(char *field, const Format *format, Sample *sample, const char *name, unsigned long line) {
    if (is_missing(field)) {
        ++sample->missing;
        return 1;
    }
    if (!is_decimal(field, decimal_mark(format)) && !is_infinite(field)) {
        report(name, line, "not a number: ", field, NULL);
        return 0;
    }
    char *mark = format->decimal_comma ? strchr(field, ',') : NULL;
    if (mark) *mark = '.';
    double v = strtod(field, NULL); /* correctly rounded; beyond the double range: +-inf */
    /* A message quotes the field as the file has it. */
    if (mark) *mark = ',';
    if (isinf(v) && !format->keep_infinite) {
        report(name, line, "infinite value: ", field, " (--keep-infinite keeps it)");
        return 0;
    }
    if (format->bounded && !sample->outside_row && (v < format->lower || v > format->upper)) {
        sample->outside_row = sample->count + sample->missing + 1;
        sample->outside = v;
    }
    if (!append(sample, v)) {
        report(name, 0, "out of memory", NULL, NULL);
        return 0;
    }
    return 1;
}

static int keep_field(Reader *reader, char *field) {
    if (reader->count == reader->capacity) {
        size_t capacity = reader->capacity ? 2 * reader->capacity : 64;
        char **grown = realloc(reader->fields, capacity * sizeof *grown);
        if (!grown) return 0;
        reader->fields = grown;
        reader->capacity = capacity;
    }
    reader->fields[reader->count++] = field;
    return 1;
}

/* Splits one line (length n, CR removed, s[n] writable) in place into reader->fields:
 * quotes toggle a quoted state in which delimiters and blanks are text and are removed;
 * each field loses the blanks around it and is NUL-terminated where it ends (the write
 * position never passes the read position, which is one past a separator when a field
 * ends before the line does). With the default delimiter, a run of blanks separates
 * fields and so does a comma (unless it is the decimal mark) or a semicolon with the
 * blanks around it. Returns 0 for an unclosed quote or no memory, -1. */
static int split_line(char *s, size_t n, const Format *format, Reader *reader) {
    size_t quotes = 0;
    for (size_t i = 0; i < n; ++i) quotes += (size_t)(s[i] == '"');
    if (quotes % 2) return 0;
    const int by_default = format->delimiter == 0;
    const char *separators = format->decimal_comma ? ";" : ",;";
    size_t r = 0, w = 0;
    reader->count = 0;
    if (by_default)
        while (r < n && is_blank(s[r])) ++r;
    for (;;) {
        size_t start = w;
        int quoted = 0, ended_by = 0; /* 0: end of line, 'b': blank, 'd': delimiter */
        while (r < n) {
            char c = s[r++];
            if (quoted) {
                if (c == '"')
                    quoted = 0;
                else
                    s[w++] = c;
            } else if (c == '"') {
                quoted = 1;
            } else if (by_default && is_blank(c)) {
                ended_by = 'b';
                break;
            } else if (by_default ? strchr(separators, c) != NULL : c == format->delimiter) {
                ended_by = 'd';
                break;
            } else {
                s[w++] = c;
            }
        }
        size_t end = w;
        while (start < end && is_blank(s[start])) ++start;
        while (end > start && is_blank(s[end - 1])) --end;
        s[end] = '\0'; /* end <= w < r, or end <= n */
        w = end + 1;
        if (!keep_field(reader, s + start)) return -1;
        if (!ended_by) return 1;
        if (by_default) {
            while (r < n && is_blank(s[r])) ++r;
            if (ended_by == 'b') {
                if (r == n) return 1;
                if (strchr(separators, s[r])) {
                    ++r;
                    while (r < n && is_blank(s[r])) ++r;
                }
            }
        }
    }
}

static int has_decimal_comma(const char *s, size_t n) {
    for (size_t i = 1; i + 1 < n; ++i)
        if (s[i] == ',' && is_digit(s[i - 1]) && is_digit(s[i + 1])) return 1;
    return 0;
}

#define HEADER_HINT " (a header line? valdor summary --column NAME reads one column)"

/* Reports a first line that held no number, left open until now. */
static int report_suspect(Reader *reader, const char *name, const char *hint) {
    report(name, reader->suspect, "not a number: ", reader->suspect_field, hint);
    return 0;
}

/* The values of one line (length n, CR removed): one, or every field with --all-fields. A
 * first line without a number that holds a field that is not a value waits for the next:
 * values there make it a header. Returns 0 after reporting. */
static int take_line(char *s, size_t n, const Format *format, Sample *sample, Reader *reader, const char *name,
                     unsigned long line) {
    const int comma = !format->decimal_comma && format->delimiter == 0 && has_decimal_comma(s, n);
    int split = split_line(s, n, format, reader);
    if (split == 0) {
        report(name, line, "a quote is not closed", NULL, NULL);
        return 0;
    }
    if (split < 0) {
        report(name, 0, "out of memory", NULL, NULL);
        return 0;
    }
    if (reader->suspect) {
        for (size_t i = 0; i < reader->count; ++i)
            if (!is_value(reader->fields[i], format)) return report_suspect(reader, name, NULL);
        return report_suspect(reader, name, HEADER_HINT);
    }
    if (reader->first_line) {
        reader->first_line = 0;
        const char *bad = NULL;
        int numbers = 0;
        for (size_t i = 0; i < reader->count; ++i) {
            const char *field = reader->fields[i];
            numbers |= is_decimal(field, decimal_mark(format));
            if (!bad && !is_value(field, format)) bad = field;
        }
        if (bad && !numbers) {
            reader->suspect = line;
            size_t length = strlen(bad) + 1;
            reader->suspect_field = malloc(length);
            if (reader->suspect_field) memcpy(reader->suspect_field, bad, length);
            if (!reader->suspect_field) {
                report(name, 0, "out of memory", NULL, NULL);
                return 0;
            }
            return 1;
        }
    }
    if (reader->count > 1 && !format->all_fields) {
        fprintf(stderr, "%s: ", program);
        put_escaped(name, strlen(name));
        fprintf(stderr,
                ":%lu: %zu fields on one line (--all-fields reads every field; valdor "
                "summary --column N reads one%s)\n",
                line, reader->count, comma ? "; --decimal-comma reads 1,5 as 1.5" : "");
        return 0;
    }
    for (size_t i = 0; i < reader->count; ++i)
        if (!take_field(reader->fields[i], format, sample, name, line)) return 0;
    return 1;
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
    Reader reader = {NULL, 0, 0, 1, 0, NULL};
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
        /* A first line left open is reported before anything wrong with a later one. */
        if (reader.suspect && (has_nul || n > (size_t)LINE_LIMIT || !is_utf8((const unsigned char *)line, n))) {
            ok = report_suspect(&reader, name, NULL);
            break;
        }
        if (has_nul) {
            report(name, number, "not text (a NUL byte)", NULL, NULL);
            ok = 0;
            break;
        }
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
        ok = take_line(line, n, format, sample, &reader, name, number);
        if (ok && sample->count + sample->missing > (size_t)format->max_values) {
            char bound[64];
            snprintf(bound, sizeof bound, "more than %ld values (--max-values raises the bound)", format->max_values);
            report(name, 0, bound, NULL, NULL);
            ok = 0;
        }
    }
    if (ok && reader.suspect) ok = report_suspect(&reader, name, NULL);
    if (ok && ferror(file)) {
        report(name, 0, "cannot read: ", NULL, strerror(errno));
        ok = 0;
    }
    free(reader.fields);
    free(reader.suspect_field);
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

/* v as Python's repr() writes it, as the Python command line quotes a value:
 * the fewest significant digits that read back as v, in positional notation
 * for decimal exponents from -4 to 15 (with ".0" when there is no fraction),
 * else as d.ddde+XX. */
static const char *python_repr(double v, char out[40]) {
    if (isnan(v)) return "nan";
    if (isinf(v)) return v < 0 ? "-inf" : "inf";
    char e_form[40];
    for (int precision = 0; precision < 17; ++precision) {
        snprintf(e_form, sizeof e_form, "%.*e", precision, v);
        if (strtod(e_form, NULL) == v) break;
    }
    /* e_form: [-]d[.ddd]e[+-]XX */
    const char *p = e_form;
    char *o = out;
    if (*p == '-') *o++ = *p++;
    char digits[20];
    int count = 0;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits[count++] = *p;
    const int exponent = atoi(p + 1);
    if (exponent < -4 || exponent >= 16) {
        *o++ = digits[0];
        if (count > 1) {
            *o++ = '.';
            for (int i = 1; i < count; ++i) *o++ = digits[i];
        }
        const int magnitude = (exponent < 0 ? -exponent : exponent) % 1000; /* a double's is at most 324 */
        snprintf(o, 8, "e%c%02d", exponent < 0 ? '-' : '+', magnitude);
        return out;
    }
    if (exponent < 0) {
        *o++ = '0';
        *o++ = '.';
        for (int i = -1; i > exponent; --i) *o++ = '0';
        for (int i = 0; i < count; ++i) *o++ = digits[i];
    } else {
        for (int i = 0; i <= exponent; ++i) *o++ = i < count ? digits[i] : '0';
        *o++ = '.';
        if (count > exponent + 1)
            for (int i = exponent + 1; i < count; ++i) *o++ = digits[i];
        else
            *o++ = '0';
    }
    *o = '\0';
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

/* The line of modes: every mode of the kernel density with this bandwidth
 * (the companion library's report at its default min_prominence), when
 * there is more than one. Nothing when the report has one mode, or none
 * (a NaN bandwidth gives one row of NaN), or when its scratch memory or the
 * copy of its rows cannot be had. */
static int report_modes(const double *v, int n, double bandwidth, const Format *format, int capacity, double *columns) {
    double *c = columns;
    if (!format->bounded)
        return valdor_modes(v, n, bandwidth, VALDOR_MODES_MIN_PROMINENCE, capacity, c, c + capacity, c + 2 * capacity,
                            c + 3 * capacity, c + 4 * capacity, c + 5 * capacity);
    return valdor_weighted_modes(v, NULL, n, bandwidth, format->lower, format->upper, VALDOR_MODES_MIN_PROMINENCE,
                                 capacity, c, c + capacity, c + 2 * capacity, c + 3 * capacity, c + 4 * capacity,
                                 c + 5 * capacity);
}

/* On a flat sample (evenly spaced values) the bounded report sums a full
 * density at each value: some 3 s at this many values; above it the summary leaves the list to valdor modes, as the
 * Python command line does. */
#define BOUNDED_REPORT_LIMIT 30000

static void print_modes(const double *v, int n, double bandwidth, const Format *format) {
    const int rows = report_modes(v, n, bandwidth, format, 0, NULL);
    if (rows < 2) return;
    double *columns = malloc(sizeof(double) * 6 * (size_t)rows);
    if (!columns) return;
    double *location = columns;
    if (report_modes(v, n, bandwidth, format, rows, columns) == rows && !isnan(location[0])) {
        char a[32];
        printf("modes           ");
        for (int i = 0; i < rows; ++i) printf("%s%s", i ? ", " : "", g(location[i], a));
        printf("   (%s)\n", format->bounded ? "every mode of the bounded kernel density; their basins: valdor modes "
                                              "FILE with the same options"
                                            : "every mode of the kernel density; their basins: valdor modes FILE");
    }
    free(columns);
}

static void warn(const char *name, const char *message) {
    fprintf(stderr, "%s: %s: warning: %s\n", program, name, message);
}

/* "undefined (reason)", or the estimate and its bandwidth or half-width. */
static void print_estimate(const char *label, const char *reason, double mode, const char *width, double bandwidth,
                           const char *mark) {
    char a[32], b[32];
    if (reason)
        printf("%-16sundefined (%s)\n", label, reason);
    else
        printf("%-16s%s   (%s %s%s)\n", label, g(mode, a), width, g(bandwidth, b), mark);
}

static void print_summary(const char *name, const Sample *sample, const Format *format) {
    const double *v = sample->values;
    const int n = (int)sample->count;
    double kernel_bw = 0.0, kernel_mode = 0.0;
    double window_half = 0.0, window_mode = NAN;
    double weighted_half = 0.0, weighted_mode = NAN;
    int leans_right = 0;
    if (format->bounded)
        valdor_weighted_kernestim(v, NULL, &n, format->lower, format->upper, &kernel_bw, &kernel_mode);
    else
        kernestim(v, &n, &kernel_bw, &kernel_mode);
    histestim(v, &n, &window_half, &window_mode);
    distestim(v, &n, &weighted_half, &weighted_mode);
    skewcheck(v, &n, &leans_right);

    char a[32], b[32], c[32];
    printf("sample          %s\n", name);
    printf("count           %d\n", n);
    if (sample->missing) printf("missing         %zu\n", sample->missing);
    if (format->bounded) printf("bounds          %s / %s\n", g(format->lower, a), g(format->upper, b));
    printf("min / max       %s / %s\n", g(v[0], a), g(v[n - 1], b));
    const double q1 = quantile(v, n, 0.25), q3 = quantile(v, n, 0.75);
    printf("quartiles       Q1 %s  median %s  Q3 %s  (type 6)\n", g(q1, a), g(quantile(v, n, 0.5), b), g(q3, c));
    printf("2.5%% / 97.5%%    %s / %s\n", g(quantile(v, n, 0.025), a), g(quantile(v, n, 0.975), b));
    const double rule = smoothPar(v, n);
    printf("bandwidth rule  %s%s\n", g(rule, a),
           rule != 0.0 ? ""
           : q1 == q3  ? "   (the quartiles are equal)"
                       : "   (underflowed)");
    /* The library's answers where the data leave an estimate undefined (the
     * first value for a bandwidth of 0, windows of clamped quantiles) are
     * not printed as estimates: the line says why there is none. */
    const char *kernel_why = kernel_reason(v, n, kernel_bw);
    const char *window_why = window_reason(v, n, window_mode, 0);
    const char *weighted_why = window_reason(v, n, weighted_mode, 1);
    print_estimate("kernel mode", kernel_why, kernel_mode, "bandwidth", kernel_bw, format->bounded ? ", bounded" : "");
    print_estimate("window mode", window_why, window_mode, "half-width", window_half, "");
    print_estimate("weighted mode", weighted_why, weighted_mode, "half-width", weighted_half, "");
    printf("leans right     %s\n", leans_right ? "yes" : "no");
    if (kernel_bw == 0.0)
        warn(name, q1 == q3 ? "the automatic bandwidth is 0 because the quartiles are equal; give a "
                              "bandwidth or a named rule (valdor summary --bandwidth nrd0): the "
                              "kernel mode is undefined"
                            : "the automatic bandwidth underflowed to 0: the kernel mode is undefined");
    if (n < AUTOMATIC_WIDTH_COUNT)
        warn(name,
             "the automatic width needs at least 39 values (its 2.5 % and 97.5 % quantiles "
             "lie inside the sample only from 39 values on): the window modes are undefined");
    if (!all_finite(v, n))
        warn(name,
             "the sample holds infinite values, so its mean, deviations and some quantiles "
             "are infinite or NaN and the results are what IEEE arithmetic makes of them");
    if (format->bounded && n > BOUNDED_REPORT_LIMIT)
        printf(
            "modes           not listed (with weights or bounds the report of every mode sums a full density "
            "at each value of a flat sample; above 30,000 values run valdor modes --weights/--bounds)\n");
    else if (!kernel_why)
        print_modes(v, n, kernel_bw, format);
}

static int usage_error(const char *what, const char *argument) {
    fprintf(stderr, "%s: %s '%s' (--help lists the options)\n", program, what, argument);
    return 2;
}

/* One side of --bounds: blanks alone (or nothing) for no bound, else a
 * finite number; returns 0 for anything else. */
static int parse_bound(const char *start, const char *end, double *bound, double none) {
    while (start < end && is_blank(*start)) ++start;
    while (end > start && is_blank(end[-1])) --end;
    if (start == end) {
        *bound = none;
        return 1;
    }
    char text[64];
    if ((size_t)(end - start) >= sizeof text) return 0;
    memcpy(text, start, (size_t)(end - start));
    text[end - start] = '\0';
    if (!is_decimal(text, '.')) return 0;
    *bound = strtod(text, NULL);
    return isfinite(*bound);
}

/* --bounds LOW:HIGH into the format; the reason it is refused, or NULL. */
static const char *parse_bounds(const char *text, Format *format) {
    const char *colon = strchr(text, ':');
    if (!colon) return "--bounds must be LOW:HIGH (an empty side: no bound), not";
    if (!parse_bound(text, colon, &format->lower, -INFINITY) ||
        !parse_bound(colon + 1, colon + strlen(colon), &format->upper, INFINITY))
        return "--bounds takes finite numbers (or an empty side for no bound), not";
    if (format->lower > format->upper) return "--bounds must have LOW <= HIGH, not";
    format->bounded = 1;
    return NULL;
}

int main(int argc, char **argv) {
    Format format = {0, 0, 0, 0, DEFAULT_MAX_VALUES, 0, -INFINITY, INFINITY};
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
        } else if (options && strcmp(arg, "--all-fields") == 0) {
            format.all_fields = 1;
        } else if (options && strcmp(arg, "--decimal-comma") == 0) {
            format.decimal_comma = 1;
        } else if (options && (strcmp(arg, "--bounds") == 0 || strncmp(arg, "--bounds=", 9) == 0)) {
            if (arg[8] == '\0' && i + 1 == argc) return usage_error("a value is needed after", arg);
            const char *value = arg[8] == '=' ? arg + 9 : argv[++i];
            const char *why = parse_bounds(value, &format);
            if (why) return usage_error(why, value);
        } else if (options && (strcmp(arg, "--delimiter") == 0 || strcmp(arg, "--max-values") == 0)) {
            if (i + 1 == argc) return usage_error("a value is needed after", arg);
            const char *value = argv[++i];
            if (arg[2] == 'd') {
                if (strcmp(value, "tab") == 0 || strcmp(value, "\\t") == 0)
                    format.delimiter = '\t';
                else if (strlen(value) == 1 && !strchr("\"#\r\n", value[0]) && !strchr(VALUE_CHARACTERS, value[0]))
                    format.delimiter = value[0];
                else
                    return usage_error(
                        "--delimiter must be one character that no value holds (not a quote, '#', "
                        "a digit, '.', '+', '-' or a letter of e, NA, NaN, inf), or 'tab', not",
                        value);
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
    if (format.decimal_comma && format.delimiter == ',')
        return usage_error("--delimiter cannot be the decimal mark of --decimal-comma:", ",");

    FILE *in = strcmp(name, "-") == 0 ? stdin : fopen(name, "rb");
    if (!in) {
        report(name, 0, "cannot read: ", NULL, strerror(errno));
        return 1;
    }
    Sample sample = {NULL, 0, 0, 0, 0, 0.0};
    int ok = read_sample(in, name, &format, &sample);
    if (in != stdin) fclose(in);
    if (ok && sample.count == 0) {
        report(name, 0, sample.missing ? "no values (only missing ones)" : "no values", NULL, NULL);
        ok = 0;
    }
    if (ok && sample.outside_row) {
        char value[40], message[200], lower[32], upper[32];
        snprintf(lower, sizeof lower, "%.17g", format.lower);
        snprintf(upper, sizeof upper, "%.17g", format.upper);
        snprintf(message, sizeof message, "the value %s of data row %zu lies outside --bounds %s:%s",
                 python_repr(sample.outside, value), sample.outside_row, isinf(format.lower) ? "" : lower,
                 isinf(format.upper) ? "" : upper);
        report(name, 0, message, NULL, NULL);
        ok = 0;
    }
    if (ok) {
        /* The automatic bandwidth and widths take quantiles, which need
         * ascending order; the library never sorts. */
        qsort(sample.values, sample.count, sizeof *sample.values, ascending);
        print_summary(name, &sample, &format);
    }
    free(sample.values);
    return ok ? 0 : 1;
}
