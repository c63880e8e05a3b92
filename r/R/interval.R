# Bootstrap intervals of a mode estimate, on R's own random numbers: with the
# boot package, boot::boot draws the resamples and boot::boot.ci forms the
# interval; without it, the same draws (one sample.int() call of n * R
# indices, as boot's ordinary resampling makes) and the same percentile and
# basic intervals are computed here, so that set.seed() gives the same
# interval either way.

interval_estimator <- function(method) {
    switch(method, kernel = kernel_mode, window = window_mode, weighted = ,
           weighted_window = weighted_window_mode)
}

# The estimate of one resample, made in this process: the resamples are a loop
# of calls, which R interrupts between calls, and a child process per
# resample would cost more than many of the calls themselves.
resample_estimator <- function(method, call) {
    routine <- switch(method, kernel = C_kernestim, window = C_histestim, weighted = ,
                      weighted_window = C_distestim)
    label <- if (method %in% c("weighted", "weighted_window")) "weighted window" else method
    function(x, width) estimate_mode(routine, label, x, width, FALSE, FALSE, call, in_child = FALSE)
}
interval_labels <- c(perc = "percentile", basic = "basic", bca = "BCa")

mode_interval <- function(x, method = c("kernel", "window", "weighted", "weighted_window"), conf = 0.95,
                          R = 9999L, type = c("perc", "basic", "bca"), bw = NULL,
                          na.rm = FALSE, use.boot = requireNamespace("boot", quietly = TRUE)) {
    call <- sys.call()
    method <- match.arg(method)
    type <- match.arg(type)
    x <- as_sample(x, na.rm, call)
    conf <- as_number(conf, "conf", call)
    if (!isTRUE(conf > 0 && conf < 1)) input_error("'conf' must lie strictly between 0 and 1", call)
    R <- as_number(R, "R", call)
    if (!isTRUE(R >= 1 && R == round(R)) || R > .Machine$integer.max) {
        input_error(sprintf("'R' must be a positive whole number of at most %d, not %s",
                            .Machine$integer.max, format(R)), call)
    }
    check_flag(use.boot, "use.boot", call)
    if (type == "bca" && !use.boot) {
        input_error("type = \"bca\" needs the boot package (boot.ci); \"perc\" and \"basic\" do not",
                    call)
    }
    if (length(x) < 2L) input_error("'x' must hold at least two values to be resampled", call)
    check_resample_memory(R, length(x), call)
    estimator <- interval_estimator(method)
    fixed <- identical(bw, "fixed")
    given <- if (is.null(bw) || fixed) 0 else as_width(bw, "bw", call = call)

    result <- structure(list(mode = NA_real_, bandwidth = NA_real_, method = method,
                             conf = conf, type = type, interval = c(NA_real_, NA_real_),
                             se = NA_real_, t = numeric(0L), R = as.integer(R), n = length(x),
                             boot = NULL),
                        class = "valdor_interval")
    if (anyNA(x)) return(result)  # NA in, NA out

    point <- estimator(x, given)
    width <- if (fixed) fixed_width(method, point, call) else given
    # With the point estimate's bandwidth fixed, each resample is sorted as the
    # sample was, so that the statistic of the sample is its point estimate.
    each <- resample_estimator(method, call)
    statistic <- if (fixed) function(d, i) each(sort(d[i]), width)$mode
                 else function(d, i) each(d[i], width)$mode
    # About the statistic of the sample itself, boot's t0. No finite estimate (a
    # weighted window whose members all equal its centre has none): no bounds.
    order_bounds <- function(t) {
        if (!any(is.finite(t))) {
            c(NaN, NaN)
        } else if (type == "perc") {
            order_interpolation(t, (1 + c(-conf, conf)) / 2)
        } else {
            2 * statistic(x, seq_len(length(x))) - order_interpolation(t, (1 + c(conf, -conf)) / 2)
        }
    }
    if (use.boot) {
        b <- boot::boot(x, statistic, R = R)
        t <- b$t[, 1L]
        finite <- t[is.finite(t)]
        if (length(finite) == 0L) {
            bounds <- c(NaN, NaN)
        } else if (all(finite == finite[[1L]])) {
            # Every resample gave the same estimate (or there is one): boot.ci forms no
            # interval then (it prints a note and returns NULL). The percentile and basic
            # intervals are the order statistics' as without boot, a point; BCa's bias
            # correction is infinite, so it has no bounds.
            if (type == "bca") {
                warning(paste("the BCa interval cannot be formed: every resample gave the same",
                              "estimate; use type = \"perc\" or \"basic\""), call. = FALSE)
                bounds <- c(NA_real_, NA_real_)
            } else {
                bounds <- order_bounds(t)
            }
        } else {
            ci <- boot::boot.ci(b, conf = conf, type = type)
            bounds <- ci[[c(perc = "percent", basic = "basic", bca = "bca")[[type]]]][1L, 4:5]
        }
    } else {
        if (!exists(".Random.seed", envir = globalenv(), inherits = FALSE)) stats::runif(1L)
        b <- NULL
        n <- length(x)
        i <- sample.int(n, n * R, replace = TRUE)
        dim(i) <- c(R, n)
        t <- vapply(seq_len(R), function(r) statistic(x, i[r, ]), numeric(1L))
        bounds <- order_bounds(t)
    }
    warn_outside_range(as.vector(bounds), x, type, call)
    result$mode <- point$mode
    result$bandwidth <- width_of(point)
    result$interval <- as.vector(bounds)
    result$se <- stats::sd(t)
    result$t <- t
    result$boot <- b
    result
}

# The resamples' indices (R x n integers, as boot and sample.int() draw them
# at once) must fit in this machine's memory: a count beyond it stops with a
# message naming R instead of an allocation failure.
check_resample_memory <- function(R, n, call) {
    memory <- physical_memory()
    if (is.na(memory)) return(invisible())
    needed <- 4 * R * n
    if (needed > memory) {
        input_error(sprintf(paste("'R' must be at most %.0f for %d values (the resamples' %s",
                                  "indices must fit in memory), not %s"),
                            floor(memory / (4 * n)), n, format(R * n), format(R)), call)
    }
}

# Bytes of memory, from /proc/meminfo where there is one, else NA.
physical_memory <- function() {
    if (!file.exists("/proc/meminfo")) return(NA_real_)
    line <- grep("^MemTotal:", readLines("/proc/meminfo", warn = FALSE), value = TRUE)
    kb <- suppressWarnings(as.numeric(gsub("[^0-9]", "", line[1L])))
    if (length(kb) == 1L && is.finite(kb)) 1024 * kb else NA_real_
}

# What each interval assumes, for the warning when an end leaves the sample's range.
interval_assumptions <- c(
    perc = "that the bootstrap distribution stands for the estimate's",
    basic = "that the estimate's error is distributed as the resamples' error about it (a pivot)",
    bca = "that a transformation makes the estimate normal, with the bias and acceleration estimated")

# A mode lies within the range of the sample; an interval end beyond it is a
# number the data do not support, handed out only with a warning.
warn_outside_range <- function(bounds, x, type, call) {
    range <- range(x)
    outside <- bounds[!is.na(bounds) & (bounds < range[[1L]] | bounds > range[[2L]])]
    if (length(outside) > 0L) {
        message <- sprintf(paste("the %s interval ends at %s, outside the sample's range",
                                 "[%s, %s] where every mode lies: its assumption %s fails",
                                 "here; use type = \"perc\""),
                           interval_labels[[type]],
                           paste(format(outside, digits = 6L), collapse = " and "),
                           format(range[[1L]], digits = 6L), format(range[[2L]], digits = 6L),
                           interval_assumptions[[type]])
        warning(simpleWarning(message, call))
    }
}

# The bandwidth or full window width that gives every resample the point
# estimate's own: the kernel's bandwidth as kernestim wrote it back; for the
# windows twice the half-width written back, which is exact and halves back
# to the same half-width (the half-width is at most half the largest double).
fixed_width <- function(method, point, call) {
    width <- if (method == "kernel") width_of(point) else 2 * width_of(point)
    if (isTRUE(width == 0)) {
        input_error(paste("the point estimate's automatic bandwidth is 0, and a bandwidth of 0",
                          "asks every resample for its own: use bw = NULL or give one"), call)
    }
    width
}

# The order statistics of the finite values of t at the probabilities alpha,
# interpolated on the normal quantile scale where (R + 1) * alpha is not a
# whole number: the rule of boot's percentile and basic intervals, in its
# operations.
order_interpolation <- function(t, alpha) {
    t <- t[is.finite(t)]
    R <- length(t)
    rk <- (R + 1) * alpha
    if (!all(rk > 1 & rk < R)) warning("extreme order statistics used as endpoints")
    k <- trunc(rk)
    out <- numeric(length(alpha))
    tstar <- sort(t)
    whole <- k == rk
    out[whole] <- tstar[k[whole]]
    out[k == 0] <- tstar[1L]
    out[k == R] <- tstar[R]
    between <- !whole & k != 0 & k != R
    kb <- k[between]
    z <- stats::qnorm(alpha[between])
    z_k <- stats::qnorm(kb / (R + 1))
    z_k1 <- stats::qnorm((kb + 1) / (R + 1))
    out[between] <- tstar[kb] + (z - z_k) / (z_k1 - z_k) * (tstar[kb + 1L] - tstar[kb])
    out
}

print.valdor_interval <- function(x, digits = getOption("digits"), ...) {
    f <- function(v) format(v, digits = digits)
    method <- if (x$method %in% c("weighted", "weighted_window")) "weighted window" else x$method
    cat(method, " mode ", f(x$mode), "  (", if (x$method == "kernel") "bandwidth " else "half-width ",
        f(x$bandwidth), ", ", x$n, " values)\n", sep = "")
    cat(f(100 * x$conf), "% ", interval_labels[[x$type]], " bootstrap interval: ",
        f(x$interval[[1L]]), " to ", f(x$interval[[2L]]), "\n", sep = "")
    cat("standard error ", f(x$se), " from ", length(x$t), " resamples",
        if (is.null(x$boot)) "" else " (boot)", "\n", sep = "")
    invisible(x)
}

plot.valdor_interval <- function(x, main = NULL, xlab = "mode of a resample",
                                 col = c("grey80", "firebrick", "black"), ...) {
    t <- x$t[is.finite(x$t)]
    if (length(t) == 0L) {
        stop("nothing to plot: the bootstrap distribution has no finite values")
    }
    if (is.null(main)) {
        main <- sprintf("Bootstrap distribution of the %s mode", x$method)
    }
    graphics::hist(t, breaks = 50L, freq = FALSE,
                   col = col[[1L]], border = "grey50", main = main, xlab = xlab, ...)
    graphics::abline(v = x$interval, col = col[[2L]], lty = 2L, lwd = 2)
    graphics::abline(v = x$mode, col = col[[3L]], lwd = 2)
    graphics::legend("top", bty = "n", col = col[2:3], lty = c(2L, 1L), lwd = 2,
                     legend = c(sprintf("%s%% %s interval", format(100 * x$conf),
                                        interval_labels[[x$type]]), "estimate"))
    invisible(x)
}
