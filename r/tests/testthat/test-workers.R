# kernel_mode(workers = N): the candidates' densities shared by N processes
# give the single call's estimate and bandwidth, bit for bit, and its
# warnings and undefined estimates.

test_that("workers give the single call's estimate to the last bit", {
    set.seed(11)
    normal <- rnorm(4000)
    rounded <- round(rnorm(4000), 2)  # ties in runs
    zeros <- rounded
    zeros[seq(1, 4000, 7)] <- -0
    zeros[seq(4, 4000, 7)] <- 0
    cases <- list(
        "normal, automatic" = list(normal, 0),
        "normal, given, as drawn" = list(normal, 0.05),
        "ties" = list(rounded, 0.02),
        "signed zeros, automatic" = list(zeros, 0),
        "signed zeros, given" = list(zeros, 0.3),
        "far apart" = list(sample(c(rnorm(2000), rnorm(1000, 1e9, 1e-3))), 1e-4),
        "evenly spaced" = list(seq_len(3000) * 0.25, 0),
        "infinities" = list(c(normal[1:1000], Inf, -Inf, normal[1001:2000]), 0.1),
        "every value a candidate" = list(c(normal[1:300], 0.5, 0.5, -0, 0), 1e-200),
        "a few values" = list(c(3, 1, 2, 2), 1),
        "equal quartiles" = list(c(1, 2, 3, 3, 3, 3, 3, 3, 3, 4, 5), 0),
        "a named rule" = list(normal, "nrd0"))
    for (name in names(cases)) {
        x <- cases[[name]][[1]]
        bw <- cases[[name]][[2]]
        single <- suppressWarnings(kernel_mode(x, bw))
        for (workers in c(2L, 7L)) {
            parted <- suppressWarnings(kernel_mode(x, bw, workers = workers))
            expect_bits(parted$mode, single$mode)
            expect_bits(parted$bandwidth, single$bandwidth)
            expect_identical(parted$reason, single$reason, info = name)
        }
    }
    expect_warning(kernel_mode(cases[["equal quartiles"]][[1]], workers = 2), class = "valdor_degenerate_warning")
})

test_that("the parts are the library's: its ranked candidates, their densities, its choice", {
    set.seed(12)
    x <- sort(rnorm(10000))
    h <- kernel_bw(x)
    ranked <- valdor:::ranked_list(x, h, 4L)
    k <- length(ranked) %/% 2L
    indices <- as.integer(ranked[seq_len(k)])
    bounds <- ranked[k + seq_len(k)]
    expect_true(k >= 1L && k < length(x) / 20)  # not every value
    expect_false(anyDuplicated(indices) > 0L)
    expect_false(is.unsorted(rev(bounds)))  # decreasing
    every <- kernel_density_at(x, h)[indices + 1L]
    expect_true(all(bounds >= every))
    all_of_them <- valdor:::ranked_densities(x, h, indices, rep(Inf, k), 3L, -Inf)
    expect_identical(all_of_them$densities, every)
    expect_identical(all_of_them$best, max(every))
    # From a known largest density on, only slices whose first bound reaches it are computed.
    known <- valdor:::ranked_densities(x, h, indices, bounds, 1L, max(every))
    expect_identical(known$computed, seq_len(sum(bounds >= max(every))))
    expect_identical(known$densities, every[known$computed])
    expect_identical(valdor:::ranked_densities(x, h, indices, bounds, 2L, Inf)$computed, integer())
})

test_that("skipping slices by their bounds keeps the single call's bits", {
    set.seed(13)
    peaks <- c(rnorm(3000), rnorm(3000, 6))  # two equal components: the largest density in either
    mirrored <- c(-rev(seq_len(2500)) / 100, seq_len(2500) / 100)  # densities equal in pairs
    cases <- list(
        "two peaks, sorted" = list(sort(peaks), 0),
        "two peaks, as drawn" = list(peaks, 0.2),
        "mirrored" = list(mirrored, 0.05),
        "a spike on a flat sample" = list(c(seq(0, 1, length.out = 5000), rep(0.7, 40)), 0),
        "NaN densities" = list(c(rnorm(3000), Inf), 0.3),
        "subnormals, every value a candidate" = list(c(rnorm(1500) * 1e-310, 0, -0, 0), 1e-311))
    for (name in names(cases)) {
        x <- cases[[name]][[1]]
        bw <- cases[[name]][[2]]
        single <- suppressWarnings(kernel_mode(x, bw))
        for (workers in c(2L, 3L, 16L)) {
            parted <- suppressWarnings(kernel_mode(x, bw, workers = workers))
            expect_bits(parted$mode, single$mode)
            expect_bits(parted$bandwidth, single$bandwidth)
        }
    }
})

test_that("random samples give the single call's bits for any number of workers", {
    set.seed(14)
    for (trial in 1:25) {
        n <- sample(c(50L, 400L, 3000L), 1L)
        x <- rnorm(n) * 10^sample(-3:3, 1L)
        if (trial %% 3 == 0) x <- round(x, 1)  # ties
        if (trial %% 4 == 0) x <- sort(x)
        if (trial %% 5 == 0) x <- c(x, rnorm(n %/% 2, 50))  # a second, far component
        bw <- if (trial %% 2 == 0) 0 else stats::sd(x) * runif(1L, 0.01, 0.5)
        single <- suppressWarnings(kernel_mode(x, bw))
        parted <- suppressWarnings(kernel_mode(x, bw, workers = sample(2:9, 1L)))
        expect_bits(parted$mode, single$mode)
        expect_bits(parted$bandwidth, single$bandwidth)
    }
})

test_that("missing values and bad worker counts are handled as without workers", {
    expect_identical(estimate(kernel_mode(c(1, NA, 3), workers = 2)), list(mode = NA_real_, bandwidth = NA_real_))
    expect_identical(kernel_mode(c(1, NA, 2, 2, 3), bw = 1, na.rm = TRUE, workers = 3)$mode,
                     kernel_mode(c(1, 2, 2, 3), bw = 1)$mode)
    for (bad in list(0, -1, 1.5, NA, "2", c(2, 3), Inf)) {
        expect_error(kernel_mode(1:10, workers = bad), "'workers' must be a whole number", class = "valdor_input_error")
    }
})
