mode_summary <- function(x, na.rm = FALSE, data.name = deparse1(substitute(x)), bw = 0, weights = NULL,
                         bounds = NULL) {
    force(data.name)
    call <- sys.call()
    if (!is.null(weights) || !is.null(bounds)) {  # r/R/weighted_summary.R
        return(weighted_summary(x, na.rm, data.name, bw, weights, bounds, call))
    }
    x <- ascending(as_sample(x, na.rm, call), FALSE)
    chosen <- as_bandwidth(bw, call)
    # Each cause of a warning about the data once, for the summary as a whole.
    found <- once_per_cause(list(
        quantiles = vquantile(x, c(0, 0.025, 0.25, 0.5, 0.75, 0.975, 1), sorted = TRUE),
        kernel = kernel_mode(x, bw = bw, sorted = TRUE),
        window = window_mode(x, sorted = TRUE),
        weighted = weighted_window_mode(x, sorted = TRUE),
        bandwidth = kernel_bw(x, sorted = TRUE),
        leans_right = leans_right(x)), call)
    kernel_automatic <- is.null(chosen$rule) && chosen$bw == 0
    if (!kernel_automatic) {  # the rule's 0 is on its line; the kernel mode does not use it
        found$warnings <- Filter(function(w) !identical(w$cause, "equal_quartiles"), found$warnings)
    }
    give_warnings(found$warnings, call)
    s <- found$value
    s$kernel_rule <- if (!is.null(chosen$rule)) chosen$rule else if (kernel_automatic) "valdor" else "given"
    s$reasons <- summary_reasons(x, s)
    s$modes <- summary_modes(x, s)
    structure(c(list(data.name = data.name, n = length(x)), s, list(x = x)),
              class = "valdor_summary")
}

# Every mode of the kernel density of the sorted sample with the kernel
# mode's bandwidth, at vmodes' default min_prominence; none where the kernel
# mode is undefined (or a NaN bandwidth leaves the report one row of NA).
summary_modes <- function(x, s) {
    if (anyNA(x) || !is.null(s$reasons$kernel)) return(numeric())
    locations <- modes_report(x, s$kernel$bandwidth, formals(vmodes)$min_prominence)$location
    if (all(is.finite(locations))) locations else numeric()
}

modes_note <- "every mode of the kernel density; their basins: vmodes()"

# The reason of each undefined estimate of a summary, as it prints it.
summary_reasons <- function(x, s) {
    estimates <- c(kernel = "kernel", window = "window", weighted = "weighted")
    if (anyNA(x)) return(as.list(vapply(estimates, function(e) reasons$holds_na, "")))
    found <- list()
    for (e in estimates) {
        result <- s[[e]]
        reason <- .subset2(result, "reason")
        if (is.null(reason) && is.nan(.subset2(result, "mode")) && e != "kernel") {
            reason <- if (!all_finite(x)) reasons$infinite
                      else if (e == "weighted" && weighted_cannot_overflow(x)) reasons$equal_members
                      else reasons$overflowed
        }
        if (!is.null(reason)) found[[e]] <- reason
    }
    found
}

print.valdor_summary <- function(x, digits = 10L, ...) {
    f <- function(v) format(v, digits = digits)
    q <- x$quantiles
    weighted <- isTRUE(x$has_weights)
    bounded <- !is.null(x$bounds)
    line <- function(label, ...) cat(formatC(label, width = -16L), ..., "\n", sep = "")
    # What a weighted summary does not compute, and why, in place of a number.
    computed <- function(key, ...) {
        why <- x$unavailable[[key]]
        if (!is.null(why)) paste0("not computed (", why, ")") else paste0(...)
    }
    estimate <- function(label, e, width_label) {
        result <- x[[e]]
        if (!is.null(x$reasons[[e]])) {
            line(label, "undefined (", x$reasons[[e]], ")")
        } else {
            line(label, f(.subset2(result, "mode")), "   (", width_label, " ", f(width_of(result)),
                 if (e == "kernel" && !identical(x$kernel_rule, "valdor")) paste0(", ", x$kernel_rule),
                 if (weighted) ", weighted", if (e == "kernel" && bounded) ", bounded",
                 ")")
        }
    }
    line("count", x$n, if (weighted) "   (of positive weight)")
    if (isTRUE(x$zero_weight > 0)) line("zero weight", x$zero_weight, "   (left out)")
    if (bounded) line("bounds", f(x$bounds[[1L]]), " / ", f(x$bounds[[2L]]))
    line("min / max", f(q[[1L]]), " / ", f(q[[7L]]))
    line("quartiles", computed("quantiles", "Q1 ", f(q[[3L]]), "  median ", f(q[[4L]]), "  Q3 ", f(q[[5L]]),
                               "  (type 6)"))
    line("2.5% / 97.5%", computed("quantiles", f(q[[2L]]), " / ", f(q[[6L]])))
    line("bandwidth rule", f(x$bandwidth),
         if (weighted) {
             paste0("   (weighted", if (isTRUE(x$bandwidth == 0))
                 "; the weighted quartiles are equal or their range underflows", ")")
         } else if (isTRUE(x$bandwidth == 0)) {
             if (isTRUE(q[[3L]] == q[[5L]])) "   (the quartiles are equal)" else "   (underflowed)"
         })
    estimate("kernel mode", "kernel", "bandwidth")
    estimate("window mode", "window", "half-width")
    estimate("weighted mode", "weighted", "half-width")
    line("leans right", computed("leans_right",
                                 if (is.na(x$leans_right)) "unknown" else if (x$leans_right) "yes" else "no"))
    if (!is.null(x$unavailable$modes)) {
        line("modes", "not listed (", x$unavailable$modes, ")")
    } else if (length(x$modes) > 1L) {
        note <- if (weighted || bounded) weighted_modes_note(weighted, bounded) else modes_note
        line("modes", paste(vapply(x$modes, f, ""), collapse = ", "), "   (", note, ")")
    }
    invisible(x)
}

plot.valdor_summary <- function(x, main = NULL, xlab = x$data.name,
                                ylab = paste("density of", x$data.name),
                                col = c("black", "firebrick", "darkgreen", "royalblue"),
                                rug = length(x$x) <= 500L, ...) {
    taking_part <- if (is.null(x$weights)) x$x else x$x[x$weights > 0]
    v <- taking_part[is.finite(taking_part)]
    if (length(v) == 0L) {
        stop("nothing to plot: the sample has no finite values")
    }
    if (anyNA(taking_part)) {
        stop("the sample holds NA, so its estimates are NA: summarise it with na.rm = TRUE to plot it")
    }
    if (is.null(main)) {
        main <- paste0(x$data.name, ": ", x$n, " values")
        if (length(x$modes) > 1L) {
            main <- paste0(main, "\n", length(x$modes), " modes of the kernel density: ",
                           paste(vapply(x$modes, format, "", digits = 6L), collapse = ", "))
        }
    }
    weighted_or_bounded <- !is.null(x$weights) || !is.null(x$bounds)
    curve <- if (weighted_or_bounded) weighted_density_curve(x, v) else density_curve(v, x$kernel$bandwidth)
    bars <- graphics::hist(v, plot = FALSE)
    if (!is.null(x$weights)) bars$density <- weighted_bar_heights(x, bars$breaks)
    top <- max(bars$density, curve$y)
    modes <- c(x$kernel$mode, x$window$mode, x$weighted$mode)
    labels <- c(sprintf("%skernel density (bandwidth %.4g)",
                        if (weighted_or_bounded) paste0(paste(c(if (!is.null(x$weights)) "weighted",
                                                                if (!is.null(x$bounds)) "bounded"),
                                                              collapse = ", "), " ") else "",
                        x$kernel$bandwidth),
                ifelse(is.finite(modes),
                       sprintf("%s %.6g", c("kernel mode", "window mode", "weighted window mode"), modes),
                       paste0(c("kernel mode", "window mode", "weighted window mode"), ": no estimate")))
    # The legend goes in a right margin made wide enough for it, so that it
    # hides nothing of the data; the caller's margins come back on exit.
    legend_cex <- 0.8
    legend_width <- max(graphics::strwidth(labels, units = "inches", cex = legend_cex)) + 0.7
    mai <- graphics::par("mai")
    old <- graphics::par(mai = c(mai[1:3], max(mai[4], legend_width)))
    on.exit(graphics::par(old), add = TRUE)
    graphics::plot(bars, freq = FALSE, ylim = c(0, top), main = main, xlab = xlab, ylab = ylab,
                   xlim = range(curve$x), border = "grey60", ...)
    if (rug) {
        graphics::rug(v, col = col[[1L]], ticksize = 0.02)
    }
    if (length(curve$y) > 0L) {
        graphics::lines(curve$x, curve$y, col = col[[1L]], lwd = 2)
    }
    graphics::abline(v = modes, col = col[2:4], lty = c(1L, 2L, 3L), lwd = 2)
    usr <- graphics::par("usr")
    graphics::legend(usr[[2L]] + 0.02 * (usr[[2L]] - usr[[1L]]), usr[[4L]], xpd = NA, bty = "n",
                     cex = legend_cex, col = col, lty = c(1L, 1L, 2L, 3L), lwd = 2, legend = labels)
    invisible(x)
}

# For drawing only: the Gaussian kernel density of the finite values v on an
# even grid of `points` from three bandwidths below the smallest value to
# three above the largest, by R's own arithmetic (dnorm, sum), not the
# library's to the last bit; the mode lines are the library's exact results.
# No grid (a bare histogram) for a bandwidth that is not a positive number.
density_curve <- function(v, bandwidth, points = 512L) {
    if (!is.finite(bandwidth) || bandwidth <= 0) {
        return(list(x = range(v), y = numeric()))
    }
    grid <- seq(min(v) - 3 * bandwidth, max(v) + 3 * bandwidth, length.out = points)
    y <- vapply(grid, function(g) sum(stats::dnorm((v - g) / bandwidth)), numeric(1L))
    list(x = grid, y = y / (length(v) * bandwidth))
}

# The weighted, bounded density of a summary's sample as the library computes
# it (the curve of vmodes()'s plot), at 512 points from three bandwidths
# below its least finite value of positive weight to three above its largest,
# cut at the bounds; no curve for a bandwidth that is not a positive number.
weighted_density_curve <- function(s, v, points = 512L) {
    h <- s$kernel$bandwidth
    if (!is.finite(h) || h <= 0) return(list(x = range(v), y = numeric()))
    b <- if (is.null(s$bounds)) c(-Inf, Inf) else s$bounds
    grid <- seq(max(b[[1L]], min(v) - 3 * h), min(b[[2L]], max(v) + 3 * h), length.out = points)
    w <- if (is.null(s$weights)) rep(1, length(s$x)) else s$weights
    y <- .C(C_valdor_weighted_densities, s$x, w, length(s$x), as.integer(!is.null(s$weights)), b, h, grid,
            length(grid), result = double(length(grid)), NAOK = TRUE)$result
    list(x = grid, y = y)
}

# The histogram's densities with each value counted by its weight: the
# weight in each bar ((a, b], the first closed, as hist() counts) over the
# total weight of the finite values times the bar's width.
weighted_bar_heights <- function(s, breaks) {
    finite <- is.finite(s$x) & s$weights > 0
    bar <- findInterval(s$x[finite], breaks, left.open = TRUE, rightmost.closed = TRUE)
    weight <- vapply(seq_len(length(breaks) - 1L), function(k) sum(s$weights[finite][bar == k]), 0)
    weight / (sum(s$weights[finite]) * diff(breaks))
}
