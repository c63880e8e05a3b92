# Named bandwidth rules: the library's own and four that users know, by name,
# the counterpart of python/valdor/_rules.py with the same order of double
# operations (so that both packages give the same bits). Every rule but the
# library's is computed from the sample in ascending order:
#   mean = (((0 + x[1]) + x[2]) + ... + x[n]) / n
#   sd   = sqrt(s / (n - 1)), s = ((0 + d[1] * d[1]) + d[2] * d[2]) + ...,
#          d = x - mean
#   the type 7 quartiles of quantile(), iqr = q(0.75) - q(0.25)
#   scott:     n^-0.2 * sd              (scipy's gaussian_kde: scotts_factor)
#   silverman: (n * 3 / 4)^-0.2 * sd    (gaussian_kde: silverman_factor)
#   nrd0:      0.9 * lo * n^-0.2, lo = min(sd, iqr / 1.34), else sd, else
#              |x[1]|, else 1           (bw.nrd0)
#   nrd:       1.06 * min(sd, iqr / 1.34) * n^-0.2   (bw.nrd)
# R's own sd() and sum() add in long double, so stats::bw.nrd0 and bw.nrd
# agree with these to rounding (a few units in the last place).

bandwidth_rules <- c("valdor", "scott", "silverman", "nrd0", "nrd")

quoted_rules <- function() paste0('"', bandwidth_rules, '"', collapse = ", ")

# Plain double additions from 0 in index order (sum() would add in long double).
sequential_sum <- function(v) {
    total <- 0
    for (value in v) total <- total + value
    total
}

rule_sd <- function(x) {
    mean <- sequential_sum(x) / length(x)
    d <- x - mean
    sqrt(sequential_sum(d * d) / (length(x) - 1))
}

type7_quantile <- function(x, p) {
    index <- 1 + (length(x) - 1) * p
    lo <- floor(index)
    hi <- ceiling(index)
    q <- x[[lo]]
    if (index > lo && x[[hi]] != q) {
        h <- index - lo
        q <- (1 - h) * q + h * x[[hi]]
    }
    q
}

# The bandwidth of a named rule other than the library's, of an ascending
# sample holding no NA.
named_bandwidth <- function(x, rule, call) {
    n <- length(x)
    if (n < 2L) {
        input_error(sprintf("bw = \"%s\" needs at least 2 values, and 'x' has %d", rule, n), call)
    }
    if (!all(is.finite(x))) {
        input_error(sprintf(paste("bw = \"%s\" needs finite values, and 'x' holds %d infinite",
                                  "value(s): leave them out (x[is.finite(x)])"),
                            rule, sum(is.infinite(x))), call)
    }
    sd <- rule_sd(x)
    switch(rule,
           scott = n^(-0.2) * sd,
           silverman = (n * 3 / 4)^(-0.2) * sd,
           nrd = 1.06 * min(sd, (type7_quantile(x, 0.75) - type7_quantile(x, 0.25)) / 1.34) * n^(-0.2),
           nrd0 = {
               lo <- min(sd, (type7_quantile(x, 0.75) - type7_quantile(x, 0.25)) / 1.34)
               if (lo == 0) lo <- sd
               if (lo == 0) lo <- abs(x[[1L]])
               if (lo == 0) lo <- 1
               0.9 * lo * n^(-0.2)
           })
}

check_rule <- function(rule, call) {
    if (!is.character(rule) || length(rule) != 1L || !rule %in% bandwidth_rules) {
        input_error(sprintf("'rule' must be one of %s", quoted_rules()), call)
    }
    rule
}

# A kernel bandwidth argument: a rule's name, or a number as as_width takes it.
# Returns list(rule, bw): the rule (NULL for a number) and the number (0 for a
# rule or the automatic choice).
as_bandwidth <- function(value, call) {
    if (is.character(value)) {
        if (length(value) != 1L || !value %in% bandwidth_rules) {
            input_error(sprintf(paste("'bw' must be a positive finite number, 0 (the automatic",
                                      "choice), or a rule: one of %s"), quoted_rules()), call)
        }
        return(list(rule = if (value == "valdor") NULL else value, bw = 0))
    }
    list(rule = NULL, bw = as_width(value, "bw", call = call))
}
