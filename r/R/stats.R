vquantile <- function(x, probs = seq(0, 1, 0.25), sorted = FALSE, na.rm = FALSE,
                      names = TRUE) {
    call <- sys.call()
    x <- as_sample(x, na.rm, call)
    probs <- as_probabilities(probs, call)
    check_flag(names, "names", call)
    check_flag(sorted, "sorted", call)
    if (has_missing(x)) {
        q <- rep(NA_real_, length(probs))
    } else {
        x <- ascending(x, sorted, call)
        q <- .C(C_valdor_quantiles, x, length(x), probs, length(probs),
                result = double(length(probs)), NAOK = TRUE)$result
        warn_quantiles(x, q, call)
    }
    if (names) names(q) <- percent(probs)
    q
}

# paste0() would turn no probabilities into the one label "%".
percent <- function(probs) {
    if (length(probs) == 0L) return(character())
    paste0(formatC(100 * probs, format = "fg", width = 1L,
                   digits = max(2L, getOption("digits"))), "%")
}

kernel_bw <- function(x, rule = "valdor", sorted = FALSE, na.rm = FALSE, weights = NULL) {
    call <- sys.call()
    rule <- check_rule(rule, call)
    if (!is.null(weights)) return(weighted_bw(x, rule, sorted, na.rm, weights, call))
    x <- as_sample(x, na.rm, call)
    check_flag(sorted, "sorted", call)
    if (has_missing(x)) return(NA_real_)
    x <- ascending(x, sorted, call)
    if (rule != "valdor") return(named_bandwidth(x, rule, call))
    h <- .C(C_valdor_bandwidth, x, length(x), result = double(1L), NAOK = TRUE)$result
    warn_rule_bandwidth("kernel_bw", x, h, call)
    warn_rule_zero("kernel_bw", h, call)
    warn_infinite("kernel_bw", x, call)
    h
}

# The weighted rule-of-thumb bandwidth (valdor_weighted_smoothpar) of the
# values of positive weight; NA for an NA of positive weight.
weighted_bw <- function(x, rule, sorted, na.rm, weights, call) {
    if (rule != "valdor") {
        input_error(sprintf(paste("the bandwidth rule \"%s\" takes no weights: the library's rule",
                                  "(\"valdor\") has a weighted form"), rule), call)
    }
    if (!is.numeric(x) || length(dim(x)) > 1L) {
        input_error(sprintf("'x' must be a numeric vector, not %s", describe(x)), call)
    }
    if (length(x) == 0L) input_error("'x' is empty: every estimate needs at least one value", call)
    check_flag(na.rm, "na.rm", call)
    check_flag(sorted, "sorted", call)
    kept <- weighted_sample(as.double(x), weights, na.rm, call)
    x <- kept$x
    w <- kept$w
    if (anyNA(x[w > 0])) return(NA_real_)
    if (!sorted) {
        order <- order(x, method = "radix")  # stable: equal values keep their order
        x <- x[order]
        w <- w[order]
    }
    h <- .C(C_valdor_weighted_bandwidth, x, w, length(x), result = double(1L), NAOK = TRUE)$result
    warn_weights_overflow("kernel_bw", x, w, h, call)
    warn_rule_zero("kernel_bw", h, call)
    warn_infinite("kernel_bw", x[w > 0], call)
    h
}

kernel_density_at <- function(x, bw = kernel_bw(x), na.rm = FALSE) {
    call <- sys.call()
    # x is replaced before bw is first used, so the default bandwidth is
    # that of the sample the densities are taken of; a sample holding NA has
    # no default bandwidth and NA densities.
    x <- as_sample(x, na.rm, call)
    if (has_missing(x) && missing(bw)) return(rep(NA_real_, length(x)))
    if (is.character(bw) && length(bw) == 1L && bw %in% bandwidth_rules) {
        if (has_missing(x)) return(rep(NA_real_, length(x)))
        sorted_x <- sort(x)
        bw <- if (bw == "valdor") {
            .C(C_valdor_bandwidth, sorted_x, length(x), result = double(1L), NAOK = TRUE)$result
        } else {
            named_bandwidth(sorted_x, bw, call)
        }
        if (!isTRUE(bw > 0 && is.finite(bw))) {
            input_error(sprintf(paste("the rule gives the bandwidth %s for this sample, and a",
                                      "density needs a positive finite one: give one"),
                                format(bw)), call)
        }
    }
    bw <- as_width(bw, "bw", automatic = FALSE, call = call)
    if (has_missing(x)) return(rep(NA_real_, length(x)))
    density <- .C(C_valdor_densities, x, length(x), bw, result = double(length(x)),
                  NAOK = TRUE)$result
    warn_densities(x, bw, density, call)
    density
}

leans_right <- function(x, na.rm = FALSE) {
    call <- sys.call()
    x <- as_sample(x, na.rm, call)
    if (has_missing(x)) return(NA)
    positive <- .C(C_skewcheck, x, length(x), positive = 0L, NAOK = TRUE)$positive == 1L
    warn_skewness(x, call)
    warn_infinite("leans_right", x, call)
    positive
}
