# The summary of a weighted or bounded sample: each estimate is that of its
# own function with the same weights and bounds, to the last bit; what has no
# weighted form is NA and says why; unit weights give the unweighted
# summary's estimates; zero weights take their values out.

# The estimates and their widths (not the count of values each was given).
estimates_of <- function(s) {
    list(kernel = unclass(s$kernel)[1:2], window = unclass(s$window)[1:2], weighted = unclass(s$weighted)[1:2],
         bandwidth = s$bandwidth, modes = s$modes)
}

test_that("each estimate of a weighted or bounded summary is its function's", {
    set.seed(41)
    bimodal <- c(rnorm(120), rnorm(80, 4))
    cases <- list(
        weights = list(x = bimodal, w = runif(200), b = NULL),
        ties_and_zero_weights = list(x = round(bimodal * 2) / 2, w = sample(0:3, 200, TRUE), b = NULL),
        bounds = list(x = abs(bimodal), w = NULL, b = c(0, NA)),
        both = list(x = pmin(abs(bimodal), 5), w = runif(200) * 1e-150, b = c(0, 5)),
        zero_at_bound = list(x = c(-0, 0, abs(bimodal[1:60])), w = c(2, 1, runif(60)), b = c(0, NA)),
        tiny = list(x = c(3, 1, 2), w = c(1, 2, 1), b = c(0, 4)))
    for (name in names(cases)) {
        k <- cases[[name]]
        s <- suppressWarnings(mode_summary(k$x, weights = k$w, bounds = k$b))
        kernel <- suppressWarnings(kernel_mode(k$x, weights = k$w, bounds = k$b))
        expect_bits(s$kernel$mode, kernel$mode)
        expect_bits(s$kernel$bandwidth, kernel$bandwidth)
        window <- suppressWarnings(window_mode(k$x, weights = k$w))
        weighted <- suppressWarnings(weighted_window_mode(k$x, weights = k$w))
        expect_identical(unclass(s$window)[1:2], unclass(window)[1:2], info = name)
        expect_identical(unclass(s$weighted)[1:2], unclass(weighted)[1:2], info = name)
        expect_bits(s$bandwidth, suppressWarnings(kernel_bw(k$x, weights = k$w)))
        listed <- suppressWarnings(vmodes(k$x, weights = k$w, bounds = k$b))$location
        expect_identical(s$modes, listed, info = name)
        taking_part <- if (is.null(k$w)) k$x else k$x[k$w > 0]
        expect_identical(s$n, length(taking_part), info = name)
        expect_identical(s$zero_weight, length(k$x) - length(taking_part), info = name)
        expect_identical(unname(s$quantiles[c(1L, 7L)]), range(taking_part), info = name)
        if (is.null(k$w)) {  # bounds alone: the quantiles and skewness are the sample's
            expect_identical(s$quantiles, vquantile(k$x, c(0, 0.025, 0.25, 0.5, 0.75, 0.975, 1)))
            expect_identical(s$leans_right, leans_right(k$x))
        } else {
            expect_true(all(is.na(s$quantiles[2:6])), info = name)
            expect_identical(s$leans_right, NA)
        }
        if (!is.null(k$b)) {
            b <- k$b
            b[is.na(b)] <- c(-Inf, Inf)[is.na(b)]
            expect_identical(s$bounds, as.double(b))
            expect_true(s$kernel$mode >= b[[1L]] && s$kernel$mode <= b[[2L]], info = name)
        }
    }
})

test_that("unit weights and far bounds give the unweighted summary's estimates", {
    set.seed(42)
    x <- c(rnorm(150), rnorm(100, 3.5))
    plain <- estimates_of(mode_summary(x))
    expect_identical(estimates_of(mode_summary(x, weights = rep(1, length(x)))), plain)
    expect_identical(estimates_of(mode_summary(x, bounds = c(-1e6, 1e6))), plain)
    expect_identical(suppressWarnings(mode_summary(x, bounds = c(-1e6, 1e6)))$quantiles,
                     mode_summary(x)$quantiles)
    expect_length(plain$modes, 2L)
})

test_that("a value of weight 0 is left out, an NA or one outside the bounds too", {
    set.seed(43)
    x <- c(rgamma(80, 2), 50, NA, -3)
    w <- c(runif(80), 0, 0, 0)
    present <- x[w > 0]
    s <- mode_summary(x, weights = w, bounds = c(0, 40), data.name = "x")
    t <- mode_summary(present, weights = w[w > 0], bounds = c(0, 40), data.name = "x")
    expect_identical(estimates_of(s), estimates_of(t))
    expect_identical(s$zero_weight, 3L)
    expect_identical(s$n, 80L)
    expect_match(capture.output(print(s)), "^zero weight +3   \\(left out\\)", all = FALSE)
})

test_that("NA of positive weight gives NA; na.rm = TRUE leaves it out with its weight", {
    x <- c(1, NA, 2.5, 3, 3.2, 7)
    w <- c(1, 5, 2, 1, 3, 1)
    s <- mode_summary(x, weights = w)
    expect_identical(c(s$kernel$mode, s$window$mode, s$weighted$mode, s$bandwidth), rep(NA_real_, 4L))
    expect_identical(unname(s$quantiles[c(1L, 7L)]), c(NA_real_, NA_real_))
    expect_identical(unique(unlist(s$reasons)), "the sample holds NA")
    expect_identical(s$modes, numeric())
    removed <- suppressWarnings(mode_summary(x, weights = w, na.rm = TRUE, data.name = "x"))
    expect_identical(estimates_of(removed),
                     estimates_of(suppressWarnings(mode_summary(x[-2], weights = w[-2], data.name = "x"))))
    bounded <- mode_summary(x, bounds = c(0, 10))  # bounds alone: NA as without them
    expect_identical(bounded$kernel$mode, NA_real_)
    expect_identical(unname(bounded$quantiles), rep(NA_real_, 7L))
})

test_that("bad weights and bounds are errors of mode_summary()", {
    x <- c(1, 2, 3, 4)
    cases <- list(
        list(w = c(1, -1, 1, 1), b = NULL, "element 2 is -1"),
        list(w = c(1, NaN, 1, 1), b = NULL, "element 2 is NaN"),
        list(w = c(1, 1, Inf, 1), b = NULL, "element 3 is Inf"),
        list(w = c(1, 1, NA, 1), b = NULL, "element 3 is NA"),
        list(w = c(1, 1, 1), b = NULL, "3 elements for 4 values"),
        list(w = c(0, 0, 0, 0), b = NULL, "all zero"),
        list(w = "1", b = NULL, "numeric vector"),
        list(w = NULL, b = c(2, 5), "'x\\[1\\]' = 1 lies outside the bounds"),
        list(w = c(1, 1, 1, 1), b = c(0, 3.5), "'x\\[4\\]' = 4 lies outside"),
        list(w = NULL, b = c(3, 1), "lower <= upper"),
        list(w = NULL, b = 1, "two numbers"))
    for (k in cases) {
        expect_error(mode_summary(x, weights = k$w, bounds = k$b), k[[3L]], class = "valdor_input_error")
    }
    expect_error(mode_summary(x, weights = rep(1, 4), bw = "nrd0"), "takes no weights",
                 class = "valdor_input_error")
    expect_error(kernel_bw(x, rule = "scott", weights = rep(1, 4)), "takes no weights",
                 class = "valdor_input_error")
    expect_error(suppressWarnings(mode_summary(x, weights = c(0, 1, 1, 1), bounds = c(2, 5))), NA)  # 1 is out
})

test_that("the print says what a weighted summary does not compute, and no number for it", {
    set.seed(44)
    x <- c(rnorm(100), rnorm(100, 5))
    out <- capture.output(print(mode_summary(x, weights = runif(200), bounds = c(-10, 10))))
    expect_match(out, "^count +200   \\(of positive weight\\)$", all = FALSE)
    expect_match(out, "^bounds +-10 / 10$", all = FALSE)
    expect_match(out, "^quartiles +not computed \\(weighted quantiles are not offered\\)$", all = FALSE)
    expect_match(out, "^2.5% / 97.5% +not computed", all = FALSE)
    expect_match(out, "^leans right +not computed \\(a weighted skewness sign is not offered\\)$", all = FALSE)
    expect_match(out, "^bandwidth rule +[0-9.]+   \\(weighted\\)$", all = FALSE)
    expect_match(out, "^kernel mode .*, weighted, bounded\\)$", all = FALSE)
    expect_match(out, "^modes .*every mode of the weighted, bounded kernel density", all = FALSE)
    bounded <- capture.output(print(mode_summary(abs(x), bounds = c(0, NA))))
    expect_match(bounded, "^quartiles +Q1 ", all = FALSE)
    expect_match(bounded, "^bounds +0 / Inf$", all = FALSE)
    expect_false(any(grepl("positive weight|weighted\\)", bounded)))
})

test_that("above 30,000 values of positive weight the modes are left to vmodes()", {
    set.seed(45)
    x <- rnorm(30002)
    w <- c(0, runif(30001))  # 30,001 of positive weight
    s <- mode_summary(x, weights = w)
    expect_identical(s$modes, numeric())
    expect_match(s$unavailable$modes, "above 30,000 values call vmodes")
    expect_match(capture.output(print(s)), "^modes +not listed \\(", all = FALSE)
    expect_false(is.na(s$kernel$mode))
})

test_that("weights whose sums overflow warn once and give the reason", {
    x <- c(1, 2, 3, 4, 5)
    w <- c(1e308, 1e308, 1, 1, 1)
    found <- list()
    s <- withCallingHandlers(mode_summary(x, weights = w), warning = function(cond) {
        found[[length(found) + 1L]] <<- cond
        invokeRestart("muffleWarning")
    })
    overflow <- Filter(function(cond) inherits(cond, "valdor_overflow_warning"), found)
    expect_length(overflow, 1L)
    expect_match(conditionMessage(overflow[[1L]]), "weights' sums overflow")
    expect_identical(s$reasons$kernel, "the weights' sums overflow the double range; rescale the weights")
})

test_that("kernel_bw takes weights: the weighted rule of kernel_mode", {
    set.seed(46)
    x <- rexp(70)
    w <- runif(70)
    expect_bits(kernel_bw(x, weights = w), kernel_mode(x, weights = w)$bandwidth)
    expect_bits(kernel_bw(x, weights = rep(1, 70)), kernel_bw(x))
    expect_bits(kernel_bw(c(x, NA, 99), weights = c(w, 0, 0)), kernel_bw(x, weights = w))
    expect_identical(kernel_bw(c(x, NA), weights = c(w, 1)), NA_real_)
    expect_bits(kernel_bw(c(x, NA), weights = c(w, 1), na.rm = TRUE), kernel_bw(x, weights = w))
    expect_warning(h <- kernel_bw(c(1, 2, 2, 2, 2, 2, 2, 3), weights = rep(1, 8)), class = "valdor_degenerate_warning")
    expect_identical(h, 0)
})

test_that("the plot of a weighted, bounded summary draws", {
    set.seed(47)
    x <- rgamma(300, 1)
    s <- mode_summary(x, weights = runif(300), bounds = c(0, NA))
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    expect_identical(plot(s), s)
    breaks <- graphics::hist(x, plot = FALSE)$breaks
    heights <- valdor:::weighted_bar_heights(s, breaks)  # the weighted histogram has area 1
    expect_equal(sum(heights * diff(breaks)), 1)
    unit <- mode_summary(x, weights = rep(1, 300))
    expect_equal(valdor:::weighted_bar_heights(unit, breaks), graphics::hist(x, breaks, plot = FALSE)$density)
})
