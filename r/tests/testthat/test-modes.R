# vmodes against the report's definition restated here in plain loops from
# the package's own kernel_density_at (the library's densities, bit for bit),
# its NA and bandwidth rules, and its print and plot methods.

# The report's rules in plain loops on ascending points v and their
# densities f: peaks, prominences, modes (a top plateau located at its
# smallest rank), basins; mass(low, high) the mass of the basin from the
# point low to the point high.
plain_rules <- function(v, ranks, f, min_prominence, mass) {
    k <- length(f)
    highest <- max(f)
    peaks <- list()
    for (i in seq_len(k)) {
        if (!((i == 1L || f[[i]] > f[[i - 1L]]) && (i == k || f[[i]] >= f[[i + 1L]]))) next
        bases <- c(0, 0)
        for (side in 1:2) {
            step <- if (side == 1L) -1L else 1L
            j <- i + step
            lowest <- f[[i]]
            while (j >= 1L && j <= k) {
                if (f[[j]] > f[[i]]) {
                    bases[[side]] <- lowest
                    break
                }
                lowest <- min(lowest, f[[j]])
                j <- j + step
            }
        }
        prominence <- f[[i]] - max(bases)
        if (f[[i]] == highest || prominence >= min_prominence * highest) {
            at <- i
            j <- i
            while (f[[i]] == highest && j <= k && f[[j]] == highest) {
                if (ranks[[j]] < ranks[[at]]) at <- j
                j <- j + 1L
            }
            peaks[[length(peaks) + 1L]] <- c(peak = i, at = at, prominence = prominence)
        }
    }
    rows <- list()
    begin <- 1L
    for (m in seq_along(peaks)) {
        end <- k + 1L
        if (m < length(peaks)) {
            between <- (peaks[[m]][["peak"]] + 1L):(peaks[[m + 1L]][["peak"]] - 1L)
            end <- between[[which.min(f[between])]]  # the leftmost of equals
        }
        low <- v[[begin]]
        high <- v[[end - 1L]]
        at <- peaks[[m]][["at"]]
        rows[[m]] <- data.frame(location = v[[at]], density = f[[at]], prominence = peaks[[m]][["prominence"]],
                                basin_low = low, basin_high = high, mass = mass(low, high))
        begin <- end
    }
    do.call(rbind, rows)
}

# The report of x as given with bandwidth h: densities at the first index of
# each distinct finite value, then the rules.
plain_modes <- function(x, h, min_prominence) {
    density <- kernel_density_at(x, h)
    finite <- which(is.finite(x))
    by_value <- finite[order(x[finite], finite)]
    v <- x[by_value]
    first <- by_value[c(TRUE, v[-1L] != v[-length(v)])]  # -0 == 0: one value
    plain_rules(x[first], first, density[first], min_prominence,
                function(low, high) sum(x[finite] >= low & x[finite] <= high) / length(finite))
}

# The weighted, bounded report: the points are the distinct finite values of
# positive weight and the finite bounds no value equals (ranked after every
# value), each density plain_density's, a basin's mass its weight's share.
plain_weighted_modes <- function(x, w, lower, upper, h, min_prominence) {
    part <- which(is.finite(x) & w > 0)
    by_value <- part[order(x[part], part)]
    v <- x[by_value]
    first <- by_value[c(TRUE, v[-1L] != v[-length(v)])]
    points <- x[first]
    ranks <- first
    if (is.finite(lower) && points[[1L]] != lower) {
        points <- c(lower, points)
        ranks <- c(length(x) + 1L, ranks)
    }
    if (is.finite(upper) && points[[length(points)]] != upper) {
        points <- c(points, upper)
        ranks <- c(ranks, length(x) + 2L)
    }
    f <- vapply(points, function(p) plain_density(x, w, lower, upper, p, h), 0)
    total <- 0
    for (j in part) total <- total + w[[j]]
    plain_rules(points, ranks, f, min_prominence, function(low, high) {
        held <- 0
        for (j in part) if (x[[j]] >= low && x[[j]] <= high) held <- held + w[[j]]
        held / total
    })
}

# Same doubles in every column, down to the sign of zero.
expect_same_report <- function(actual, expected) {
    for (column in names(expected)) expect_bits(actual[[column]], expected[[column]])
}

# Samples that give plateaus, repeated values, -0.0 beside 0.0, far outliers,
# and mixtures of one to five components.
report_samples <- function() {
    set.seed(20261231)
    mixture <- function(n, components) {
        centres <- sort(stats::runif(components, 0, 40))
        stats::rnorm(n, centres[sample.int(components, n, replace = TRUE)], stats::runif(1, 0.5, 2))
    }
    c(lapply(1:5, function(k) mixture(300L * k, k)),
      lapply(1:5, function(k) round(mixture(200L, k), 1)),
      list(c(-0, 0, 0, 1, 1, 2, 2, 3, 3, -0),
           c(1, 1, 2, 2, 1, 3, 3),
           c(5, 1, 1e9, 2, 2, 1, -1e9),
           c(rep(1:4, each = 3), 10, Inf, -Inf, 20),
           c(0, 1, 3, 4)))
}

test_that("vmodes gives the plain definition's report, bit for bit", {
    for (x in report_samples()) {
        h <- if (all(is.finite(x))) kernel_bw(x, rule = "nrd0") else 1
        for (min_prominence in c(0, 0.01, 0.1, 0.5)) {
            if (all(is.finite(x))) {
                got <- vmodes(x, bw = h, min_prominence = min_prominence)
            } else {
                expect_warning(got <- vmodes(x, bw = h, min_prominence = min_prominence), "holds 2 infinite values",
                               class = "valdor_degenerate_warning")
            }
            expect_same_report(got, plain_modes(x, h, min_prominence))
        }
    }
})

test_that("the automatic bandwidth is the sorted copy's, and kernel_mode is one of the modes", {
    for (x in report_samples()[1:10]) {
        report <- vmodes(x)
        h <- kernel_bw(x)
        expect_bits(attr(report, "bandwidth"), h)
        expect_same_report(report, plain_modes(sort(x), h, 0.1))
        expect_true(kernel_mode(x)$mode %in% report$location)
        expect_true(kernel_mode(x, bw = 1.5)$mode %in% vmodes(x, bw = 1.5)$location)
    }
})

test_that("a named rule is its bandwidth given", {
    x <- rev(datasets::faithful$waiting)
    for (rule in c("scott", "silverman", "nrd0", "nrd")) {
        h <- kernel_bw(x, rule = rule)
        report <- vmodes(x, bw = rule)
        expect_bits(attr(report, "bandwidth"), h)
        expect_same_report(report, plain_modes(x, h, 0.1))
    }
    expect_identical(vmodes(x, bw = "valdor"), vmodes(x))
})

test_that("NA in gives one row of NA; a bandwidth the data make 0 warns and gives the same", {
    x <- c(1, 2, 2, 3, NA, 9)
    na_row <- vmodes(x)
    expect_identical(nrow(na_row), 1L)
    expect_true(all(is.na(unlist(na_row))))
    expect_identical(attr(na_row, "bandwidth"), NA_real_)
    expect_identical(attr(vmodes(x, bw = 1), "bandwidth"), 1)
    expect_same_report(vmodes(x, bw = 1, na.rm = TRUE), plain_modes(c(1, 2, 2, 3, 9), 1, 0.1))
    cases <- list(list(x = c(0, 1, 1, 1, 1, 1, 1, 100), bw = NULL, words = "quartiles are equal.*no mode"),
                  list(x = c(2, 2, 2), bw = "scott", words = "rule \"scott\" is 0.*no mode"))
    for (case in cases) {
        expect_warning(report <- vmodes(case$x, bw = case$bw), case$words,
                       class = "valdor_degenerate_warning")
        expect_identical(attr(report, "bandwidth"), 0)
        expect_true(all(is.na(unlist(report))))
    }
})

test_that("arguments nobody means are refused", {
    x <- c(1, 2, 2.5, 7)
    cases <- list(list(bw = -1, words = "bw"), list(bw = Inf, words = "bw"),
                  list(bw = "bw.nrd0", words = "rule"),
                  list(min_prominence = -0.1, words = "min_prominence"),
                  list(min_prominence = NA, words = "min_prominence"),
                  list(min_prominence = "0.1", words = "min_prominence"),
                  list(min_prominence = c(0.1, 0.2), words = "min_prominence"))
    for (case in cases) {
        arguments <- c(list(x), case[names(case) != "words"])
        expect_error(do.call(vmodes, arguments), case$words)
    }
    expect_error(vmodes(character()), "numeric")
})

test_that("the bundled samples show their known modes", {
    samples <- list(eruptions = list(datasets::faithful$eruptions, 2L),
                    waiting = list(datasets::faithful$waiting, 2L),
                    depth = list(datasets::quakes$depth, 2L),
                    rivers = list(datasets::rivers, 1L))
    if (requireNamespace("MASS", quietly = TRUE)) samples$galaxies <- list(MASS::galaxies, 3L)
    for (name in names(samples)) {
        report <- vmodes(samples[[name]][[1L]])
        expect_identical(nrow(report), samples[[name]][[2L]], label = name)
        expect_equal(sum(report$mass), 1)
    }
})

test_that("print lists the modes and plot draws them", {
    report <- vmodes(datasets::faithful$eruptions)
    out <- capture.output(print(report))
    expect_match(out[[1L]], "Modes of the kernel density \\(bandwidth .*272 values\\): 2")
    expect_match(out[[2L]], "location +density +prominence +basin_low +basin_high +mass")
    x <- datasets::faithful$eruptions
    for (case in list(list(weights = rep(2, 272), bounds = NULL,
                           words = "of the weighted kernel density \\(bandwidth"),
                      list(weights = NULL, bounds = c(1, NA), words = "of the bounded kernel .*values, bounds 1 to Inf\\)"),
                      list(weights = rep(2, 272), bounds = c(NA, 6),
                           words = "of the weighted, bounded kernel .*272 values, bounds -Inf to 6\\): 2$"))) {
        out <- capture.output(print(vmodes(x, weights = case$weights, bounds = case$bounds)))
        expect_match(out[[1L]], case$words)
    }
    file <- tempfile(fileext = ".pdf")
    grDevices::pdf(file)
    on.exit(unlink(file))
    expect_identical(plot(report), report)
    # Ties count in the drawn density as in the report's: its peaks reach the modes' densities.
    tied <- vmodes(round(datasets::faithful$eruptions, 1))
    plot(tied)
    expect_gte(graphics::par("usr")[[4L]], max(tied$density))
    grDevices::dev.off()
    expect_error(plot(vmodes(c(1, NA))), "nothing to plot")
})

test_that("weighted and bounded reports are the plain definition's, bit for bit", {
    set.seed(23)
    weight_kinds <- list(function(n) runif(n), function(n) sample(0:3, n, TRUE),
                         function(n) rep(1e300, n), function(n) rep(1e-300, n),
                         function(n) sample(c(0, 1e-10, 1, 1e10), n, TRUE))
    for (trial in 1:60) {
        n <- sample(2:40, 1L)
        x <- round(c(rnorm(n %/% 2, sd = 1), rnorm(n - n %/% 2, 5, 1)), sample(1:3, 1L))
        w <- weight_kinds[[1L + trial %% length(weight_kinds)]](n)
        if (!any(w > 0)) w[1L] <- 1
        kind <- trial %% 5L
        lower <- if (kind %in% c(1L, 3L)) min(x) - sample(c(0, 0.5), 1L) else -Inf
        upper <- if (kind %in% c(2L, 3L)) max(x) + sample(c(0, 0.5), 1L) else Inf
        if (kind == 4L) {  # -0 at a bound of 0
            x <- abs(x)
            x[[sample.int(n, 1L)]] <- -0
            lower <- 0
        }
        h <- sample(c(0.2, 1, 3), 1L)
        bounds <- c(if (is.finite(lower)) lower else NA, if (is.finite(upper)) upper else NA)
        for (min_prominence in c(0, 0.1)) {
            report <- vmodes(x, bw = h, weights = w, bounds = bounds, min_prominence = min_prominence)
            expect_same_report(report, plain_weighted_modes(x, w, lower, upper, h, min_prominence))
            expect_true(kernel_mode(x, h, weights = w, bounds = bounds)$mode %in% report$location)
            expect_true(all(report$basin_low >= lower & report$basin_high <= upper))
        }
    }
})

test_that("unit weights without bounds give the unweighted report", {
    for (x in report_samples()[c(1:10, 15L)]) {
        expect_same_report(vmodes(x, weights = rep(1, length(x))), vmodes(x))
        expect_same_report(vmodes(x, bw = 0.7, bounds = c(NA, NA)), vmodes(x, bw = 0.7))
        expect_bits(attr(vmodes(x, weights = rep(1, length(x))), "bandwidth"), attr(vmodes(x), "bandwidth"))
    }
})

test_that("the automatic bandwidth of a weighted, bounded report is kernel_mode's", {
    set.seed(24)
    x <- rgamma(3000, 1, 0.5)
    w <- runif(3000, 0, 2)
    report <- vmodes(x, weights = w, bounds = c(0, NA), min_prominence = 0)
    chosen <- kernel_mode(x, weights = w, bounds = c(0, NA))
    expect_bits(attr(report, "bandwidth"), chosen$bandwidth)
    expect_true(chosen$mode %in% report$location)
    expect_bits(report$location[[1L]], 0)  # piled against the bound
    expect_bits(report$basin_low[[1L]], 0)
    pdf(NULL)
    on.exit(grDevices::dev.off())
    expect_silent(plot(report))
})

test_that("weights and bounds that make no sense are errors; meaningless densities warn", {
    x <- c(1, 2, 2.5, 7)
    expect_error(vmodes(x, 1, weights = c(1, -1, 1, 1)), "finite and >= 0", class = "valdor_input_error")
    expect_error(vmodes(x, 1, weights = c(1, NA, 1, 1)), "finite and >= 0", class = "valdor_input_error")
    expect_error(vmodes(x, 1, weights = c(1, 1)), "2 elements for 4 values", class = "valdor_input_error")
    expect_error(vmodes(x, 1, bounds = c(2, NA)), "outside the bounds", class = "valdor_input_error")
    expect_error(vmodes(x, 1, bounds = c(3, 1)), "lower <= upper", class = "valdor_input_error")
    expect_error(vmodes(x, "scott", weights = c(1, 1, 1, 2)), "takes no weights", class = "valdor_input_error")
    expect_warning(r <- vmodes(c(1, 2, 3), 1, weights = c(1e308, 1e308, 1)), "total exceeds.*rescale the weights",
                   class = "valdor_degenerate_warning")
    expect_true(is.na(r$location))
    expect_warning(r <- vmodes(c(1, 2, 3), weights = c(1e308, 1e308, 1)), "total exceeds",
                   class = "valdor_degenerate_warning")
    expect_warning(r <- vmodes(c(1, 2, 3), 0.25, weights = c(5e-324, 5e-324, 0)), "underflows",
                   class = "valdor_degenerate_warning")
    expect_true(is.na(r$location))
    # 1 / (h * n) overflows: the reflected terms make every density NaN.
    for (case in list(list(bw = 1e-310, weights = NULL,
                           words = "1 / \\(bandwidth \\* n\\) exceeds .*give a larger bandwidth\\)"),
                      list(bw = 1e-320, weights = c(2, 2, 2),
                           words = "1 / \\(bandwidth \\* total weight\\) exceeds .*or larger weights\\)"))) {
        expect_warning(r <- vmodes(c(1, 2, 3), case$bw, weights = case$weights, bounds = c(0, NA)), case$words,
                       class = "valdor_degenerate_warning")
        expect_true(is.na(r$location))
    }
    expect_warning(r <- vmodes(c(1, 2, 3), 1e-300, weights = c(1e-10, 1e-10, 1e-10)), "densities overflowed",
                   class = "valdor_overflow_warning")
    expect_true(all(is.infinite(r$density)))
    # NA of positive weight in, NA out; of weight zero it takes no part.
    expect_true(is.na(vmodes(c(1, NA, 2, 3), 1, weights = c(1, 1, 1, 1))$location))
    expect_same_report(vmodes(c(1, NA, 2, 3), 1, weights = c(1, 0, 1, 2)),
                       vmodes(c(1, 2, 3), 1, weights = c(1, 1, 2)))
    expect_same_report(vmodes(c(1, NA, 2, 3), 1, weights = c(1, 1, 1, 2), na.rm = TRUE),
                       vmodes(c(1, 2, 3), 1, weights = c(1, 1, 2)))
})

test_that("a report of 20,000 values or more, made in a child process, is the direct call's", {
    skip_on_os("windows")
    set.seed(7)
    x <- c(stats::rnorm(12000), stats::rnorm(8000, 5))
    w <- stats::runif(20000, 0.5, 1.5)
    in_child <- list(vmodes(x), vmodes(x, 0.3, weights = w, bounds = c(-10, NA)))
    ns <- asNamespace("valdor")
    unlockBinding("in_child_from", ns)
    saved <- get("in_child_from", ns)
    assign("in_child_from", .Machine$integer.max, ns)  # every call direct
    on.exit({ assign("in_child_from", saved, ns); lockBinding("in_child_from", ns) })
    direct <- list(vmodes(x), vmodes(x, 0.3, weights = w, bounds = c(-10, NA)))
    for (i in 1:2) expect_same_report(in_child[[i]], direct[[i]])
})
