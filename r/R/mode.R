# The three host entries take the sample, its count, the bandwidth (in-out)
# and the mode (out) by address, as .C() passes them. The mode starts as NaN,
# which stays when the library writes none. A sample holding NA gives an NA
# mode, and an NA bandwidth where it was to be chosen; a given width still
# gets the half-width the library writes for it (from a call on no values).
# in_child = FALSE makes the call in this process whatever the sample's size
# (for loops of calls, which R interrupts between calls).
estimate_mode <- function(routine, method, x, bandwidth, sorted, na.rm, call, in_child = TRUE) {
    x <- as_sample(x, na.rm, call)
    bandwidth <- as_width(bandwidth, if (method == "kernel") "bw" else "width", call = call)
    check_flag(sorted, "sorted", call)
    automatic <- bandwidth == 0
    missing_values <- has_missing(x)
    given <- if (missing_values) double() else if (automatic) ascending(x, sorted, call) else x
    # Only the two doubles come back from the call (a child process's, for a large sample).
    written <- interruptible(function() {
        r <- .C(routine, given, length(given), bandwidth = bandwidth, mode = NaN, NAOK = TRUE)
        c(r$bandwidth, r$mode)
    }, if (in_child) length(given) else 0L)
    result <- structure(list(mode = written[[2L]], bandwidth = written[[1L]], method = method,
                             n = length(x)),
                        class = "valdor_mode")
    if (missing_values) {
        result$mode <- NA_real_
        if (automatic) result$bandwidth <- NA_real_
    } else if (method == "kernel") {
        warn_rule_bandwidth("kernel_mode", x, result$bandwidth, call)
        warn_kernel_scale("kernel_mode", x, result$bandwidth, call)
    } else {
        warn_window(if (method == "window") "window_mode" else "weighted_window_mode", x, result,
                    method == "weighted window", call)
    }
    result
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

# One front door to the three estimators (R's own mode() is the storage mode).
vmode <- function(x, method = c("kernel", "window", "weighted"), bw = 0, width = 0,
                  sorted = FALSE, na.rm = FALSE) {
    call <- sys.call()
    methods <- eval(formals(sys.function())$method)
    if (!missing(method) &&
        (!is.character(method) || length(method) != 1L || !method %in% methods)) {
        input_error(sprintf("'method' must be one of %s", paste0('"', methods, '"', collapse = ", ")),
                    call)
    }
    method <- method[[1L]]
    if (method == "kernel") {
        if (!missing(width)) input_error("the kernel method takes 'bw', not 'width'", call)
        estimate_mode(C_kernestim, "kernel", x, bw, sorted, na.rm, call)
    } else {
        if (!missing(bw)) input_error(sprintf("the %s method takes 'width', not 'bw'", method), call)
        if (method == "window") {
            estimate_mode(C_histestim, "window", x, width, sorted, na.rm, call)
        } else {
            estimate_mode(C_distestim, "weighted window", x, width, sorted, na.rm, call)
        }
    }
}

print.valdor_mode <- function(x, digits = getOption("digits"), ...) {
    cat(x$method, " mode ", format(x$mode, digits = digits), "  (",
        if (x$method == "kernel") "bandwidth " else "half-width ",
        format(x$bandwidth, digits = digits), ", ", x$n,
        if (x$n == 1L) " value)" else " values)", "\n", sep = "")
    invisible(x)
}
