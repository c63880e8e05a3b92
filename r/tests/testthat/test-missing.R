# NA is kept unless na.rm = TRUE, and the library then sees a NaN: the
# outcomes are the library's rules for NaN, not R's for NA.

test_that("na.rm = TRUE gives the results of the sample without its missing values", {
    x <- c(2.2, NA, 1.5, 9, 2.1, NaN, 2.3, 4, 2.2)
    present <- x[!is.na(x)]
    expect_identical(vquantile(x, na.rm = TRUE), vquantile(present))
    expect_identical(kernel_bw(x, na.rm = TRUE), kernel_bw(present))
    expect_identical(kernel_density_at(x, na.rm = TRUE), kernel_density_at(present))
    expect_identical(kernel_mode(x, na.rm = TRUE), kernel_mode(present))
    expect_identical(window_mode(x, na.rm = TRUE), window_mode(present))
    expect_identical(weighted_window_mode(x, na.rm = TRUE), weighted_window_mode(present))
    expect_identical(leans_right(x, na.rm = TRUE), leans_right(present))
    expect_identical(mode_summary(x, na.rm = TRUE), mode_summary(present, data.name = "x"))
})

test_that("a missing value is passed through as NaN", {
    # A NaN density never wins: the first value the library receives stays,
    # and for the automatic bandwidth that is the smallest, NA sorted last.
    expect_identical(kernel_mode(c(5, 1, 2, 2, NA), bw = 1)$mode, 5)
    expect_identical(kernel_mode(c(5, 1, 2, 2, NA), bw = 1, na.rm = TRUE)$mode, 2)
    expect_identical(kernel_mode(c(3, NA, 1, 2, 2))$mode, 1)
    # A NaN belongs to no window but makes every deviation sum NaN, so no
    # tie replaces the first estimate.
    expect_identical(window_mode(c(NA, 1, 5, 9), width = 1)$mode, 1)
    expect_identical(window_mode(c(NA, 1, 5, 9), width = 1, na.rm = TRUE)$mode, 5)
    expect_identical(weighted_window_mode(c(NA, 1, 2, 3), width = 2)$mode, 2)
    expect_true(all(is.na(kernel_density_at(c(1, NA, 3), bw = 1))))
    expect_false(leans_right(c(1, NA, 2, 10)))
    expect_true(leans_right(c(1, NA, 2, 10), na.rm = TRUE))
    # Sorted last, NA is reached only by the positions that touch it.
    q <- vquantile(c(3, NA, 1), c(0, 0.5, 1), names = FALSE)
    expect_identical(q[1:2], c(1, 3))
    expect_true(is.na(q[3]))
    # A NaN standard deviation gives way to the quartile term: the same as
    # for an infinite last value, whose deviation is NaN as well.
    expect_identical(kernel_bw(c(NA, 1:7)), kernel_bw(c(1:7, Inf)))
    expect_true(is.finite(kernel_bw(c(NA, 1:7))))
})
