# The summary of a weighted or bounded sample: mode_summary(x, weights = ,
# bounds = ), the counterpart of python/valdor/_weighted_summary.py with the
# same decisions. Each estimate that has a weighted (or bounded) form takes
# the weights and bounds: the library's bandwidth rule (its weighted form),
# the kernel mode (weighted, and bounded: the reflection estimate) and the
# two window modes (weighted; they take no bounds, being means of values that
# lie inside them). The count, the extremes and the reasons of undefined
# estimates are those of the values of positive weight. What has no weighted
# form is not computed, and `unavailable` says why, never an unweighted
# number in its place: with weights the quantiles and the skewness sign. The
# list of every mode takes the weights and bounds too, but the weighted report
# sums a full density at every value of a flat sample, so above summary_report_limit values of
# positive weight the summary leaves it to vmodes() (said in `unavailable`).

# Some 3 s of the weighted report on a flat sample (evenly spaced values) at
# this many values on one core.
summary_report_limit <- 30000L

not_offered <- list(
    quantiles = "weighted quantiles are not offered",
    leans_right = "a weighted skewness sign is not offered",
    modes = paste("with weights or bounds the report of every mode sums a full density at each value of a flat sample;",
                  "above 30,000 values call vmodes(x, weights = , bounds = )"))

# The reason of an undefined estimate when the weights' sums overflowed, in
# place of the NaN bandwidth, window or mean it shows up as.
weights_overflow_reason <- "the weights' sums overflow the double range; rescale the weights"

weighted_summary <- function(x, na.rm, data.name, bw, weights, bounds, call) {
    if (!is.numeric(x) || length(dim(x)) > 1L) {
        input_error(sprintf("'x' must be a numeric vector, not %s", describe(x)), call)
    }
    if (length(x) == 0L) input_error("'x' is empty: every estimate needs at least one value", call)
    check_flag(na.rm, "na.rm", call)
    chosen <- as_bandwidth(bw, call)
    b <- as_bounds(bounds, call)
    has_weights <- !is.null(weights)
    if (has_weights && !is.null(chosen$rule)) {
        input_error(sprintf(paste("the bandwidth rule \"%s\" takes no weights: give weights with the",
                                  "library's rule (\"valdor\", or 0) or a bandwidth"), chosen$rule), call)
    }
    kept <- weighted_sample(as.double(x), weights, na.rm, call)
    check_within_bounds(kept$x, kept$w > 0, b, call)
    order <- order(kept$x, method = "radix")  # stable: equal values keep their order; NA last
    x <- kept$x[order]
    w <- kept$w[order]
    given_w <- if (has_weights) w else NULL
    taking_part <- x[w > 0]
    holds_na <- anyNA(taking_part)
    probs <- c(0, 0.025, 0.25, 0.5, 0.75, 0.975, 1)
    overflowed <- NULL
    found <- withCallingHandlers(once_per_cause(list(
        quantiles = if (has_weights) stats::setNames(rep(NA_real_, length(probs)), percent(probs))
                    else vquantile(x, probs, sorted = TRUE),
        kernel = kernel_mode(x, bw = bw, sorted = TRUE, weights = given_w, bounds = bounds),
        window = window_mode(x, sorted = TRUE, weights = given_w),
        weighted = weighted_window_mode(x, sorted = TRUE, weights = given_w),
        bandwidth = kernel_bw(x, sorted = TRUE, weights = given_w),
        leans_right = if (has_weights) NA else leans_right(x)), call),
        valdor_overflow_warning = function(w) {  # the weights' overflow once, for the summary
            if (identical(w$cause, "weights_overflow")) {
                if (is.null(overflowed)) overflowed <<- w
                invokeRestart("muffleWarning")
            }
        })
    kernel_automatic <- is.null(chosen$rule) && chosen$bw == 0
    if (!kernel_automatic) {  # the rule's 0 is on its line; the kernel mode does not use it
        found$warnings <- Filter(function(w) !identical(w$cause, "equal_quartiles"), found$warnings)
    }
    if (!is.null(overflowed)) found$warnings <- c(found$warnings, list(overflowed))
    give_warnings(found$warnings, call)
    s <- found$value
    if (has_weights && !holds_na) {  # the extremes of the values taking part
        s$quantiles[[1L]] <- taking_part[[1L]]
        s$quantiles[[length(probs)]] <- taking_part[[length(taking_part)]]
    }
    s$kernel_rule <- if (!is.null(chosen$rule)) chosen$rule else if (kernel_automatic) "valdor" else "given"
    s$reasons <- summary_reasons(taking_part, s)
    if (!is.null(overflowed)) {
        shows_as <- c(reasons$nan_bandwidth, reasons$equal_members, reasons$overflowed)
        s$reasons <- lapply(s$reasons, function(r) if (r %in% shows_as) weights_overflow_reason else r)
    }
    unavailable <- if (has_weights) not_offered[c("quantiles", "leans_right")] else list()
    listed <- length(taking_part) <= summary_report_limit
    if (!listed) unavailable$modes <- not_offered$modes
    s$modes <- if (listed) weighted_summary_modes(x, given_w, b, holds_na, s) else numeric()
    structure(c(list(data.name = data.name, n = length(taking_part)), s,
                list(has_weights = has_weights, bounds = if (!is.null(bounds)) b,
                     zero_weight = length(x) - length(taking_part), unavailable = unavailable,
                     x = x, weights = given_w)),
              class = "valdor_summary")
}

# Every mode of the weighted, bounded kernel density with the kernel mode's
# bandwidth, as summary_modes() lists those of the unweighted one.
weighted_summary_modes <- function(x, w, b, holds_na, s) {
    if (holds_na || !is.null(s$reasons$kernel)) return(numeric())
    unit <- is.null(w)
    locations <- weighted_modes_report(x, if (unit) rep(1, length(x)) else w, !unit, b, s$kernel$bandwidth,
                                       formals(vmodes)$min_prominence)$columns$location
    if (all(is.finite(locations))) locations else numeric()
}

# The remark on the modes line of a weighted or bounded summary.
weighted_modes_note <- function(weighted, bounded) {
    density <- paste(c(if (weighted) "weighted", if (bounded) "bounded"), collapse = ", ")
    sprintf("every mode of the %s kernel density; their basins: vmodes() with the same weights and bounds",
            density)
}
