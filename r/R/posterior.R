# Weights and bounded support for the kernel mode, and the modes of a table of
# posterior draws, over the companion library's weighted entries (the order
# of operations is that of valdor_extra.h). With every weight 1 and no
# bounds the results are kernel_mode's bits; bounds far beyond the sample
# give the unbounded bits.

# The bounds as c(lower, upper), -Inf and Inf for none (NULL: no bounds; an
# NA bound is no bound).
as_bounds <- function(bounds, call) {
    if (is.null(bounds)) return(c(-Inf, Inf))
    if (!is.numeric(bounds) && !(is.logical(bounds) && all(is.na(bounds)))) {
        input_error(sprintf("'bounds' must be c(lower, upper), NA for no bound, not %s", describe(bounds)),
                    call)
    }
    if (length(bounds) != 2L) {
        input_error(sprintf("'bounds' must hold two numbers (lower, upper), not %d", length(bounds)), call)
    }
    b <- as.double(bounds)
    if (is.na(b[1L])) b[1L] <- -Inf
    if (is.na(b[2L])) b[2L] <- Inf
    if (b[1L] > b[2L] || b[1L] == Inf || b[2L] == -Inf) {
        input_error(sprintf("'bounds' must have lower <= upper, not (%s, %s)", b[1L], b[2L]), call)
    }
    b
}

# One finite weight >= 0 a value, not all zero.
as_weights <- function(weights, count, call) {
    if (!is.numeric(weights)) {
        input_error(sprintf("'weights' must be a numeric vector, not %s", describe(weights)), call)
    }
    if (length(weights) != count) {
        input_error(sprintf("'weights' has %d elements for %d values", length(weights), count), call)
    }
    w <- as.double(weights)
    bad <- which(!(is.finite(w) & w >= 0))
    if (length(bad) > 0L) {
        input_error(sprintf("'weights' must be finite and >= 0; element %d is %s", bad[1L], w[bad[1L]]),
                    call)
    }
    if (!any(w > 0)) input_error("'weights' are all zero: no value takes part", call)
    w
}

# The values and their weights (all 1 for NULL weights) after na.rm, which
# leaves out the NA values with their weights.
weighted_sample <- function(x, weights, na.rm, call) {
    w <- if (!is.null(weights)) as_weights(weights, length(x), call) else rep(1, length(x))
    if (na.rm) {
        kept <- !is.na(x)
        x <- x[kept]
        w <- w[kept]
        if (length(x) == 0L) input_error("'x' has no values left after removing NA (na.rm = TRUE)", call)
        if (!any(w > 0)) input_error("'weights' of the values left are all zero", call)
    }
    list(x = x, w = w)
}

# A value of positive weight outside the bounds b is an error (NA is no value).
check_within_bounds <- function(x, taking_part, b, call) {
    outside <- which(taking_part & !is.na(x) & (x < b[1L] | x > b[2L]))
    if (length(outside) > 0L) {
        input_error(sprintf("'x[%d]' = %s lies outside the bounds (%s, %s)", outside[1L], x[outside[1L]],
                            b[1L], b[2L]), call)
    }
}

# The weighted window modes (valdor_weighted_histestim and _distestim): the
# window's weight in place of its member count. NA of positive weight in, NA
# out; an automatic width of fewer than 39 values of positive weight gives NA
# with a warning, as the unweighted functions do.
weighted_window_estimate <- function(x, width, weights, sorted, na.rm, weighted_mean, call) {
    function_name <- if (weighted_mean) "window_mode" else "weighted_window_mode"
    if (!is.numeric(x) || length(dim(x)) > 1L) {
        input_error(sprintf("'x' must be a numeric vector, not %s", describe(x)), call)
    }
    if (length(x) == 0L) input_error("'x' is empty: every estimate needs at least one value", call)
    check_flag(na.rm, "na.rm", call)
    check_flag(sorted, "sorted", call)
    width <- as_width(width, "width", call = call)
    kept <- weighted_sample(as.double(x), weights, na.rm, call)
    x <- kept$x
    w <- kept$w
    n <- length(x)
    method <- if (weighted_mean) "window" else "weighted window"
    automatic <- width == 0
    if (anyNA(x[w > 0])) {
        return(mode_result(NA_real_, if (automatic) NA_real_ else width * 0.5, method, n))
    }
    if (automatic && !sorted) {
        order <- order(x, method = "radix")
        x <- x[order]
        w <- w[order]
    }
    r <- .C(C_valdor_weighted_window, x, w, n, as.integer(weighted_mean), width = width, mode = NaN,
            NAOK = TRUE)
    warn_infinite(function_name, x[w > 0], call)
    warn_weights_overflow(function_name, x, w, if (automatic) r$width else NULL, call)
    taking_part <- sum(w > 0)
    if (automatic && too_few_for_width(taking_part)) {
        warn_too_few(function_name, taking_part, call, weighted = TRUE)
        return(mode_result(NA_real_, r$width, method, n, reasons$too_few_weighted))
    }
    mode_result(r$mode, r$width, method, n)
}

weighted_kernel_mode <- function(x, bw, weights, bounds, sorted, na.rm, call) {
    if (!is.numeric(x) || length(dim(x)) > 1L) {
        input_error(sprintf("'x' must be a numeric vector, not %s", describe(x)), call)
    }
    if (length(x) == 0L) input_error("'x' is empty: every estimate needs at least one value", call)
    check_flag(na.rm, "na.rm", call)
    check_flag(sorted, "sorted", call)
    chosen <- as_bandwidth(bw, call)
    bandwidth <- chosen$bw
    b <- as_bounds(bounds, call)
    x <- as.double(x)
    has_weights <- !is.null(weights)
    if (has_weights && !is.null(chosen$rule)) {
        input_error(sprintf(paste("the bandwidth rule \"%s\" takes no weights: give weights with the",
                                  "library's rule (\"valdor\", or 0) or a bandwidth"), chosen$rule), call)
    }
    kept <- weighted_sample(x, weights, na.rm, call)
    x <- kept$x
    w <- kept$w
    taking_part <- w > 0
    check_within_bounds(x, taking_part, b, call)
    n <- length(x)
    if (anyNA(x[taking_part])) {  # NA in, NA out
        return(mode_result(NA_real_, if (bandwidth == 0 && is.null(chosen$rule)) NA_real_ else bandwidth,
                           "kernel", n))
    }
    if (!is.null(chosen$rule)) {
        bandwidth <- named_bandwidth(sort(x, method = "radix"), chosen$rule, call)
        if (!isTRUE(bandwidth > 0 && is.finite(bandwidth))) {
            warn_named_rule("kernel_mode", chosen$rule, bandwidth, call)
            return(mode_result(NA_real_, bandwidth, "kernel", n,
                               sprintf("the bandwidth of the rule \"%s\" is %s", chosen$rule,
                                       format(bandwidth))))
        }
    }
    automatic <- bandwidth == 0
    if (automatic && !sorted) {
        order <- order(x, method = "radix")  # stable: equal values keep their order
        x <- x[order]
        w <- w[order]
    }
    r <- .C(C_valdor_weighted_mode, x, w, length(x), as.integer(has_weights), b, bandwidth = bandwidth,
            mode = NaN, NAOK = TRUE)
    warn_infinite("kernel_mode", x[w > 0], call)
    if (has_weights) warn_weights_overflow("kernel_mode", x, w, if (automatic) r$bandwidth else NULL, call)
    warn_weighted_scale("kernel_mode", x, w, has_weights, r$bandwidth, call)
    reason <- if (automatic) weighted_bandwidth_reason(x, has_weights, r$bandwidth) else NULL
    if (!is.null(reason)) {
        warn_weighted_reason(reason, call)
        return(mode_result(NA_real_, r$bandwidth, "kernel", n, reason))
    }
    mode_result(r$mode, r$bandwidth, "kernel", n)
}

# Weights whose sums leave the double range: their total (the W of every
# weighted entry, in index order from +0.0), or the weighted moments of an
# automatic bandwidth or width, which is then not finite though every value
# taking part is. The result stands, with a warning naming the cause (the
# counterpart of python/valdor/_weighted.py's).
# Every weighted or bounded density is fl(1 / fl(h * W)) times its sum (W
# the weights' total in index order, or n without weights): when that factor
# is inf, though the bandwidth and every value taking part are finite, the
# densities are inf or NaN and the mode is the first candidate (the
# counterpart of python/valdor/_weighted.py's warn_scale_overflow).
warn_weighted_scale <- function(function_name, x, w, has_weights, h, call) {
    if (!isTRUE(is.finite(h) && h > 0) || !all(is.finite(x[w > 0]))) return(invisible())
    total <- if (has_weights) .C(C_valdor_weight_total, w, length(w), total = 0, NAOK = TRUE)$total else length(x)
    if (is.infinite(1 / (h * total))) {
        overflow_warning(function_name, paste0("the densities overflowed: 1 / (bandwidth * ",
                                               if (has_weights) "total weight" else "n", ") exceeds the ",
                                               "largest double for bandwidth ", format(h)), call)
    }
}

warn_weights_overflow <- function(function_name, x, w, automatic_width, call) {
    total <- .C(C_valdor_weight_total, w, length(w), total = 0, NAOK = TRUE)$total
    width_overflows <- !is.null(automatic_width) && !is.finite(automatic_width) && all_finite(x[w > 0])
    if (!is.finite(total) || width_overflows) {
        warning(warningCondition(paste0(function_name, ": the weights' sums overflow the double range ",
                                        "(their total, or the weighted moments of the automatic ",
                                        "bandwidth or width), so the result is what IEEE arithmetic ",
                                        "makes of them; rescale the weights (divide them by a power of 2)"),
                                 cause = "weights_overflow", class = "valdor_overflow_warning", call = call))
    }
}

weighted_bandwidth_zero <- paste("the automatic bandwidth is 0 because the weighted quartiles are",
                                 "equal (or their range underflows)")

# Why the automatic bandwidth h of the ascending x gives no mode, or NULL.
weighted_bandwidth_reason <- function(x, has_weights, h) {
    if (!has_weights) return(kernel_bandwidth_reason(x, h))
    if (isTRUE(h == 0)) return(weighted_bandwidth_zero)
    if (is.nan(h)) return(reasons$nan_bandwidth)
    NULL
}

warn_weighted_reason <- function(reason, call) {
    if (identical(reason, weighted_bandwidth_zero)) {
        degenerate_warning("kernel_mode", paste0(reason, "; give a bandwidth: the kernel mode is ",
                                                 "undefined (NA)"), "equal_quartiles", call)
    } else {
        warn_kernel_reason("kernel_mode", reason, call)
    }
}

# Draws as a numeric matrix, a column a parameter: a matrix or data.frame, the
# draws objects of the posterior package, coda's mcmc and mcmc.list.
draws_matrix <- function(x, call) {
    if (inherits(x, "draws")) {
        if (!requireNamespace("posterior", quietly = TRUE)) {
            input_error("'x' is a draws object, which needs the posterior package", call)
        }
        x <- posterior::as_draws_matrix(x)
        m <- unclass(x)
        attr(m, "nchains") <- NULL
        return(matrix(as.double(m), nrow(m), dimnames = list(NULL, colnames(m))))
    }
    if (inherits(x, "mcmc.list")) x <- do.call(rbind, lapply(x, function(chain) as.matrix(unclass(chain))))
    if (inherits(x, "mcmc")) x <- as.matrix(unclass(x))
    if (is.data.frame(x)) {
        numeric <- vapply(x, is.numeric, logical(1L))
        if (!all(numeric)) {
            input_error(sprintf("'x' has columns that are not numeric: %s",
                                paste(names(x)[!numeric], collapse = ", ")), call)
        }
        x <- as.matrix(x)
    }
    if (is.numeric(x) && is.null(dim(x))) x <- matrix(x, ncol = 1L)
    if (!is.numeric(x) || length(dim(x)) != 2L) {
        input_error(sprintf("'x' must be a matrix or data.frame of draws, a column a parameter, not %s",
                            describe(x)), call)
    }
    if (is.null(colnames(x))) colnames(x) <- paste0("V", seq_len(ncol(x)))
    attr(x, "mcpar") <- NULL
    x
}

# The modes of a table of draws, one parameter at a time: by each method of
# vmode(), in workers forked processes sharing the parameters (contiguous
# blocks, in order), and with a bootstrap interval of each. A child returns
# its rows and the warnings they raised, which are raised here again in
# parameter order: the table and the warnings are those of workers = 1.
posterior_modes <- function(x, bounds = NULL, weights = NULL, bw = 0, na.rm = FALSE,
                            method = c("kernel", "window", "weighted_window", "weighted"),
                            workers = 1L, interval = NULL) {
    call <- sys.call()
    method <- if (missing(method)) "kernel" else method_name(method, call)
    workers <- as_workers(workers, call)
    draws <- draws_matrix(x, call)
    names <- colnames(draws)
    if (!is.null(bounds) && (!is.list(bounds) || is.null(names(bounds)) || any(names(bounds) == ""))) {
        input_error("'bounds' must be a named list from parameter name to c(lower, upper)", call)
    }
    if (!is.null(bounds) && method != "kernel") {
        input_error(sprintf("'bounds' belong to the kernel method, not the %s method", method), call)
    }
    unknown <- setdiff(names(bounds), names)
    if (length(unknown) > 0L) {
        input_error(sprintf("'bounds' name parameters that 'x' lacks: %s", paste(unknown, collapse = ", ")),
                    call)
    }
    interval <- as_interval_options(interval, bounds, weights, call)
    seeds <- NULL
    if (!is.null(interval)) {
        # One seed a parameter, drawn here in turn; each parameter's resamples
        # start from its own, so that its interval does not depend on workers.
        seeds <- sample.int(.Machine$integer.max, length(names))
        after_seeds <- get(".Random.seed", envir = globalenv())
        on.exit(assign(".Random.seed", after_seeds, envir = globalenv()), add = TRUE)
    }
    row_of <- function(k) {
        posterior_row(draws[, k], method, bw, bounds[[names[[k]]]], weights, na.rm, interval, seeds[k])
    }
    blocks <- min(workers, length(names))
    rows <- if (blocks > 1L && .Platform$OS.type == "unix") {
        block_of <- sort(rep_len(seq_len(blocks), length(names)))
        parts <- in_children(lapply(split(seq_along(names), block_of), function(block) {
            force(block)
            function() rows_and_warnings(block, row_of)
        }), complete = function(value) is.list(value) && is.list(value$rows))
        for (part in parts) for (w in part$warnings) warning(w)
        unlist(lapply(parts, function(part) part$rows), recursive = FALSE)
    } else {
        lapply(seq_along(names), row_of)
    }
    out <- as.data.frame(do.call(rbind, rows))
    rownames(out) <- names
    out
}

# The rows of the parameters `block` and the warnings they raised (muffled
# here, in a child process, and raised again by the parent).
rows_and_warnings <- function(block, row_of) {
    raised <- list()
    rows <- withCallingHandlers(lapply(block, row_of), warning = function(w) {
        raised[[length(raised) + 1L]] <<- w
        invokeRestart("muffleWarning")
    })
    list(rows = rows, warnings = raised)
}

# One parameter's row: mode, bandwidth (half_width for the window methods),
# count, and the interval's low and high.
posterior_row <- function(values, method, bw, bounds, weights, na.rm, interval, seed) {
    r <- switch(method,
                kernel = kernel_mode(values, bw = bw, na.rm = na.rm, weights = weights, bounds = bounds),
                window = window_mode(values, width = bw, na.rm = na.rm, weights = weights),
                weighted_window_mode(values, width = bw, na.rm = na.rm, weights = weights))
    count <- if (is.null(weights)) .subset2(r, "n") else sum(weights > 0)
    row <- c(mode = .subset2(r, "mode"), width_of(r), count = count)
    names(row)[2L] <- if (method == "kernel") "bandwidth" else "half_width"
    if (!is.null(interval)) {
        set.seed(seed)
        # The draws by name, so that a message's call does not spell them out.
        found <- do.call(mode_interval, c(list(quote(values), method = method,
                                               bw = if (identical(bw, 0)) NULL else bw, na.rm = na.rm),
                                          interval))
        row <- c(row, low = found$interval[[1L]], high = found$interval[[2L]])
    }
    row
}

interval_option_names <- c("conf", "R", "type", "use.boot")

# interval: NULL, TRUE (mode_interval's defaults) or a list of its options.
as_interval_options <- function(interval, bounds, weights, call) {
    if (is.null(interval) || isFALSE(interval)) return(NULL)
    if (isTRUE(interval)) interval <- list()
    if (!is.list(interval) || (length(interval) > 0L && (is.null(names(interval)) || any(names(interval) == "")))) {
        input_error(sprintf("'interval' must be TRUE or a named list of mode_interval()'s options (%s)",
                            paste(interval_option_names, collapse = ", ")), call)
    }
    unknown <- setdiff(names(interval), interval_option_names)
    if (length(unknown) > 0L) {
        input_error(sprintf("'interval' has options that mode_interval() here does not take: %s (it takes %s)",
                            paste(unknown, collapse = ", "), paste(interval_option_names, collapse = ", ")),
                    call)
    }
    if (!is.null(bounds) || !is.null(weights)) {
        input_error("'interval' takes neither 'weights' nor 'bounds': the bootstrap resamples the draws alone",
                    call)
    }
    interval
}
