have_boot <- requireNamespace("boot", quietly = TRUE)
estimators <- list(kernel = kernel_mode, window = window_mode, weighted = weighted_window_mode)

# The resamples that set.seed(seed) makes: one sample.int() call of n * R
# indices, row r being resample r.
drawn <- function(x, R, seed) {
    set.seed(seed)
    i <- sample.int(length(x), length(x) * R, replace = TRUE)
    dim(i) <- c(R, length(x))
    i
}

test_that("each resample's estimate is the method's estimate of that resample", {
    x <- faithful$waiting
    i <- drawn(x, 30L, 5L)
    for (method in names(estimators)) {
        for (use.boot in unique(c(FALSE, have_boot))) {
            set.seed(5L)
            r <- mode_interval(x, method, R = 30L, conf = 0.5, use.boot = use.boot)
            expect_identical(estimate(r), estimate(estimators[[method]](x)))
            expect_identical(r$t, vapply(1:30, function(k) estimators[[method]](x[i[k, ]])$mode, 0))
            expect_identical(r$se, sd(r$t))
        }
    }
    set.seed(5L)
    alias <- mode_interval(x, "weighted_window", R = 30L, conf = 0.5, use.boot = FALSE)
    set.seed(5L)
    expect_identical(alias$t, mode_interval(x, "weighted", R = 30L, conf = 0.5, use.boot = FALSE)$t)
})

test_that("each resample's estimate is the C library's of the sorted resample", {
    x <- faithful$waiting
    i <- drawn(x, 5L, 6L)
    entries <- c(kernel = "kernestim", window = "histestim", weighted = "distestim")
    for (method in names(entries)) {
        set.seed(6L)
        r <- mode_interval(x, method, R = 5L, conf = 0.5, use.boot = FALSE)
        expect_identical(r$t, vapply(1:5, function(k) {
            c_estimate(entries[[method]], sort(x[i[k, ]]), 0)$mode
        }, 0))
    }
})

test_that("a fixed bandwidth is used on each sorted resample, a given one in the order drawn", {
    x <- faithful$eruptions
    i <- drawn(x, 20L, 9L)
    for (method in c("kernel", "window")) {
        point <- estimators[[method]](x)
        width <- if (method == "kernel") point$bandwidth else 2 * point$bandwidth
        set.seed(9L)
        r <- mode_interval(x, method, R = 20L, conf = 0.5, bw = "fixed", use.boot = FALSE)
        expect_identical(r$t, vapply(1:20, function(k) estimators[[method]](sort(x[i[k, ]]), width)$mode, 0))
        if (method == "window") {  # the point estimate's windows exactly
            expect_identical(window_mode(x[i[1L, ]], width)$bandwidth, point$bandwidth)
        }
        set.seed(9L)
        r <- mode_interval(x, method, R = 20L, conf = 0.5, bw = 0.4, use.boot = FALSE)
        expect_identical(r$t, vapply(1:20, function(k) estimators[[method]](x[i[k, ]], 0.4)$mode, 0))
        expect_identical(r$bandwidth, estimators[[method]](x, 0.4)$bandwidth)
    }
})

test_that("without boot the same seed gives boot's percentile and basic intervals", {
    skip_if_not(have_boot, "the boot package is not installed")
    x <- datasets::precip
    for (case in list(list("perc", 0.95, 99L), list("basic", 0.9, 150L), list("perc", 0.5, 39L),
                      list("perc", 0.95, 39L))) {  # the last: an extreme order statistic
        run <- function(use.boot) {
            set.seed(3L)
            mode_interval(x, "window", type = case[[1L]], conf = case[[2L]], R = case[[3L]],
                          use.boot = use.boot)
        }
        if (case[[3L]] == 39L && case[[2L]] == 0.95) {
            expect_warning(with_boot <- run(TRUE), "extreme order statistics")
            expect_warning(base <- run(FALSE), "extreme order statistics")
        } else {
            with_boot <- run(TRUE)
            base <- run(FALSE)
        }
        expect_s3_class(with_boot$boot, "boot")
        expect_null(base$boot)
        expect_identical(base$t, with_boot$t)
        expect_identical(base$interval, with_boot$interval)
        ci <- suppressWarnings(boot::boot.ci(with_boot$boot, conf = case[[2L]], type = case[[1L]]))
        expect_identical(with_boot$interval, unname(ci[[4L]][1L, 4:5]))
    }
    set.seed(3L)
    bca <- mode_interval(x, "kernel", type = "bca", R = 200L)
    expect_true(all(is.finite(bca$interval)) && bca$interval[[1L]] <= bca$interval[[2L]])
})

test_that("missing values give a missing interval unless na.rm = TRUE", {
    x <- c(faithful$eruptions[1:60], NA)
    r <- mode_interval(x, R = 99L)
    expect_identical(r$interval, c(NA_real_, NA_real_))
    expect_identical(r$mode, NA_real_)
    set.seed(2L)
    omitted <- mode_interval(x, R = 99L, na.rm = TRUE)
    set.seed(2L)
    present <- mode_interval(x[1:60], R = 99L)
    expect_identical(omitted[c("mode", "interval", "t")], present[c("mode", "interval", "t")])
    expect_error(plot(r), "no finite values")
})

test_that("bad arguments stop with a message", {
    x <- faithful$eruptions
    expect_error(mode_interval(x, "median"), "should be one of")
    expect_error(mode_interval(x, conf = 95), "'conf' must lie strictly between 0 and 1")
    expect_error(mode_interval(x, R = 0), "'R' must be a positive whole number")
    expect_error(mode_interval(x, R = 2.5), "'R' must be a positive whole number")
    expect_error(mode_interval(x, type = "bca", use.boot = FALSE), "needs the boot package")
    expect_error(mode_interval(1), "at least two values")
    expect_error(mode_interval("a"), "numeric vector")
    expect_error(mode_interval(c(rep(5, 30), 1, 9), bw = "fixed"), "automatic bandwidth is 0")
    for (bw in list(-1, Inf, NaN)) {
        expect_error(mode_interval(x, bw = bw), "'bw' must be a positive finite number")
    }
})

test_that("every resample giving the same estimate is a point interval, with boot as without", {
    skip_if_not_installed("boot")
    # Each case: the sample, the method, R, whether the interval uses extreme order
    # statistics (boot's own warning, given without boot too), and the bandwidth or
    # width (given where the data leave the automatic one undefined: too few values
    # for the window width, equal quartiles for the kernel's).
    cases <- list(list(c(rep(5, 50), 1, 9), "window", 99L, FALSE, NULL),
                  list(c(1, 2, 2, 3, 7), "window", 1L, TRUE, 1),
                  list(c(rep(1, 30), 2, 9), "kernel", 20L, TRUE, 0.5))
    for (case in cases) {
        for (type in c("perc", "basic")) {
            run <- function(use.boot) {
                set.seed(7L)
                warnings <- character()
                value <- withCallingHandlers(
                    mode_interval(case[[1L]], case[[2L]], R = case[[3L]], type = type,
                                  bw = case[[5L]], use.boot = use.boot),
                    warning = function(w) {
                        warnings <<- c(warnings, conditionMessage(w))
                        invokeRestart("muffleWarning")
                    })
                list(value = value, warnings = warnings)
            }
            printed <- capture.output(with_boot <- run(TRUE))
            expect_identical(printed, character(0))  # nothing on standard output
            without <- run(FALSE)
            info <- paste(case[[2L]], case[[3L]], type)
            expect_identical(with_boot$value$interval, without$value$interval, info = info)
            expect_identical(with_boot$value$interval, rep(with_boot$value$t[[1L]], 2L), info = info)
            expect_identical(with_boot$warnings, without$warnings, info = info)
            expect_identical(with_boot$warnings,
                             if (case[[4L]]) "extreme order statistics used as endpoints"
                             else character(), info = info)
        }
    }
    set.seed(7L)
    expect_warning(r <- mode_interval(c(rep(1, 30), 2, 9), "kernel", R = 20L, type = "bca",
                                      bw = 0.5),
                   "BCa interval cannot be formed")
    expect_identical(r$interval, c(NA_real_, NA_real_))
    # No resample has a weighted window estimate: no bounds, with boot as without.
    for (use.boot in c(TRUE, FALSE)) {
        set.seed(7L)
        expect_no_warning(r <- mode_interval(c(rep(5, 50), 1, 9), "weighted", R = 99L,
                                             use.boot = use.boot))
        expect_identical(r$interval, c(NaN, NaN))
    }
})

test_that("an interval end outside the sample's range comes with a warning", {
    x <- c(1, 2, 2.5, 3, 4, 4.5, 4.8, 4.9, 5, 5, 5.05, 5.1)
    for (use.boot in c(FALSE, if (requireNamespace("boot", quietly = TRUE)) TRUE)) {
        set.seed(3L)
        expect_warning(r <- mode_interval(x, R = 199L, type = "basic", use.boot = use.boot),
                       "outside the sample's range \\[1, 5.1\\] .*assumption .* fails here")
        expect_gt(r$interval[[2L]], 5.1)
        set.seed(3L)
        expect_no_warning(r <- mode_interval(x, R = 199L, use.boot = use.boot))
        expect_true(all(r$interval >= 1 & r$interval <= 5.1))
    }
})

test_that("R is checked against what memory holds, before any work", {
    x <- faithful$eruptions
    expect_error(mode_interval(x, R = 1e30), "'R' must be a positive whole number of at most",
                 class = "valdor_input_error")
    skip_if_not(file.exists("/proc/meminfo"))
    expect_error(mode_interval(x, R = 2e9), "'R' must be at most \\d+ for 272 values",
                 class = "valdor_input_error")
})

test_that("an interval prints its estimate, bounds and resamples, and plots", {
    set.seed(1L)
    r <- mode_interval(faithful$eruptions, R = 99L, use.boot = FALSE)
    out <- capture.output(print(r))
    expect_match(out[[1L]], "^kernel mode 4.417  \\(bandwidth 0.1897\\d*, 272 values\\)$")
    expect_match(out[[2L]], "^95% percentile bootstrap interval: \\S+ to \\S+$")
    expect_match(out[[3L]], "^standard error \\S+ from 99 resamples$")
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    expect_identical(withVisible(plot(r)), list(value = r, visible = FALSE))
})
