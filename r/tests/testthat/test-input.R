# The R conventions around the library: what is accepted, converted, sorted
# and refused, and that the caller's vector is left as it was.

every_function <- list(
    vquantile = function(x, ...) vquantile(x, 0.5, ...),
    kernel_bw = kernel_bw,
    kernel_density_at = function(x, ...) kernel_density_at(x, bw = 1, ...),
    kernel_mode = kernel_mode,
    window_mode = window_mode,
    weighted_window_mode = weighted_window_mode,
    leans_right = leans_right,
    mode_summary = function(x, ...) mode_summary(x, data.name = "x", ...))

test_that("a sample that is not numeric stops with a clear message", {
    not_numeric <- list("1", factor(c(1, 2)), TRUE, list(1, 2), data.frame(x = 1), 1i, NULL,
                        Sys.Date())
    for (name in names(every_function)) {
        for (x in not_numeric) {
            expect_error(every_function[[name]](x), "'x' must be a numeric vector",
                         class = "valdor_input_error", info = name)
        }
    }
})

test_that("the error names the function that was called", {
    e <- tryCatch(window_mode("a"), error = identity)
    expect_identical(conditionCall(e)[[1L]], quote(window_mode))
})

test_that("scalar and flag arguments are checked", {
    # A string for the kernel's bandwidth is a rule's name or an error saying which there are.
    expect_error(kernel_mode(1:3, bw = "1"), "'bw' must be a positive finite number, 0 (the automatic choice), or a rule",
                 fixed = TRUE, class = "valdor_input_error")
    for (bad in list("1", c(1, 2), numeric(), NULL, TRUE)) {
        if (!is.character(bad)) {
            expect_error(kernel_mode(1:3, bw = bad), "'bw' must be a single number", class = "valdor_input_error")
        }
        expect_error(window_mode(1:3, width = bad), "'width' must be a single number")
        expect_error(weighted_window_mode(1:3, width = bad), "'width' must be a single number")
        expect_error(kernel_density_at(1:3, bw = bad), "'bw' must be a single number")
    }
    for (bad in list(NA, "yes", c(TRUE, FALSE), 1)) {
        for (name in names(every_function)) {
            expect_error(every_function[[name]](1:3, na.rm = bad), "'na.rm' must be TRUE or FALSE",
                         info = name)
        }
        expect_error(kernel_mode(1:3, sorted = bad), "'sorted' must be TRUE or FALSE")
        expect_error(vquantile(1:3, sorted = bad), "'sorted' must be TRUE or FALSE")
        expect_error(vquantile(1:3, names = bad), "'names' must be TRUE or FALSE")
    }
    expect_error(vquantile(1:3, probs = "0.5"), "'probs' must be a numeric vector")
})

test_that("a sample longer than a 32-bit count is refused before any call", {
    expect_error(valdor:::check_count(2^31), "2147483648 values, more than the 2147483647",
                 class = "valdor_input_error")
    expect_silent(valdor:::check_count(.Machine$integer.max))
})

test_that("integers are converted and give the results of the same doubles", {
    x <- c(4L, 1L, 2L, 2L, 3L, 9L)
    for (name in names(every_function)) {
        expect_identical(every_function[[name]](x), every_function[[name]](as.double(x)), info = name)
    }
})

test_that("the automatic widths get a sorted copy and the caller's vector is untouched", {
    x <- faithful$eruptions
    before <- unserialize(serialize(x, NULL))
    s <- sort(x)
    expect_identical(kernel_mode(x), kernel_mode(s, sorted = TRUE))
    expect_identical(window_mode(x), window_mode(s, sorted = TRUE))
    expect_identical(weighted_window_mode(x), weighted_window_mode(s, sorted = TRUE))
    expect_identical(kernel_bw(x), kernel_bw(s, sorted = TRUE))
    expect_identical(vquantile(x), vquantile(s, sorted = TRUE))
    mode_summary(x)
    expect_identical(x, before)
})

test_that("sorted = TRUE and given widths pass the sample in the caller's order", {
    # The interpolation at position 1.5 of 5, 1, 3, 2 is between 1 and 3.
    expect_identical(vquantile(c(5, 1, 3, 2), 0.5, sorted = TRUE, names = FALSE), 2)
    expect_identical(vquantile(c(5, 1, 3, 2), 0.5, names = FALSE), 2.5)
    # Two equal densities: the first value in the caller's order wins.
    expect_identical(kernel_mode(c(1, 0), bw = 0.37)$mode, 1)
    # Centres are visited in the caller's order: at 4 and 5 the window holds
    # a value each, then the pairs 5, 3, 0, 7 tie and 3 is nearest the rest.
    x <- c(4, 5, 8, 0, 7, 3, 0, 2, 1, 5, 7, 3)
    expect_identical(window_mode(x, width = 1)$mode, 3)
})
