# The C library built by CMake, for comparisons to the last bit. The path
# comes from VALDOR_LIBRARY (scripts/check.d/60-r.sh sets it); without it
# those comparisons are skipped.
c_library <- local({
    dll <- NULL
    function() {
        path <- Sys.getenv("VALDOR_LIBRARY")
        if (!nzchar(path)) skip("VALDOR_LIBRARY does not name the built C library")
        if (is.null(dll)) dll <<- dyn.load(path)
        dll
    }
})

# One call of a host estimator of the C library on x exactly as given.
c_estimate <- function(entry, x, bandwidth) {
    r <- .C(getNativeSymbolInfo(entry, c_library()), as.double(x), length(x),
            bandwidth = as.double(bandwidth), mode = NaN, NAOK = TRUE)
    list(mode = r$mode, bandwidth = r$bandwidth)
}

c_leans_right <- function(x) {
    .C(getNativeSymbolInfo("skewcheck", c_library()), as.double(x), length(x),
       positive = 0L, NAOK = TRUE)$positive == 1L
}

# The entry's automatic estimate as the package gives it: NA where the data
# leave it undefined (an automatic bandwidth of 0 or NaN; the automatic width
# of fewer than 39 values).
as_front_end <- function(entry, written, n) {
    undefined <- if (entry == "kernestim") isTRUE(written$bandwidth == 0) || is.nan(written$bandwidth)
                 else n < 39L
    if (undefined) written$mode <- NA_real_
    written
}

# A result's estimate and its bandwidth or half-width, as the C entries write them.
estimate <- function(result) {
    r <- unclass(result)
    list(mode = r[[1L]], bandwidth = r[[2L]])
}

# Identity of doubles down to the sign of zero, which identical() ignores.
expect_bits <- function(actual, expected) {
    expect_identical(actual, expected)
    expect_identical(sign(1 / actual), sign(1 / expected))
}

# The weighted reflection density at `at`, term by term in the order of
# operations of the companion library: values, then images in the lower
# bound, then in the upper.
factor <- 0.39894228037538715

plain_density <- function(x, w, lower, upper, at, h) {
    terms <- function(positions, total) {
        for (j in seq_along(positions)) {
            if (w[j] > 0) {
                u <- (positions[j] - at) / h
                total <- total + w[j] * (exp((-(u * u)) * 0.5) * factor)
            }
        }
        total
    }
    s <- terms(x, 0)
    if (is.finite(lower)) s <- terms((lower + lower) - x, s)
    if (is.finite(upper)) s <- terms((upper + upper) - x, s)
    weight <- 0
    for (wj in w) weight <- weight + wj
    (1 / (h * weight)) * s
}

