# vmodes against the report's definition restated here in plain loops from
# the package's own kernel_density_at (the library's densities, bit for bit),
# its NA and bandwidth rules, and its print and plot methods.

# The report of x as given with bandwidth h: densities at the first index of
# each distinct finite value, peaks, prominences, modes, basins and masses.
plain_modes <- function(x, h, min_prominence) {
    density <- kernel_density_at(x, h)
    finite <- which(is.finite(x))
    by_value <- finite[order(x[finite], finite)]
    v <- x[by_value]
    first <- by_value[c(TRUE, v[-1L] != v[-length(v)])]  # -0 == 0: one value
    f <- density[first]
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
                if (first[[j]] < first[[at]]) at <- j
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
        low <- x[[first[[begin]]]]
        high <- x[[first[[end - 1L]]]]
        inside <- sum(x[finite] >= low & x[finite] <= high)
        at <- peaks[[m]][["at"]]
        rows[[m]] <- data.frame(location = x[[first[[at]]]], density = f[[at]],
                                prominence = peaks[[m]][["prominence"]], basin_low = low,
                                basin_high = high, mass = inside / length(finite))
        begin <- end
    }
    do.call(rbind, rows)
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
            expect_same_report(vmodes(x, bw = h, min_prominence = min_prominence),
                               plain_modes(x, h, min_prominence))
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
    file <- tempfile(fileext = ".pdf")
    grDevices::pdf(file)
    on.exit(unlink(file))
    expect_identical(plot(report), report)
    grDevices::dev.off()
    expect_error(plot(vmodes(c(1, NA))), "nothing to plot")
})
