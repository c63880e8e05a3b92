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

test_that("the parts are the library's: its candidates, their densities, its choice", {
    set.seed(12)
    x <- sort(rnorm(10000))
    h <- kernel_bw(x)
    indices <- valdor:::candidates_of(x, h)
    expect_true(length(indices) >= 1L && length(indices) < length(x) / 20)  # not every value
    expect_false(is.unsorted(indices, strictly = TRUE))
    dens <- valdor:::candidate_densities(x, h, indices)
    expect_identical(dens, kernel_density_at(x, h)[indices + 1L])
})

test_that("missing values and bad worker counts are handled as without workers", {
    expect_identical(estimate(kernel_mode(c(1, NA, 3), workers = 2)), list(mode = NA_real_, bandwidth = NA_real_))
    expect_identical(kernel_mode(c(1, NA, 2, 2, 3), bw = 1, na.rm = TRUE, workers = 3)$mode,
                     kernel_mode(c(1, 2, 2, 3), bw = 1)$mode)
    for (bad in list(0, -1, 1.5, NA, "2", c(2, 3), Inf)) {
        expect_error(kernel_mode(1:10, workers = bad), "'workers' must be a whole number", class = "valdor_input_error")
    }
})
