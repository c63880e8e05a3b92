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
    # Two modes, near 1.9 and 4.4 minutes: the report's, as vmodes() gives them.
    expect_identical(s$modes, vmodes(sort(x))$location)
    expect_match(out[length(out)], "^modes +1.933, 4.417   \\(every mode of the kernel density; their basins: vmodes\\(\\)\\)$")
    expect_false(any(grepl("^modes", capture.output(print(mode_summary(datasets::rivers))))))
    expect_false(any(grepl("^modes", capture.output(print(suppressWarnings(mode_summary(c(1, 2, 2, 2.2, 3))))))))
    expect_identical(suppressWarnings(mode_summary(c(1, 2, 3, 3, 3, 3, 3, 3, 3, 4, 5)))$modes, numeric())
})

test_that("the summary plot draws, and refuses a sample with nothing to draw", {
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    s <- mode_summary(faithful$eruptions)
    expect_identical(withVisible(plot(s)), list(value = s, visible = FALSE))
    # The summaries of too few values warn; their plots draw silently.
    few <- suppressWarnings(mode_summary(c(1, 5, 9)))
    equal <- suppressWarnings(mode_summary(c(5, 5, 5, 5)))
    expect_silent(plot(few))
    expect_silent(plot(equal))   # bandwidth 0: a bare histogram
    expect_silent(plot(s, rug = FALSE, main = "chosen"))
    expect_error(plot(mode_summary(c(NA, NaN))), "no finite values")
    # The caller's margins come back.
    mai <- graphics::par("mai")
    plot(s)
    expect_identical(graphics::par("mai"), mai)
})

test_that("the summary keeps the sample's name for the plot's labels", {
    expect_identical(mode_summary(faithful$eruptions)$data.name, "faithful$eruptions")
    expect_identical(suppressWarnings(mode_summary(1:3, data.name = "three"))$data.name, "three")
})

test_that("the plot's curve is the kernel density on a grid spanning the data", {
    # Two clusters with an empty stretch between them, which the curve must show
    # as empty: a curve through the sample values alone would cross it straight.
    v <- c(seq(0, 1, by = 0.05), seq(10, 11, by = 0.05))
    h <- 0.2
    curve <- density_curve(v, h)
    expect_identical(length(curve$x), 512L)
    expect_equal(range(curve$x), c(-3 * h, 11 + 3 * h))
    expect_equal(sum(curve$y) * diff(curve$x[1:2]), 1, tolerance = 1e-3)
    gap <- curve$x > 1 + 4 * h & curve$x < 10 - 4 * h
    expect_true(any(gap) && max(curve$y[gap]) < 1e-3 * max(curve$y))
    # At a sample value it agrees with the library's density there.
    at <- which.min(abs(curve$x - 0.5))
    grid_value <- curve$x[[at]]
    with_point <- c(v, grid_value)
    density <- kernel_density_at(with_point, h)[[length(with_point)]]
    own_term <- stats::dnorm(0) / h
    expect_equal(curve$y[[at]], (density * length(with_point) - own_term) / length(v), tolerance = 1e-9)
    expect_length(density_curve(v, 0)$y, 0L)
    expect_length(density_curve(v, NaN)$y, 0L)
})
