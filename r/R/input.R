# Input conventions shared by every function of the package (the counterpart
# of python/valdor/_input.py, with the same decisions): numeric vectors only
# (integers are converted; logicals, matrices and lists are refused), at least
# one value, no more values than the library's 32-bit count holds, NA or NaN
# removed under na.rm = TRUE and otherwise giving NA results (has_missing()),
# and bandwidths, widths and probabilities as a user means them.

input_error <- function(message, call) {
    stop(errorCondition(message, class = "valdor_input_error", call = call))
}

check_count <- function(n, name = "x", call = sys.call(-1L)) {
    if (n > .Machine$integer.max) {
        input_error(sprintf("'%s' has %.0f values, more than the %d that a 32-bit count holds",
                            name, n, .Machine$integer.max), call)
    }
    invisible(n)
}

check_flag <- function(value, name, call) {
    if (!is.logical(value) || length(value) != 1L || is.na(value)) {
        input_error(sprintf("'%s' must be TRUE or FALSE", name), call)
    }
    value
}

as_number <- function(value, name, call = sys.call(-1L)) {
    if (!is.numeric(value) || length(value) != 1L) {
        input_error(sprintf("'%s' must be a single number", name), call)
    }
    as.double(value)
}

# A bandwidth or width: positive and finite, or 0 for the automatic choice
# where there is one. The library also defines negative, NA and infinite ones
# (the least dense value, no estimate, a flat density); ?valdor says how to
# reach those.
as_width <- function(value, name, automatic = TRUE, call = sys.call(-1L)) {
    if (identical(value, NA)) value <- NA_real_  # a bare NA is missing, not a flag
    value <- as_number(value, name, call)
    if (automatic && isTRUE(value == 0)) return(value)
    if (!isTRUE(value > 0) || !is.finite(value)) {
        input_error(sprintf("'%s' must be a positive finite number%s, not %s", name,
                            if (automatic) ", or 0 for the automatic choice" else "",
                            format(value)), call)
    }
    value
}

as_probabilities <- function(probs, call = sys.call(-1L)) {
    if (!is.numeric(probs) || !is.null(dim(probs)) && length(dim(probs)) > 1L) {
        input_error("'probs' must be a numeric vector", call)
    }
    check_count(length(probs), "probs", call)
    if (anyNA(probs) || any(probs < 0 | probs > 1)) {
        input_error("'probs' must lie in [0, 1] (NA and NaN are not probabilities)", call)
    }
    as.double(probs)
}

# The sample as the library reads it: a plain double vector, a fresh copy
# whenever a conversion, NA removal or sorting changes anything, so that the
# caller's vector is never touched.
as_sample <- function(x, na.rm, call = sys.call(-1L)) {
    # A vector of NA alone is logical in R (c(NA, NA)); it is missing values,
    # as median() takes it, not a logical sample.
    if (is.logical(x) && length(x) > 0L && all(is.na(x)) && is.null(dim(x))) {
        x <- as.double(x)
    }
    if (!is.numeric(x)) {
        input_error(sprintf("'x' must be a numeric vector, not %s", describe(x)), call)
    }
    if (length(dim(x)) > 1L) {
        input_error(sprintf("'x' must be a vector, not a matrix or array of dimensions %s",
                            paste(dim(x), collapse = " x ")), call)
    }
    check_count(length(x), "x", call)
    check_flag(na.rm, "na.rm", call)
    if (length(x) == 0L) {
        input_error("'x' is empty: every estimate needs at least one value", call)
    }
    x <- as.double(x)
    if (!na.rm) return(x)
    x <- x[!is.na(x)]
    if (length(x) == 0L) {
        input_error("'x' has no values left after removing NA (na.rm = TRUE)", call)
    }
    x
}

# After as_sample(): a sample that still holds NA or NaN gives NA results.
has_missing <- function(x) anyNA(x)

# The automatic bandwidth and widths take quantiles, which need ascending
# order; NA and NaN go last, where sort() would otherwise drop them.
ascending <- function(x, sorted, call = sys.call(-1L)) {
    if (check_flag(sorted, "sorted", call)) x else sort(x, na.last = TRUE)
}

describe <- function(x) {
    if (is.factor(x)) return("a factor")
    if (is.data.frame(x)) return("a data frame")
    if (is.object(x)) return(paste("an object of class", sQuote(class(x)[[1L]], FALSE)))
    paste("an object of type", sQuote(typeof(x), FALSE))
}
