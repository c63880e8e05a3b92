test_that("a mode estimate prints its method, mode and bandwidth or half-width", {
    expect_output(r <- print(kernel_mode(c(1, 2, 2.5, 7), bw = 1)),
                  "^kernel mode 2  \\(bandwidth 1, 4 values\\)$")
    expect_s3_class(r, "valdor_mode")
    expect_output(print(window_mode(c(1, 2, 2.1, 3, 7), width = 1)),
                  "^window mode 2.05  \\(half-width 0.5, 5 values\\)$")
    expect_output(print(weighted_window_mode(5, width = 1)),
                  "^weighted window mode NaN  \\(half-width 0.5, 1 value\\)$")
})

test_that("the summary holds the individual estimates and prints them on one screen", {
    x <- faithful$eruptions
    s <- mode_summary(x)
    expect_identical(s$kernel, kernel_mode(x))
    expect_identical(s$window, window_mode(x))
    expect_identical(s$weighted, weighted_window_mode(x))
    expect_identical(s$bandwidth, kernel_bw(x))
    expect_identical(s$quantiles, vquantile(x, c(0, 0.025, 0.25, 0.5, 0.75, 0.975, 1)))
    expect_identical(s$x, sort(x))
    out <- capture.output(print(s))
    expect_lte(length(out), 24L)
    expect_match(out, "^count +272$", all = FALSE)
    expect_match(out, "^min / max +1.6 / 5.1$", all = FALSE)
    expect_match(out, "^kernel mode +4.417 +\\(bandwidth 0.18970698", all = FALSE)
    expect_match(out, "^leans right +no$", all = FALSE)
    # Two modes: the kernel finds one, the windows the other.
    expect_match(out[length(out)], "^note +the estimates differ by more than the bandwidth: likely more than one mode \\(see the plot")
    expect_false(any(grepl("^note", capture.output(print(mode_summary(c(1, 2, 2, 2.2, 3)))))))
})

test_that("the summary plot draws, and refuses a sample with nothing to draw", {
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    s <- mode_summary(faithful$eruptions)
    expect_identical(withVisible(plot(s)), list(value = s, visible = FALSE))
    expect_silent(plot(mode_summary(c(1, 5, 9))))
    expect_error(plot(mode_summary(c(NA, NaN))), "no finite values")
})
