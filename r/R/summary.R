mode_summary <- function(x, na.rm = FALSE) {
    x <- ascending(as_sample(x, na.rm, sys.call()), FALSE)
    structure(list(n = length(x),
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
    invisible(x)
}

plot.valdor_summary <- function(x, main = "Mode estimates", xlab = "value",
                                col = c("black", "firebrick", "darkgreen", "royalblue"), ...) {
    v <- x$x[is.finite(x$x)]
    if (length(v) == 0L) {
        stop("nothing to plot: the sample has no finite values")
    }
    if (anyNA(x$x)) {
        stop("the sample holds NA, so its estimates are NA: summarise it with na.rm = TRUE to plot it")
    }
    # The density at the sample values, with the bandwidth of the rule; the
    # sample is sorted, so the points join into a curve.
    density <- kernel_density_at(x$x, x$bandwidth)
    bars <- graphics::hist(v, plot = FALSE)
    top <- max(bars$density, density[is.finite(density)])
    graphics::plot(bars, freq = FALSE, ylim = c(0, top), main = main, xlab = xlab,
                   border = "grey60", ...)
    graphics::lines(x$x, density, col = col[[1L]], lwd = 2)
    modes <- c(x$kernel$mode, x$window$mode, x$weighted$mode)
    graphics::abline(v = modes, col = col[2:4], lty = c(1L, 2L, 3L), lwd = 2)
    graphics::legend("topright", bty = "n", col = col, lty = c(1L, 1L, 2L, 3L), lwd = 2,
                     legend = c("kernel density", "kernel mode", "window mode",
                                "weighted window mode"))
    invisible(x)
}
