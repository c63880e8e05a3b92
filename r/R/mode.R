# The three host entries take the sample, its count, the bandwidth (in-out)
# and the mode (out) by address, as .C() passes them. The mode starts as NaN,
# which stays when the library writes none (no window has a member).
estimate_mode <- function(routine, method, x, bandwidth, sorted, na.rm, call) {
    x <- as_sample(x, na.rm, call)
    bandwidth <- as_number(bandwidth, if (method == "kernel") "bw" else "width", call)
    check_flag(sorted, "sorted", call)
    if (isTRUE(bandwidth == 0)) {
        x <- ascending(x, sorted, call)
    }
    r <- .C(routine, x, length(x), bandwidth = bandwidth, mode = NaN, NAOK = TRUE)
    structure(list(mode = r$mode, bandwidth = r$bandwidth, method = method, n = length(x)),
              class = "valdor_mode")
}

kernel_mode <- function(x, bw = 0, sorted = FALSE, na.rm = FALSE) {
    estimate_mode(C_kernestim, "kernel", x, bw, sorted, na.rm, sys.call())
}

window_mode <- function(x, width = 0, sorted = FALSE, na.rm = FALSE) {
    estimate_mode(C_histestim, "window", x, width, sorted, na.rm, sys.call())
}

weighted_window_mode <- function(x, width = 0, sorted = FALSE, na.rm = FALSE) {
    estimate_mode(C_distestim, "weighted window", x, width, sorted, na.rm, sys.call())
}

print.valdor_mode <- function(x, digits = getOption("digits"), ...) {
    cat(x$method, " mode ", format(x$mode, digits = digits), "  (",
        if (x$method == "kernel") "bandwidth " else "half-width ",
        format(x$bandwidth, digits = digits), ", ", x$n,
        if (x$n == 1L) " value)" else " values)", "\n", sep = "")
    invisible(x)
}
