# The cases of the library's unit tests, through the R functions: each checks
# that the sample, the width and the result cross .C() unchanged, including
# what the library writes back.

test_that("window_mode gives the mean of the fullest window and the half-width", {
    cases <- list(
        list(x = c(1, 2, 2.1, 3, 7), width = 1, mode = (2 + 2.1) / 2, half = 0.5),
        list(x = c(1, 5, 9), width = 2, mode = 5, half = 1),
        list(x = c(1, 2, 3, 4), width = 2, mode = 2, half = 1),
        list(x = c(1, 2, 5, 5), width = 2, mode = 1.5, half = 1),
        list(x = c(1, 2, 3, 10, 10.5, 11), width = 2, mode = 2, half = 1),
        list(x = c(1, 2, 3), width = 1e308, mode = 2, half = 5e307))
    for (case in cases) {
        expect_identical(estimate(window_mode(case$x, case$width)),
                         list(mode = case$mode, bandwidth = case$half))
    }
})

test_that("weighted_window_mode prefers the tightest of the fullest windows", {
    cases <- list(
        list(x = c(1, 2, 3, 4), width = 2, mode = 2, half = 1),
        list(x = c(1, 2, 3, 10, 10.5, 11), width = 2, mode = 10.5, half = 1),
        list(x = c(1, 1.5), width = 1, mode = 1, half = 0.5),
        # A selected window of one member, or of equal members, has a
        # scatter of 0 and the estimate NaN: a result, not a missing mode.
        list(x = c(1, 5, 9), width = 1, mode = NaN, half = 0.5),
        list(x = c(1, 2, 5, 5), width = 2, mode = NaN, half = 1))
    for (case in cases) {
        expect_identical(estimate(weighted_window_mode(case$x, case$width)),
                         list(mode = case$mode, bandwidth = case$half))
    }
})

test_that("kernel_mode picks a sample value and keeps a given bandwidth", {
    cases <- list(
        list(x = c(1, 2, 2.5, 7), bw = 1, mode = 2),
        list(x = c(0, 1, 2), bw = 1, mode = 1),
        list(x = c(0, 1), bw = 0.37, mode = 0),
        list(x = c(0, 100, 200), bw = 1, mode = 0),
        list(x = c(3, 1, 2, 2), bw = 1e300, mode = 3))
    for (case in cases) {
        expect_identical(estimate(kernel_mode(case$x, case$bw)),
                         list(mode = case$mode, bandwidth = case$bw))
    }
    expect_bits(kernel_mode(c(-0, 5), bw = 1)$mode, -0)
})

test_that("a width of zero asks for the automatic width, written back as its half", {
    x <- as.double(1:40)
    for (zero in c(0, -0)) {
        window <- window_mode(x, width = zero)
        weighted <- weighted_window_mode(x, width = zero)
        expect_identical(window$mode, 20)
        expect_identical(weighted$mode, 4)
        expect_identical(weighted$bandwidth, window$bandwidth)
        expect_equal(window$bandwidth, 3.07927, tolerance = 1e-6)
        expect_identical(kernel_mode(x, bw = zero)$bandwidth, kernel_bw(x))
    }
})

test_that("a sample of missing values has an NA mode and the half-width of its width", {
    # Widths the library answers with no estimate (negative, NaN) and the empty
    # sample are refused: tests/bindings/rules.tsv pins those.
    for (estimator in list(window_mode, weighted_window_mode)) {
        expect_identical(estimate(estimator(c(NA, NaN), width = 3)), list(mode = NA_real_, bandwidth = 1.5))
    }
    expect_identical(estimate(kernel_mode(c(NA, NaN), bw = 3)), list(mode = NA_real_, bandwidth = 3))
})

test_that("the value statistics follow the library's definitions", {
    expect_identical(vquantile(c(1, 2, 4), c(0.25, 0.5, 0.75), names = FALSE), c(1, 2, 4))
    expect_identical(vquantile(c(3, 1, 2, 4), c(0.25, 0.75), names = FALSE),
                     c(1 + (2 - 1) * 0.25, 3 + (4 - 3) * 0.75))
    expect_identical(vquantile(c(5, 7), c(0, 1 / 3, 2 / 3, 1), names = FALSE), c(5, 5, 7, 7))
    expect_named(vquantile(1:9, c(0.025, 0.5)), c("2.5%", "50%"))
    expect_identical(vquantile(1:9, numeric()), setNames(numeric(), character()))
    expect_identical(kernel_bw(c(0, 1, 1, 1, 1, 1, 1, 100)), 0)
    expect_identical(kernel_density_at(4.25, bw = 1), 0.39894228037538715)
    expect_identical(c(leans_right(c(0, 0, 3)), leans_right(c(1, 2, 3)), leans_right(c(1, 9, 10))),
                     c(TRUE, FALSE, FALSE))
})
