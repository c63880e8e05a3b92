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
        expect_identical(weighted$half_width, window$half_width)
        expect_equal(window$half_width, 3.07927, tolerance = 1e-6)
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
    expect_warning(h <- kernel_bw(c(0, 1, 1, 1, 1, 1, 1, 100)), "quartiles are equal",
                   class = "valdor_degenerate_warning")
    expect_identical(h, 0)
    expect_identical(kernel_density_at(4.25, bw = 1), 0.39894228037538715)
    expect_identical(c(leans_right(c(0, 0, 3)), leans_right(c(1, 2, 3)), leans_right(c(1, 9, 10))),
                     c(TRUE, FALSE, FALSE))
})

# A rule's bandwidth by its documented order, each double operation in turn
# (Reduce adds plainly in double, where sum() would add in long double).
plain_rule <- function(x, rule) {
    v <- sort(x)
    n <- length(v)
    mean <- Reduce(`+`, v, 0) / n
    sd <- sqrt(Reduce(`+`, (v - mean) * (v - mean), 0) / (n - 1))
    q7 <- function(p) {
        index <- 1 + (n - 1) * p
        lo <- floor(index); hi <- ceiling(index)
        if (index > lo && v[hi] != v[lo]) (1 - (index - lo)) * v[lo] + (index - lo) * v[hi] else v[lo]
    }
    spread <- min(sd, (q7(0.75) - q7(0.25)) / 1.34)
    switch(rule,
           scott = n^(-0.2) * sd,
           silverman = (n * 3 / 4)^(-0.2) * sd,
           nrd = 1.06 * spread * n^(-0.2),
           nrd0 = 0.9 * (if (spread != 0) spread else if (sd != 0) sd else if (v[1] != 0) abs(v[1]) else 1) *
               n^(-0.2))
}

rule_samples <- list(eruptions = faithful$eruptions, precip = unname(precip), rivers = rivers,
                     likert = c(1, 2, 3, 3, 3, 3, 3, 3, 3, 4, 5), constant = rep(-2.5, 7),
                     zeros = c(0, 0, 0, 0), two = c(4, 1))

test_that("a named rule is its documented formula, R's own rule, and a given bandwidth", {
    for (name in names(rule_samples)) {
        x <- rule_samples[[name]]
        for (rule in c("scott", "silverman", "nrd0", "nrd")) {
            h <- kernel_bw(x, rule = rule)
            expect_identical(h, plain_rule(x, rule), info = paste(name, rule))
            expect_identical(kernel_bw(rev(x), rule = rule), h)  # from the sorted sample: any order
            if (h > 0) {
                expect_identical(kernel_mode(x, bw = rule), kernel_mode(x, bw = h))
                expect_identical(kernel_density_at(x, bw = rule), kernel_density_at(x, bw = h))
            } else {
                expect_warning(r <- kernel_mode(x, bw = rule), sprintf("the rule \"%s\"", rule),
                               class = "valdor_degenerate_warning")
                expect_identical(estimate(r), list(mode = NA_real_, bandwidth = 0))
            }
        }
        # R's own functions add in long double: equal to rounding.
        expect_equal(kernel_bw(x, rule = "nrd0"), stats::bw.nrd0(x), tolerance = 1e-14, info = name)
        if (stats::bw.nrd(x) > 0) {
            expect_equal(kernel_bw(x, rule = "nrd"), stats::bw.nrd(x), tolerance = 1e-14, info = name)
        }
        expect_identical(suppressWarnings(kernel_mode(x, bw = "valdor")), suppressWarnings(kernel_mode(x)))
    }
})

test_that("the library's rule is 0.51 / 0.9 of bw.nrd0 where the standard deviation is the smaller term", {
    set.seed(3)
    for (i in 1:5) {
        x <- rnorm(2000)
        iqr6 <- diff(vquantile(x, c(0.25, 0.75)))
        if (sd(x) < iqr6 / 1.349 && sd(x) < IQR(x) / 1.34) {
            expect_equal(kernel_bw(x) / stats::bw.nrd0(x), 0.51 / 0.9, tolerance = 1e-12)
        }
    }
})

test_that("the window results name the half-width, and the old name warns", {
    r <- window_mode(c(1, 2, 2.5, 3, 7), width = 1)
    expect_identical(r$half_width, 0.5)
    expect_warning(old <- r$bandwidth, "half_width", class = "deprecatedWarning")
    expect_identical(old, 0.5)
    expect_silent(kernel_mode(c(1, 2, 2.5, 7), bw = 1)$bandwidth)
})

test_that("each method has one name and the other spelling is accepted everywhere", {
    x <- faithful$eruptions
    expect_identical(vmode(x, "weighted_window"), vmode(x, "weighted"))
    expect_identical(vmode(x, "weighted_window"), weighted_window_mode(x))
    expect_error(vmode(x, "weighted window"), "\"weighted_window\" (or \"weighted\")", fixed = TRUE)
    set.seed(1)
    one <- mode_interval(x, "weighted_window", R = 20, use.boot = FALSE)
    set.seed(1)
    other <- mode_interval(x, "weighted", R = 20, use.boot = FALSE)
    expect_identical(one$t, other$t)
})

test_that("the summary of equal quartiles says why and notes nothing", {
    x <- c(1, 2, 3, 3, 3, 3, 3, 3, 3, 4, 5)
    warnings <- list()
    s <- withCallingHandlers(mode_summary(x), valdor_degenerate_warning = function(w) {
        warnings[[length(warnings) + 1L]] <<- w
        invokeRestart("muffleWarning")
    })
    messages <- vapply(warnings, conditionMessage, "")
    expect_length(messages, 2L)  # one per cause
    expect_true(any(grepl("the automatic bandwidth is 0 because the quartiles are equal; give a bandwidth or a named rule",
                          messages, fixed = TRUE)))
    expect_true(any(grepl("needs at least 39 values", messages, fixed = TRUE)))
    out <- capture.output(print(s))
    expect_true("quartiles       Q1 3  median 3  Q3 3  (type 6)" %in% out)
    expect_true("bandwidth rule  0   (the quartiles are equal)" %in% out)
    expect_true("kernel mode     undefined (the automatic bandwidth is 0 because the quartiles are equal)" %in% out)
    expect_true("weighted mode   undefined (the automatic width needs at least 39 values)" %in% out)
    expect_false(any(grepl("^note|^kernel mode +1", out)))
    expect_output(print(suppressWarnings(kernel_mode(x))),
                  "^kernel mode undefined \\(the automatic bandwidth is 0 because the quartiles are equal\\)")
    named <- suppressWarnings(mode_summary(x, bw = "nrd0"))
    expect_identical(named$kernel$mode, 3)
    expect_true("kernel mode     3   (bandwidth 0.5571395286, nrd0)" %in% capture.output(print(named)))
})
