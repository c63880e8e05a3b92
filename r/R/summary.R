mode_summary <- function(x, na.rm = FALSE, data.name = deparse1(substitute(x))) {
    force(data.name)
    x <- ascending(as_sample(x, na.rm, sys.call()), FALSE)
    structure(list(data.name = data.name,
                   n = length(x),
                   quantiles = vquantile(x, c(0, 0.025, 0.25, 0.5, 0.75, 0.975, 1), sorted = TRUE),
                   bandwidth = kernel_bw(x, sorted = TRUE),
                   kernel = kernel_mode(x, sorted = TRUE),
                   window = window_mode(x, sorted = TRUE),
                   weighted = weighted_window_mode(x, sorted = TRUE),
                   leans_right = leans_right(x),
                   x = x),
              class = "valdor_summary")
}

print.valdor_summary <- function(x, digits = 10L, ...) {
    f <- function(v) format(v, digits = digits)
    q <- x$quantiles
    line <- function(label, ...) cat(formatC(label, width = -16L), ..., "\n", sep = "")
    line("count", x$n)
    line("min / max", f(q[[1L]]), " / ", f(q[[7L]]))
    line("quartiles", f(q[[3L]]), "  ", f(q[[4L]]), "  ", f(q[[5L]]))
    line("2.5% / 97.5%", f(q[[2L]]), " / ", f(q[[6L]]))
    line("bandwidth rule", f(x$bandwidth))
    line("kernel mode", f(x$kernel$mode), "   (bandwidth ", f(x$kernel$bandwidth), ")")
    line("window mode", f(x$window$mode), "   (half-width ", f(x$window$bandwidth), ")")
    line("weighted mode", f(x$weighted$mode), "   (half-width ", f(x$weighted$bandwidth), ")")
    line("leans right", if (is.na(x$leans_right)) "unknown" else if (x$leans_right) "yes" else "no")
    if (estimates_disagree(x)) {
        line("note", "the estimates differ by more than the bandwidth: likely more than one mode ",
             "(see the plot: plot() of this summary)")
    }
    invisible(x)
}

# Whether the finite mode estimates lie further apart than the kernel
# bandwidth: one mode would put them within about a bandwidth of each other,
# so the sample likely has more than one.
estimates_disagree <- function(x) {
    modes <- c(x$kernel$mode, x$window$mode, x$weighted$mode)
    modes <- modes[is.finite(modes)]
    length(modes) > 0L && isTRUE(max(modes) - min(modes) > x$kernel$bandwidth)
}

plot.valdor_summary <- function(x, main = NULL, xlab = x$data.name,
                                ylab = paste("density of", x$data.name),
                                col = c("black", "firebrick", "darkgreen", "royalblue"),
                                rug = length(x$x) <= 500L, ...) {
    v <- x$x[is.finite(x$x)]
    if (length(v) == 0L) {
        stop("nothing to plot: the sample has no finite values")
    }
    if (anyNA(x$x)) {
        stop("the sample holds NA, so its estimates are NA: summarise it with na.rm = TRUE to plot it")
    }
    if (is.null(main)) {
        main <- paste0(x$data.name, ": ", x$n, " values")
        if (estimates_disagree(x)) {
            main <- paste0(main, "\nthe estimates differ by more than the bandwidth: likely more than one mode")
        }
    }
    curve <- density_curve(v, x$kernel$bandwidth)
    bars <- graphics::hist(v, plot = FALSE)
    top <- max(bars$density, curve$y)
    modes <- c(x$kernel$mode, x$window$mode, x$weighted$mode)
    labels <- c(sprintf("kernel density (bandwidth %.4g)", x$kernel$bandwidth),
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
