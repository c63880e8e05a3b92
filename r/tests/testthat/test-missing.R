# NA or NaN in x gives NA results unless na.rm = TRUE removes them first.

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
    expect_identical(mode_summary(x, na.rm = TRUE), mode_summary(present))
})

test_that("a missing value gives missing results, as median() does", {
    x <- c(5, 1, 2, 2, NA, 9)
    for (y in list(x, replace(x, 5L, NaN))) {
        expect_identical(estimate(kernel_mode(y)), list(mode = NA_real_, bandwidth = NA_real_))
        expect_identical(estimate(kernel_mode(y, bw = 1)), list(mode = NA_real_, bandwidth = 1))
        expect_identical(estimate(window_mode(y, width = 1)), list(mode = NA_real_, bandwidth = 0.5))
        expect_identical(weighted_window_mode(y)$mode, NA_real_)
        expect_identical(vquantile(y, c(0.25, 0.5)), c(`25%` = NA_real_, `50%` = NA_real_))
        expect_identical(kernel_bw(y), NA_real_)
        expect_identical(kernel_density_at(y), rep(NA_real_, 6L))
        expect_identical(kernel_density_at(y, bw = 1), rep(NA_real_, 6L))
        expect_identical(leans_right(y), NA)
    }
    # The arguments are still checked.
    expect_error(kernel_density_at(x, bw = -1), "'bw' must be a positive finite number")
    s <- mode_summary(x)
    expect_identical(s$kernel$mode, NA_real_)
    expect_output(print(s), "leans right +unknown")
    expect_error(plot(s), "summarise it with na.rm = TRUE")
})
