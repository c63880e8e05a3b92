# The package compiles the library's sources with R's own flags; these checks
# compare its results, bit for bit, with the C library built by CMake, and
# the value statistics with their definitions evaluated step by step in R.

samples <- function() {
    set.seed(20240601)
    list(eruptions = faithful$eruptions, waiting = faithful$waiting, rivers = rivers,
         depth = quakes$depth, precip = unname(precip), normal = rnorm(400),
         lognormal = exp(rnorm(150)), ties = round(rnorm(120), 1), tiny = c(2, 1, 2))
}

test_that("the mode estimates equal the C library's to the last bit", {
    all <- samples()
    for (name in names(all)) {
        x <- all[[name]]
        ascending <- sort(x, na.last = TRUE)
        given <- (max(x, na.rm = TRUE) - min(x, na.rm = TRUE)) / 7
        for (case in list(list(kernel_mode, "kernestim"), list(window_mode, "histestim"),
                          list(weighted_window_mode, "distestim"))) {
            expect_identical(estimate(suppressWarnings(case[[1]](x))),
                             as_front_end(case[[2]], c_estimate(case[[2]], ascending, 0), length(x)),
                             info = name)
            expect_identical(estimate(case[[1]](x, given)), c_estimate(case[[2]], x, given), info = name)
        }
        expect_identical(kernel_bw(x), c_estimate("kernestim", ascending, 0)$bandwidth, info = name)
        expect_identical(leans_right(x), c_leans_right(x), info = name)
    }
})

test_that("a large sample's estimates, computed in a child process, keep every bit", {
    set.seed(20240602)
    x <- c(rnorm(40000), rnorm(30000, 4, 0.5), -0, 5e-324)  # over the size that forks
    ascending <- sort(x)
    for (case in list(list(kernel_mode, "kernestim"), list(window_mode, "histestim"),
                      list(weighted_window_mode, "distestim"))) {
        expect_identical(estimate(case[[1]](x)), c_estimate(case[[2]], ascending, 0))
        expect_identical(estimate(case[[1]](ascending, 0.5, sorted = TRUE)),
                         c_estimate(case[[2]], ascending, 0.5))
    }
})

test_that("vquantile interpolates at prob * (n + 1) - 1, clamped into the sample", {
    reference <- function(sorted, prob) {
        n <- length(sorted)
        position <- min(max(prob * (n + 1) - 1, 0), n - 1)
        v <- sorted[floor(position) + 1]
        w <- sorted[ceiling(position) + 1]
        v + (w - v) * (position - floor(position))
    }
    probs <- c(0, 0.025, 0.1, 0.25, 1 / 3, 0.5, 0.75, 0.9, 0.975, 1)
    for (x in samples()) {
        s <- sort(x)
        expect_identical(vquantile(x, probs, names = FALSE), vapply(probs, reference, 0, sorted = s))
        expect_equal(vquantile(x, probs), stats::quantile(x, probs, type = 6))
    }
    missing <- c(NA, faithful$waiting[1:60], NaN)
    expect_equal(vquantile(missing, probs, na.rm = TRUE),
                 stats::quantile(missing, probs, type = 6, na.rm = TRUE))
})

test_that("kernel_density_at sums its terms in sample order from zero", {
    reference <- function(x, h, at) {
        u <- (x - at) / h
        terms <- exp((-(u * u)) * 0.5) * 0.39894228037538715
        (1 / (h * length(x))) * Reduce(`+`, terms, 0)
    }
    for (x in samples()[c("eruptions", "rivers", "ties", "tiny")]) {
        for (h in c(kernel_bw(x), 0.3, 2)) {
            expect_identical(kernel_density_at(x, h), vapply(x, reference, 0, x = x, h = h))
        }
    }
})
