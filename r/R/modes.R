# Every mode of the kernel density: the companion library's report through
# the registered routine C_valdor_modes (src/init.cpp), which takes every
# argument by address as .C() passes them and writes at most `capacity`
# rows, returning the count needed.

modes_columns <- c("location", "density", "prominence", "basin_low", "basin_high", "mass")

# A weighted or bounded report also keeps the weights (NULL: none) and the
# bounds (c(-Inf, Inf): none), for its plot.
modes_frame <- function(columns, bandwidth, x, weights = NULL, bounds = c(-Inf, Inf)) {
    frame <- as.data.frame(columns[modes_columns])
    structure(frame, class = c("valdor_modes", "data.frame"), bandwidth = bandwidth, sample = x,
              weights = weights, bounds = bounds)
}

missing_modes <- function(bandwidth, x, weights = NULL, bounds = c(-Inf, Inf)) {
    modes_frame(stats::setNames(rep(list(NA_real_), length(modes_columns)), modes_columns), bandwidth, x,
                weights, bounds)
}

# A report's one .C() call (a list), in a child process for a large sample,
# so that Ctrl-C stops it at once (see interruptible()).
report_call <- function(compute, n) {
    if (n < in_child_from || .Platform$OS.type != "unix") return(compute())
    in_children(list(compute), complete = is.list)[[1L]]
}

modes_report <- function(given, bandwidth, min_prominence) {
    capacity <- 16L
    repeat {
        r <- report_call(function() {
            .C(C_valdor_modes, given, length(given), bandwidth, min_prominence, capacity, rows = 0L,
               location = double(capacity), density = double(capacity), prominence = double(capacity),
               basin_low = double(capacity), basin_high = double(capacity), mass = double(capacity),
               NAOK = TRUE)
        }, length(given))
        if (r$rows < 0L) stop("vmodes: the library could not allocate its scratch memory")
        if (r$rows <= capacity) {
            return(lapply(r[modes_columns], function(column) column[seq_len(r$rows)]))
        }
        capacity <- r$rows
    }
}

# What a report without a usable bandwidth gives, as its warning says.
no_mode <- "every density is NaN and there is no mode (one row of NA)"

vmodes <- function(x, bw = NULL, weights = NULL, bounds = NULL, min_prominence = 0.1, na.rm = FALSE) {
    call <- sys.call()
    if (!is.numeric(min_prominence) || length(min_prominence) != 1L || is.na(min_prominence) ||
        min_prominence < 0) {
        input_error("'min_prominence' must be a number >= 0 (0 keeps every peak)", call)
    }
    if (!is.null(weights) || !is.null(bounds)) {
        return(weighted_modes(x, bw, weights, bounds, as.double(min_prominence), na.rm, call))
    }
    x <- as_sample(x, na.rm, call)
    chosen <- if (is.null(bw)) list(rule = NULL, bw = 0) else as_bandwidth(bw, call)
    bandwidth <- chosen$bw
    if (has_missing(x)) {
        return(missing_modes(if (bandwidth == 0) NA_real_ else bandwidth, x))
    }
    if (!is.null(chosen$rule)) {
        bandwidth <- named_bandwidth(ascending(x, FALSE, call), chosen$rule, call)
        if (!isTRUE(bandwidth > 0 && is.finite(bandwidth))) {
            warn_named_rule("vmodes", chosen$rule, bandwidth, call, outcome = no_mode)
            return(missing_modes(bandwidth, x))
        }
    }
    warn_infinite("vmodes", x, call)
    automatic <- bandwidth == 0
    given <- if (automatic) ascending(x, FALSE, call) else x
    if (automatic) {
        bandwidth <- .C(C_valdor_bandwidth, given, length(given), result = 0)$result
        warn_rule_bandwidth("vmodes", x, bandwidth, call)
        reason <- kernel_bandwidth_reason(given, bandwidth)
        if (!is.null(reason)) {
            warn_kernel_reason("vmodes", reason, call, outcome = no_mode)
            return(missing_modes(bandwidth, x))
        }
    }
    result <- modes_frame(modes_report(given, bandwidth, as.double(min_prominence)), bandwidth, x)
    warn_kernel_scale("vmodes", x, bandwidth, call)
    result
}

weighted_modes_report <- function(x, w, has_weights, b, bandwidth, min_prominence) {
    capacity <- 16L
    repeat {
        r <- report_call(function() {
            .C(C_valdor_weighted_modes, x, w, length(x), as.integer(has_weights), b, bandwidth = bandwidth,
               min_prominence, capacity, rows = 0L, location = double(capacity), density = double(capacity),
               prominence = double(capacity), basin_low = double(capacity), basin_high = double(capacity),
               mass = double(capacity), NAOK = TRUE)
        }, length(x))
        if (r$rows < 0L) stop("vmodes: the library could not allocate its scratch memory")
        if (r$rows <= capacity) {
            return(list(bandwidth = r$bandwidth,
                        columns = lapply(r[modes_columns], function(column) column[seq_len(r$rows)])))
        }
        capacity <- r$rows
    }
}

weights_overflow <- "the weights' total exceeds the largest double (rescale the weights: divide them by a power of 2)"
weights_too_small <- "bandwidth * total weight underflows to 0, so the densities are NaN (rescale the weights)"

# The cause of a row of NA when 1 / (bandwidth * total weight), or n,
# overflows: the reflected terms then make every density NaN.
scale_too_large <- function(weighted, bandwidth) {
    sprintf("1 / (bandwidth * %s) exceeds the largest double for bandwidth %s (give %s)",
            if (weighted) "total weight" else "n", format(bandwidth),
            if (weighted) "a larger bandwidth or larger weights" else "a larger bandwidth")
}

# The weighted, bounded report (valdor_weighted_modes) on the array that
# kernel_mode(x, bw, weights = , bounds = ) gives the library, with its
# checks: a sorted copy for the automatic bandwidth (the weighted rule).
weighted_modes <- function(x, bw, weights, bounds, min_prominence, na.rm, call) {
    if (!is.numeric(x) || length(dim(x)) > 1L) {
        input_error(sprintf("'x' must be a numeric vector, not %s", describe(x)), call)
    }
    if (length(x) == 0L) input_error("'x' is empty: every estimate needs at least one value", call)
    check_flag(na.rm, "na.rm", call)
    chosen <- if (is.null(bw)) list(rule = NULL, bw = 0) else as_bandwidth(bw, call)
    bandwidth <- chosen$bw
    b <- as_bounds(bounds, call)
    has_weights <- !is.null(weights)
    if (has_weights && !is.null(chosen$rule)) {
        input_error(sprintf(paste("the bandwidth rule \"%s\" takes no weights: give weights with the",
                                  "library's rule (\"valdor\", or NULL) or a bandwidth"), chosen$rule), call)
    }
    kept <- weighted_sample(as.double(x), weights, na.rm, call)
    x <- kept$x
    w <- kept$w
    taking_part <- w > 0
    check_within_bounds(x, taking_part, b, call)
    kept_weights <- if (has_weights) w else NULL
    if (anyNA(x[taking_part])) {  # NA in, NA out
        return(missing_modes(if (bandwidth == 0 && is.null(chosen$rule)) NA_real_ else bandwidth, x,
                             kept_weights, b))
    }
    if (!is.null(chosen$rule)) {
        bandwidth <- named_bandwidth(sort(x, method = "radix"), chosen$rule, call)
        if (!isTRUE(bandwidth > 0 && is.finite(bandwidth))) {
            warn_named_rule("vmodes", chosen$rule, bandwidth, call, outcome = no_mode)
            return(missing_modes(bandwidth, x, kept_weights, b))
        }
    }
    automatic <- bandwidth == 0
    if (automatic) {
        order <- order(x, method = "radix")  # stable: equal values keep their order
        x <- x[order]
        w <- w[order]
        if (has_weights) kept_weights <- w
    }
    report <- weighted_modes_report(x, w, has_weights, b, bandwidth, min_prominence)
    bandwidth <- report$bandwidth
    result <- modes_frame(report$columns, bandwidth, x, kept_weights, b)
    if (automatic) {
        if (!has_weights) warn_rule_bandwidth("vmodes", x, bandwidth, call)
        reason <- weighted_bandwidth_reason(x, has_weights, bandwidth)
        if (identical(reason, weighted_bandwidth_zero)) {
            degenerate_warning("vmodes", paste0(reason, "; give a bandwidth: ", no_mode), "equal_quartiles", call)
            return(missing_modes(bandwidth, x, kept_weights, b))
        }
        if (!is.null(reason) && !identical(reason, reasons$nan_bandwidth)) {
            warn_kernel_reason("vmodes", reason, call, outcome = no_mode)
            return(missing_modes(bandwidth, x, kept_weights, b))
        }
    }
    if (nrow(result) == 1L && is.na(result$location[[1L]])) {
        total <- sum(w)
        if (!isTRUE(bandwidth > 0 && is.finite(bandwidth))) {
            if (!warn_infinite("vmodes", x[taking_part], call) && has_weights && is.infinite(total)) {
                degenerate_warning("vmodes", paste0(weights_overflow, ": ", no_mode), "weights_overflow", call)
            }
        } else if (has_weights && is.infinite(total)) {
            degenerate_warning("vmodes", paste0(weights_overflow, ": ", no_mode), "weights_overflow", call)
        } else if (has_weights && bandwidth * total == 0) {
            degenerate_warning("vmodes", paste0(weights_too_small, ": ", no_mode), "weights_too_small", call)
        } else {
            degenerate_warning("vmodes", paste0(scale_too_large(has_weights, bandwidth), ": ", no_mode),
                               "bandwidth_too_small", call)
        }
        result <- missing_modes(bandwidth, x, kept_weights, b)  # NA, as for the other undefined reports
    } else if (!has_weights) {
        warn_kernel_scale("vmodes", x, bandwidth, call)
    } else if (is.infinite(1 / (bandwidth * sum(w)))) {
        overflow_warning("vmodes", paste0("the densities overflowed: 1 / (bandwidth * total weight) exceeds ",
                                          "the largest double for bandwidth ", format(bandwidth)), call)
    }
    result
}

print.valdor_modes <- function(x, digits = getOption("digits"), ...) {
    b <- attr(x, "bounds")
    bounded <- !is.null(b) && any(is.finite(b))
    kind <- c(if (!is.null(attr(x, "weights"))) "weighted", if (bounded) "bounded")
    cat(sprintf("Modes of the %skernel density (bandwidth %s, %d value%s%s): %d\n",
                if (length(kind) > 0L) paste0(paste(kind, collapse = ", "), " ") else "",
                format(attr(x, "bandwidth"), digits = digits), length(attr(x, "sample")),
                if (length(attr(x, "sample")) == 1L) "" else "s",
                if (bounded) sprintf(", bounds %s to %s", format(b[[1L]], digits = digits),
                                     format(b[[2L]], digits = digits)) else "",
                nrow(x)))
    print(as.data.frame(unclass(x)[modes_columns], optional = TRUE), digits = digits, row.names = FALSE)
    invisible(x)
}

# The kernel density of the whole sample (ties included; weighted and
# reflected when the report has weights or bounds, as the library computes
# it) at its distinct finite values, the finite bounds and 512 points across
# the range, so that a gap between values is drawn as the curve it is; every
# mode marked, the basins shaded in turn and the finite bounds drawn as
# dashed lines.
plot.valdor_modes <- function(x, main = NULL, xlab = "x", ylab = "kernel density",
                              col = "black", mode_col = "firebrick", ...) {
    sample <- attr(x, "sample")
    weights <- attr(x, "weights")
    b <- attr(x, "bounds")
    if (is.null(b)) b <- c(-Inf, Inf)
    h <- attr(x, "bandwidth")
    v <- sample[is.finite(sample) & (if (is.null(weights)) TRUE else weights > 0)]
    if (length(v) == 0L || anyNA(x$location)) {
        stop("nothing to plot: the report has no mode (NA in the sample or no usable bandwidth)")
    }
    reach <- c(max(b[[1L]], min(v) - 3 * h), min(b[[2L]], max(v) + 3 * h))
    across <- if (all(is.finite(reach)) && reach[[1L]] < reach[[2L]]) seq(reach[[1L]], reach[[2L]], length.out = 512L)
    v <- sort(unique(c(v, b[is.finite(b)], across)))
    density <- .C(C_valdor_weighted_densities, sample, if (is.null(weights)) rep(1, length(sample)) else weights,
                  length(sample), as.integer(!is.null(weights)), b, h, v, length(v), result = double(length(v)),
                  NAOK = TRUE)$result
    if (is.null(main)) main <- sprintf("%d mode%s (bandwidth %.4g)", nrow(x), if (nrow(x) == 1L) "" else "s", h)
    graphics::plot(v, density, type = "l", col = col, main = main, xlab = xlab, ylab = ylab,
                   ylim = c(0, max(c(density, x$density)[is.finite(c(density, x$density))])), ...)
    usr <- graphics::par("usr")
    shades <- c("grey92", "grey82")
    for (i in seq_len(nrow(x))) {
        graphics::rect(x$basin_low[[i]], usr[[3L]], x$basin_high[[i]], usr[[4L]],
                       col = shades[[(i - 1L) %% 2L + 1L]], border = NA)
    }
    graphics::lines(v, density, col = col, lwd = 2)
    if (any(is.finite(b))) graphics::abline(v = b[is.finite(b)], lty = 2, col = "grey40")
    graphics::abline(v = x$location, col = mode_col, lwd = 2)
    graphics::points(x$location, x$density, pch = 19, col = mode_col)
    invisible(x)
}
