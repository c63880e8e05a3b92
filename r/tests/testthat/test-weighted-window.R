# The window modes with weights against a plain R evaluation of their order
# of operations (every sum a loop of double additions in index order), unit
# weights against the unweighted functions, zero weights against the sample
# without those values.

plain_window <- function(x, w, half, distance) {
    best <- 0
    best_scatter <- 0
    estimate <- NA_real_
    deviations <- function(b) {
        total <- 0
        for (j in seq_along(x)) if (w[j] > 0) total <- total + w[j] * ((x[j] - b) * (x[j] - b))
        total
    }
    for (i in seq_along(x)) {
        if (!(w[i] > 0)) next
        centre <- x[i]
        lower <- centre - half
        upper <- centre + half
        members <- which(w > 0 & upper >= x & x >= lower)
        if (length(members) == 0L) next
        weight <- 0
        for (j in members) weight <- weight + w[j]
        if (!distance) {
            sum <- 0
            for (j in members) sum <- sum + w[j] * x[j]
            mean <- sum / weight
            if (weight > best || (weight == best && deviations(estimate) > deviations(mean))) estimate <- mean
            best <- max(best, weight)
        } else {
            scatter <- 0
            for (j in members) scatter <- scatter + (x[j] - centre) * (x[j] - centre)
            if (weight > best || (weight == best && best_scatter > scatter)) {
                total <- 0
                sum <- 0
                for (j in members) {
                    k <- w[j] * (1 - ((x[j] - centre) * (x[j] - centre)) / scatter)
                    total <- total + k
                    sum <- sum + x[j] * k
                }
                estimate <- sum / total
                best <- weight
                best_scatter <- scatter
            }
        }
    }
    estimate
}

test_that("weighted window modes follow their order of operations", {
    set.seed(31)
    for (trial in 1:40) {
        n <- sample(c(5L, 40L, 90L), 1L)
        x <- round(rnorm(n) * 4) / 4  # ties, and windows of equal weight
        w <- switch(trial %% 4 + 1, runif(n), sample(0:3, n, TRUE), rep(c(1, 2), length.out = n),
                    runif(n) * 1e-300)
        if (!any(w > 0)) w[1L] <- 1
        for (f in list(list(window_mode, FALSE), list(weighted_window_mode, TRUE))) {
            r <- f[[1L]](x, 0.75, weights = w)
            expect_bits(r$mode, plain_window(x, w, 0.375, f[[2L]]))
            expect_bits(r$half_width, 0.375)
        }
    }
})

test_that("unit weights give the unweighted bits and zero weights take values out", {
    set.seed(32)
    x <- c(rnorm(120), 5 + rnorm(30))
    for (f in list(window_mode, weighted_window_mode)) {
        for (width in c(0, 0.5, 2)) {
            expect_bits(unlist(estimate(f(x, width, weights = rep(1, length(x))))),
                        unlist(estimate(f(x, width))))
        }
        w <- rep(c(1.5, 0, 0.25), length.out = length(x))
        expect_bits(unlist(estimate(f(x, 0.5, weights = w))),
                    unlist(estimate(f(x[w > 0], 0.5, weights = w[w > 0]))))
    }
})

test_that("weighted window modes refuse bad weights and keep NA in, NA out", {
    x <- c(1, 2, 2.5, 3)
    expect_error(window_mode(x, 1, weights = c(1, -1, 1, 1)), "finite and >= 0")
    expect_error(weighted_window_mode(x, 1, weights = c(1, NA, 1, 1)), "finite and >= 0")
    expect_error(window_mode(x, 1, weights = c(1, 1)), "2 elements for 4 values")
    expect_true(is.na(window_mode(c(1, NA, 2), 1, weights = c(1, 1, 1))$mode))
    expect_bits(window_mode(c(1, NA, 2), 1, weights = c(1, 0, 1))$mode, window_mode(c(1, 2), 1)$mode)
    expect_warning(r <- window_mode(x, weights = c(1, 1, 1, 1)), "at least 39 values of positive weight.*has 4 of positive weight",
                   class = "valdor_degenerate_warning")
    expect_true(is.na(r$mode))
})

test_that("vmode passes weights to every method and bounds to the kernel method", {
    x <- c(1, 1.2, 1.4, 5, 5.1)
    w <- c(1, 1, 1, 4, 4)
    expect_bits(vmode(x, "window", width = 0.5, weights = w)$mode, window_mode(x, 0.5, weights = w)$mode)
    expect_bits(vmode(x, "weighted", width = 0.5, weights = w)$mode,
                weighted_window_mode(x, 0.5, weights = w)$mode)
    expect_bits(vmode(x, bw = 0.3, weights = w, bounds = c(0, NA))$mode,
                kernel_mode(x, 0.3, weights = w, bounds = c(0, NA))$mode)
    expect_error(vmode(x, "window", width = 0.5, bounds = c(0, NA)), "belong to the kernel method")
})

test_that("weights whose sums overflow come with a warning, whenever they make a number not finite", {
    set.seed(19)
    x <- rgamma(400, 1.2)
    calls <- list(kernel = function(w) kernel_mode(x, weights = w),
                  "kernel, given" = function(w) kernel_mode(x, 0.5, weights = w),
                  "kernel, bounded" = function(w) kernel_mode(x, weights = w, bounds = c(0, NA)),
                  window = function(w) window_mode(x, weights = w),
                  "weighted window, given" = function(w) weighted_window_mode(x, 0.5, weights = w))
    weights <- list(total = rep_len(c(1e307, 1), 400),    # their total overflows
                    squares = rep_len(c(1e200, 1), 400),  # the automatic choice's moments
                    fine = rep_len(c(1e100, 1e-100), 400))
    for (name in names(calls)) {
        for (kind in names(weights)) {
            warned <- FALSE
            r <- withCallingHandlers(calls[[name]](weights[[kind]]), valdor_overflow_warning = function(w) {
                warned <<- TRUE
                invokeRestart("muffleWarning")
            })
            finite <- is.finite(r$mode) && is.finite(.subset2(r, 2L))
            expected <- switch(kind, total = TRUE, squares = !finite, fine = FALSE)
            expect_identical(warned, expected, info = paste(name, kind))
            if (!warned) expect_true(finite, info = paste(name, kind))
        }
    }
})
