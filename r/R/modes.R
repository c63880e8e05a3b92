# Every mode of the kernel density: the companion library's report through
# the registered routine C_valdor_modes (src/init.cpp), which takes every
# argument by address as .C() passes them and writes at most `capacity`
# rows, returning the count needed.

modes_columns <- c("location", "density", "prominence", "basin_low", "basin_high", "mass")

modes_frame <- function(columns, bandwidth, x) {
    frame <- as.data.frame(columns[modes_columns])
    structure(frame, class = c("valdor_modes", "data.frame"), bandwidth = bandwidth, sample = x)
}

missing_modes <- function(bandwidth, x) {
    modes_frame(stats::setNames(rep(list(NA_real_), length(modes_columns)), modes_columns), bandwidth, x)
}

modes_report <- function(given, bandwidth, min_prominence) {
    capacity <- 16L
    repeat {
        r <- .C(C_valdor_modes, given, length(given), bandwidth, min_prominence, capacity, rows = 0L,
                location = double(capacity), density = double(capacity), prominence = double(capacity),
                basin_low = double(capacity), basin_high = double(capacity), mass = double(capacity),
                NAOK = TRUE)
        if (r$rows < 0L) stop("vmodes: the library could not allocate its scratch memory")
        if (r$rows <= capacity) {
            return(lapply(r[modes_columns], function(column) column[seq_len(r$rows)]))
        }
        capacity <- r$rows
    }
}

# What a report without a usable bandwidth gives, as its warning says.
no_mode <- "every density is NaN and there is no mode (one row of NA)"

vmodes <- function(x, bw = NULL, min_prominence = 0.1, na.rm = FALSE) {
    call <- sys.call()
    x <- as_sample(x, na.rm, call)
    chosen <- if (is.null(bw)) list(rule = NULL, bw = 0) else as_bandwidth(bw, call)
    bandwidth <- chosen$bw
    if (!is.numeric(min_prominence) || length(min_prominence) != 1L || is.na(min_prominence) ||
        min_prominence < 0) {
        input_error("'min_prominence' must be a number >= 0 (0 keeps every peak)", call)
    }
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

print.valdor_modes <- function(x, digits = getOption("digits"), ...) {
    cat(sprintf("Modes of the kernel density (bandwidth %s, %d value%s): %d\n",
                format(attr(x, "bandwidth"), digits = digits), length(attr(x, "sample")),
                if (length(attr(x, "sample")) == 1L) "" else "s", nrow(x)))
    print(as.data.frame(unclass(x)[modes_columns], optional = TRUE), digits = digits, row.names = FALSE)
    invisible(x)
}

# The kernel density at the sorted finite values (the library's, as the
# report has them), every mode marked and the basins shaded in turn.
plot.valdor_modes <- function(x, main = NULL, xlab = "x", ylab = "kernel density",
                              col = "black", mode_col = "firebrick", ...) {
    v <- attr(x, "sample")
    v <- sort(v[is.finite(v)])
    h <- attr(x, "bandwidth")
    if (length(v) == 0L || anyNA(x$location)) {
        stop("nothing to plot: the report has no mode (NA in the sample or no usable bandwidth)")
    }
    density <- .C(C_valdor_densities, v, length(v), h, result = double(length(v)))$result
    if (is.null(main)) main <- sprintf("%d mode%s (bandwidth %.4g)", nrow(x), if (nrow(x) == 1L) "" else "s", h)
    graphics::plot(v, density, type = "l", col = col, main = main, xlab = xlab, ylab = ylab,
                   ylim = c(0, max(density[is.finite(density)])), ...)
    usr <- graphics::par("usr")
    shades <- c("grey92", "grey82")
    for (i in seq_len(nrow(x))) {
        graphics::rect(x$basin_low[[i]], usr[[3L]], x$basin_high[[i]], usr[[4L]],
                       col = shades[[(i - 1L) %% 2L + 1L]], border = NA)
    }
    graphics::lines(v, density, col = col, lwd = 2)
    graphics::abline(v = x$location, col = mode_col, lwd = 2)
    graphics::points(x$location, x$density, pch = 19, col = mode_col)
    invisible(x)
}
