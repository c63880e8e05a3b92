# Input conventions shared by every function of the package: numeric vectors
# only (integers are converted), NA kept unless na.rm = TRUE (the library then
# sees it as a NaN), and no more values than the library's 32-bit count holds.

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

# The sample as the library reads it: a plain double vector, a fresh copy
# whenever a conversion, NA removal or sorting changes anything, so that the
# caller's vector is never touched.
as_sample <- function(x, na.rm, call = sys.call(-1L)) {
    if (!is.numeric(x)) {
        input_error(sprintf("'x' must be a numeric vector, not %s", describe(x)), call)
    }
    check_count(length(x), "x", call)
    check_flag(na.rm, "na.rm", call)
    x <- as.double(x)
    if (na.rm) x[!is.na(x)] else x
}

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
