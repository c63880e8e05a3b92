# Weights and bounds of kernel_mode, and posterior_modes, against a plain
# reference written here: every density formed term by term in the order of
# operations of the companion library.

# plain_density: helper-valdor.R.

plain_mode <- function(x, w, lower, upper, h) {
    candidates <- c(x[w > 0], c(lower, upper)[is.finite(c(lower, upper))])
    best <- NULL
    mode <- NA_real_
    for (candidate in candidates) {
        d <- plain_density(x, w, lower, upper, candidate, h)
        if (is.null(best) || d > best) {
            best <- d
            mode <- candidate
        }
    }
    mode
}

test_that("weighted and bounded modes are the plain reference's", {
    set.seed(11)
    weight_kinds <- list(function(n) runif(n), function(n) sample(0:3, n, TRUE),
                         function(n) rep(1e300, n), function(n) rep(1e-300, n),
                         function(n) sample(c(0, 1e-10, 1, 1e10), n, TRUE))
    for (trial in 1:60) {
        n <- sample(2:40, 1L)
        x <- round(rnorm(n, sd = 2), sample(1:3, 1L))
        w <- weight_kinds[[1L + trial %% length(weight_kinds)]](n)
        if (!any(w > 0)) w[1L] <- 1
        kind <- trial %% 4L
        lower <- if (kind %in% c(1L, 3L)) min(x) - sample(c(0, 0.5), 1L) else -Inf
        upper <- if (kind %in% c(2L, 3L)) max(x) + sample(c(0, 0.5), 1L) else Inf
        h <- sample(c(0.2, 1, 3), 1L)
        bounds <- c(if (is.finite(lower)) lower else NA, if (is.finite(upper)) upper else NA)
        r <- kernel_mode(x, h, weights = w, bounds = bounds)
        expect_bits(r$mode, plain_mode(x, w, lower, upper, h))
        expect_true(r$mode >= lower && r$mode <= upper)
    }
})

test_that("unit weights and far bounds give the unweighted bits", {
    set.seed(12)
    for (n in c(5L, 50L, 3000L)) {
        x <- rnorm(n)
        plain <- kernel_mode(x)
        expect_bits(unlist(estimate(kernel_mode(x, weights = rep(1, n)))), unlist(estimate(plain)))
        expect_bits(unlist(estimate(kernel_mode(x, weights = rep(1, n), bounds = c(-1e6, 1e6)))), unlist(estimate(plain)))
        expect_bits(unlist(estimate(kernel_mode(x, bounds = c(NA, NA)))), unlist(estimate(plain)))
    }
})

test_that("a positive parameter's bounded mode is never below its bound", {
    set.seed(13)
    s <- rgamma(20000, 1)
    expect_bits(kernel_mode(s, bounds = c(0, NA))$mode, 0)
    expect_gt(kernel_mode(s)$mode, 0)
})

test_that("a weighted or bounded kernel mode whose densities overflow warns, as the unweighted one does", {
    x <- abs(stats::rnorm(50))
    for (case in list(list(bw = 1e-310, weights = NULL, bounds = c(0, NA), total = "n"),
                      list(bw = 1e-320, weights = rep(2, 50), bounds = NULL, total = "total weight"),
                      list(bw = 1e-10, weights = rep(1e-320, 50), bounds = c(0, NA), total = "total weight"))) {
        expect_warning(kernel_mode(x, case$bw, weights = case$weights, bounds = case$bounds),
                       paste0("overflowed: 1 / \\(bandwidth \\* ", case$total, "\\) exceeds"),
                       class = "valdor_overflow_warning")
    }
})

test_that("invalid weights and bounds are errors, NA gives NA", {
    x <- c(1, 2, 3)
    expect_error(kernel_mode(x, 1, weights = c(1, -1, 1)), "finite and >= 0", class = "valdor_input_error")
    expect_error(kernel_mode(x, 1, weights = c(1, NaN, 1)), "finite and >= 0")
    expect_error(kernel_mode(x, 1, weights = c(1, Inf, 1)), "finite and >= 0")
    expect_error(kernel_mode(x, 1, weights = c(0, 0, 0)), "all zero")
    expect_error(kernel_mode(x, 1, weights = c(1, 1)), "2 elements for 3 values")
    expect_error(kernel_mode(x, 1, bounds = c(2.5, NA)), "outside the bounds")
    expect_error(kernel_mode(x, 1, bounds = c(3, 1)), "lower <= upper")
    expect_error(kernel_mode(x, 1, bounds = 1), "two numbers")
    expect_true(is.na(kernel_mode(c(1, NA, 2), 1, weights = c(1, 1, 1))$mode))
    expect_bits(kernel_mode(c(1, NA, 2), 1, weights = c(1, 1, 1), na.rm = TRUE)$mode, kernel_mode(c(1, 2), 1)$mode)
    # A NA of weight zero takes no part.
    expect_bits(kernel_mode(c(1, NA, 2), 1, weights = c(1, 0, 1))$mode, kernel_mode(c(1, 2), 1)$mode)
})

test_that("posterior_modes gives each column's kernel mode", {
    set.seed(14)
    draws <- cbind(mu = rnorm(1500), sigma = rgamma(1500, 1.5))
    expected <- rbind(unlist(estimate(kernel_mode(draws[, "mu"]))),
                      unlist(estimate(kernel_mode(draws[, "sigma"], bounds = c(0, NA)))))
    for (table in list(draws, as.data.frame(draws))) {
        out <- posterior_modes(table, bounds = list(sigma = c(0, NA)))
        expect_identical(rownames(out), c("mu", "sigma"))
        expect_bits(unname(as.matrix(out[, c("mode", "bandwidth")])), unname(expected))
        expect_identical(out$count, c(1500, 1500))
    }
    w <- runif(1500)
    weighted <- posterior_modes(draws, weights = w)
    expect_bits(weighted["mu", "mode"], kernel_mode(draws[, "mu"], weights = w)$mode)
    # coda's objects, without coda: an mcmc.list is a list of mcmc matrices.
    chains <- structure(list(structure(draws[1:750, ], mcpar = c(1, 750, 1), class = "mcmc"),
                             structure(draws[751:1500, ], mcpar = c(1, 750, 1), class = "mcmc")),
                        class = "mcmc.list")
    expect_bits(posterior_modes(chains, bounds = list(sigma = c(0, NA)))$mode, as.vector(expected[, 1]))
    expect_error(posterior_modes(draws, bounds = list(nope = c(0, NA))), "lacks: nope")
    expect_error(posterior_modes(draws, bounds = list(mu = c(0, NA))), "outside the bounds")
})

test_that("posterior_modes reads the draws objects of posterior and coda", {
    skip_if_not_installed("posterior")
    skip_if_not_installed("coda")
    set.seed(15)
    draws <- cbind(mu = rnorm(1200), sigma = rgamma(1200, 1.5))
    expected <- posterior_modes(draws, bounds = list(sigma = c(0, NA)))
    # Three chains of 400 draws, taken one after the other as in the matrix.
    chains <- lapply(0:2, function(k) draws[k * 400 + seq_len(400), ])
    as_array <- array(unlist(lapply(chains, as.vector)), c(400, 2, 3))
    as_array <- aperm(as_array, c(1, 3, 2))
    dimnames(as_array) <- list(NULL, NULL, colnames(draws))
    objects <- list(posterior::as_draws_array(as_array), posterior::as_draws_df(as_array),
                    posterior::as_draws_matrix(as_array),
                    coda::mcmc.list(lapply(chains, coda::mcmc)))
    for (object in objects) {
        out <- posterior_modes(object, bounds = list(sigma = c(0, NA)))
        expect_identical(rownames(out), c("mu", "sigma"))
        expect_bits(out$mode, expected$mode)
        expect_bits(out$bandwidth, expected$bandwidth)
    }
    expect_bits(posterior_modes(coda::mcmc(draws))$mode, posterior_modes(draws)$mode)
})

test_that("posterior_modes takes every method, each parameter's estimate to the last bit", {
    set.seed(16)
    draws <- cbind(mu = rnorm(600), sigma = rgamma(600, 1.2), tied = round(rnorm(600), 1))
    w <- rep_len(c(1, 0, 2.5), 600)
    cases <- list(
        list(method = "kernel", bw = 0, weights = NULL, one = function(x, bw, weights) kernel_mode(x, bw)),
        list(method = "window", bw = 0, weights = w,
             one = function(x, bw, weights) window_mode(x, weights = weights)),
        list(method = "weighted_window", bw = 0.4, weights = NULL,
             one = function(x, bw, weights) weighted_window_mode(x, bw)),
        list(method = "weighted", bw = 0, weights = w,
             one = function(x, bw, weights) weighted_window_mode(x, weights = weights)))
    for (case in cases) {
        out <- posterior_modes(draws, method = case$method, bw = case$bw, weights = case$weights)
        width <- if (case$method == "kernel") "bandwidth" else "half_width"
        expect_identical(names(out), c("mode", width, "count"))
        for (name in colnames(draws)) {
            one <- estimate(case$one(draws[, name], case$bw, case$weights))
            expect_bits(out[name, "mode"], one$mode)
            expect_bits(out[name, width], one$bandwidth)
        }
        expect_identical(out$count, rep(if (is.null(case$weights)) 600 else as.double(sum(w > 0)), 3))
    }
    expect_error(posterior_modes(draws, method = "window", bounds = list(sigma = c(0, NA))),
                 "belong to the kernel method, not the window method")
    expect_error(posterior_modes(draws, method = "mean"), "'method' must be one of")
})

test_that("posterior_modes on workers gives the table and the warnings of one process", {
    skip_on_os("windows")
    set.seed(17)
    draws <- cbind(a = rnorm(400), equal = rep(2, 400), b = rgamma(400, 1.1), few = c(1:30, rep(NA, 370)),
                   c = rnorm(400, 5))
    messages <- function(expr) {
        found <- character()
        value <- withCallingHandlers(expr, warning = function(w) {
            found <<- c(found, conditionMessage(w))
            invokeRestart("muffleWarning")
        })
        list(value = value, warnings = found)
    }
    for (options in list(list(), list(method = "window", na.rm = TRUE), list(bounds = list(b = c(0, NA))),
                         list(weights = rep_len(c(1, 3), 400), na.rm = TRUE))) {
        one <- messages(do.call(posterior_modes, c(list(draws), options)))
        expect_true(length(one$warnings) > 0L)  # the equal parameter, or the few
        for (workers in c(2L, 3L, 9L)) {
            parted <- messages(do.call(posterior_modes, c(list(draws, workers = workers), options)))
            expect_identical(parted$value, one$value)
            expect_bits(parted$value$mode, one$value$mode)
            expect_identical(parted$warnings, one$warnings)
        }
    }
    expect_error(posterior_modes(draws, workers = 2, bounds = list(a = c(0, NA))), "outside the bounds")
    expect_error(posterior_modes(draws, workers = 0), "'workers' must be a whole number")
})

test_that("posterior_modes adds each parameter's bootstrap interval, the same for any workers", {
    set.seed(18)
    draws <- cbind(mu = rnorm(200), sigma = rgamma(200, 1.2), with_na = c(NA, rnorm(199)))
    for (options in list(list(interval = list(R = 99)),
                         list(interval = list(R = 49, conf = 0.8, type = "basic"), method = "window"),
                         list(interval = TRUE, bw = 0.5, method = "weighted"))) {
        if (isTRUE(options$interval)) options$interval <- list(R = 29)  # the defaults' call, shorter
        set.seed(5)
        one <- suppressWarnings(do.call(posterior_modes, c(list(draws), options)))
        after <- .Random.seed
        set.seed(5)
        seeds <- sample.int(.Machine$integer.max, 3L)
        expect_identical(names(one), c("mode", if (is.null(options$method)) "bandwidth" else "half_width",
                                       "count", "low", "high"))
        # A parameter's interval is mode_interval's after set.seed() of its seed.
        set.seed(seeds[[2L]])
        method <- if (is.null(options$method)) "kernel" else options$method
        alone <- suppressWarnings(do.call(mode_interval, c(list(draws[, "sigma"], method = method,
                                                                bw = options$bw), options$interval)))
        expect_bits(c(one["sigma", "low"], one["sigma", "high"]), alone$interval)
        expect_true(is.na(one["with_na", "low"]))  # NA in, NA out
        if (.Platform$OS.type == "unix") {
            set.seed(5)
            parted <- suppressWarnings(do.call(posterior_modes, c(list(draws, workers = 3), options)))
            expect_identical(parted, one)
            expect_identical(.Random.seed, after)  # the generator moves by the seeds alone
        }
    }
    expect_error(posterior_modes(draws, interval = list(R = 9), weights = rep(1, 200)),
                 "takes neither 'weights' nor 'bounds'")
    expect_error(posterior_modes(draws, interval = list(seed = 1)), "does not take: seed")
    expect_error(posterior_modes(draws, interval = "perc"), "must be TRUE or a named list")
})
