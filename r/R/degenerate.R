# Results that the data make meaningless: the counterpart of
# python/valdor/_degenerate.py, with the same conditions and messages. With
# equal quartiles the automatic bandwidth is 0 and the library gives the first
# value (every density NaN); below 39 values the quantiles of the automatic
# width are clamped to the sample's ends. The functions give NA for both (the
# bandwidth or half-width the library wrote stays), keep the library's answer
# for a sample holding infinite values, and warn with a condition of class
# "valdor_degenerate_warning" that names the cause and what to do.

# The 0.025 and 0.975 quantiles lie inside the sample from 39 values on.
AUTOMATIC_WIDTH_COUNT <- 39L

reasons <- list(
    equal_quartiles = "the automatic bandwidth is 0 because the quartiles are equal",
    underflowed = "the automatic bandwidth underflowed to 0 (the quartile range is nearly 0)",
    nan_bandwidth = "the automatic bandwidth is NaN",
    too_few = sprintf("the automatic width needs at least %d values", AUTOMATIC_WIDTH_COUNT),
    # With weights the 39 are values of positive weight: a value of weight 0 takes no part.
    too_few_weighted = sprintf("the automatic width needs at least %d values of positive weight",
                               AUTOMATIC_WIDTH_COUNT),
    infinite = "the sample holds infinite values",
    holds_na = "the sample holds NA",
    equal_members = "the fullest window's members all equal its centre",
    overflowed = "an overflow")

named_rules_advice <- "such as \"nrd0\" or \"scott\""

degenerate_warning <- function(function_name, message, cause, call) {
    warning(warningCondition(paste0(function_name, ": ", message), cause = cause,
                             class = "valdor_degenerate_warning", call = call))
}

# Why an automatic bandwidth h of the ascending sample x gives no kernel mode,
# or NULL.
kernel_bandwidth_reason <- function(x, h) {
    if (isTRUE(h == 0)) {
        q <- .C(C_valdor_quantiles, x, length(x), c(0.25, 0.75), 2L, result = double(2L),
                NAOK = TRUE)$result
        return(if (q[[1L]] == q[[2L]]) reasons$equal_quartiles else reasons$underflowed)
    }
    if (is.nan(h)) return(reasons$nan_bandwidth)
    NULL
}

kernel_mode_undefined <- "the kernel mode is undefined (NA)"

warn_kernel_reason <- function(function_name, reason, call, outcome = kernel_mode_undefined) {
    if (identical(reason, reasons$equal_quartiles)) {
        degenerate_warning(function_name, paste0(reason, "; give a bandwidth or a named rule (",
                                                 named_rules_advice, "): ", outcome),
                           "equal_quartiles", call)
    } else if (identical(reason, reasons$underflowed)) {
        degenerate_warning(function_name, paste0(reason, "; give a bandwidth or a named rule (",
                                                 named_rules_advice, "), or rescale the sample: ",
                                                 outcome),
                           "underflowed", call)
    }
}

warn_rule_zero <- function(function_name, h, call) {
    if (isTRUE(h == 0)) {
        degenerate_warning(function_name, paste("the rule-of-thumb bandwidth is 0 because the",
                                                "quartiles are equal (or their range underflows);",
                                                "no kernel density has bandwidth 0: give a",
                                                "bandwidth or a named rule"),
                           "equal_quartiles", call)
    }
}

warn_named_rule <- function(function_name, rule, h, call, outcome = kernel_mode_undefined) {
    spread <- if (rule == "nrd") "standard deviation or quartile range" else "standard deviation"
    what <- if (isTRUE(h == 0)) paste0("the sample's ", spread, " is 0")
            else "the standard deviation or the quartile range exceeds the largest double"
    degenerate_warning(function_name, sprintf(paste("the bandwidth of the rule \"%s\" is %s because",
                                                    "%s; give a bandwidth or another rule (\"nrd0\"",
                                                    "is never 0): %s"),
                                              rule, format(h), what, outcome),
                       paste("rule", rule), call)
}

too_few_for_width <- function(n) n < AUTOMATIC_WIDTH_COUNT

warn_too_few <- function(function_name, n, call, weighted = FALSE) {
    degenerate_warning(function_name, sprintf(paste("%s (its 2.5 %% and 97.5 %% quantiles lie inside",
                                                    "the sample only from %d values on), and the",
                                                    "sample has %d%s; give a width: the mode is",
                                                    "undefined (NA)"),
                                              if (weighted) reasons$too_few_weighted else reasons$too_few,
                                              AUTOMATIC_WIDTH_COUNT, n,
                                              if (weighted) " of positive weight" else ""),
                       "too_few", call)
}

warn_infinite <- function(function_name, x, call) {
    infinite <- sum(is.infinite(x))
    if (infinite == 0L) return(invisible(FALSE))
    degenerate_warning(function_name, sprintf(paste("the sample holds %d infinite value%s, so its mean,",
                                                    "deviations and some quantiles are infinite or",
                                                    "NaN and the result is what IEEE arithmetic makes",
                                                    "of them; leave infinite values out",
                                                    "(x[is.finite(x)]) for an estimate of the finite",
                                                    "ones"),
                                              infinite, if (infinite == 1L) "" else "s"),
                       "infinite", call)
    invisible(TRUE)
}

# The warnings about the data that `expr` gives, each cause once, given again
# as warnings of `call` (a summary makes several estimates of one sample).
once_per_cause <- function(expr, call) {
    kept <- list()
    value <- withCallingHandlers(expr, valdor_degenerate_warning = function(w) {
        if (!any(vapply(kept, function(k) identical(k$cause, w$cause), logical(1L)))) {
            kept[[length(kept) + 1L]] <<- w
        }
        invokeRestart("muffleWarning")
    })
    list(value = value, warnings = kept)
}

give_warnings <- function(kept, call) {
    for (w in kept) {
        w$call <- call
        warning(w)
    }
}
