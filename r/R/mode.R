# The three host entries take the sample, its count, the bandwidth (in-out)
# and the mode (out) by address, as .C() passes them. The mode starts as NaN,
# which stays when the library writes none. A sample holding NA gives an NA
# mode, and an NA bandwidth where it was to be chosen; a given width still
# gets the half-width the library writes for it (from a call on no values).
# Where the data leave the estimate undefined (r/R/degenerate.R) the mode is
# NA with a warning and `reason` says why (NULL otherwise).
# in_child = FALSE makes the call in this process whatever the sample's size
# (for loops of calls, which R interrupts between calls); workers > 1 takes
# the kernel mode in parts (r/R/parts.R).
estimate_mode <- function(routine, method, x, bandwidth, sorted, na.rm, call, in_child = TRUE,
                          workers = 1L) {
    x <- as_sample(x, na.rm, call)
    rule <- NULL
    if (method == "kernel") {
        chosen <- as_bandwidth(bandwidth, call)
        rule <- chosen$rule
        bandwidth <- chosen$bw
    } else {
        bandwidth <- as_width(bandwidth, "width", call = call)
    }
    check_flag(sorted, "sorted", call)
    function_name <- switch(method, kernel = "kernel_mode", window = "window_mode",
                            "weighted_window_mode")
    missing_values <- has_missing(x)
    if (!is.null(rule) && !missing_values) {
        bandwidth <- named_bandwidth(ascending(x, sorted, call), rule, call)
        if (!isTRUE(bandwidth > 0 && is.finite(bandwidth))) {
            warn_named_rule(function_name, rule, bandwidth, call)
            return(mode_result(NA_real_, bandwidth, method, length(x),
                               sprintf("the bandwidth of the rule \"%s\" is %s", rule,
                                       format(bandwidth))))
        }
    }
    automatic <- bandwidth == 0
    given <- if (missing_values) double() else if (automatic) ascending(x, sorted, call) else x
    # Only the two doubles come back from the call (a child process's, for a large sample).
    written <- if (workers > 1L && !missing_values) {
        kernel_in_parts(given, bandwidth, workers)
    } else {
        interruptible(function() {
            r <- .C(routine, given, length(given), bandwidth = bandwidth, mode = NaN, NAOK = TRUE)
            c(r$bandwidth, r$mode)
        }, if (in_child) length(given) else 0L)
    }
    mode <- written[[2L]]
    width <- written[[1L]]
    reason <- NULL
    if (missing_values) {
        mode <- NA_real_
        if (automatic) width <- NA_real_
    } else if (method == "kernel") {
        warn_rule_bandwidth(function_name, x, width, call)
        warn_kernel_scale(function_name, x, width, call)
        warn_infinite(function_name, x, call)
        if (automatic) {
            reason <- kernel_bandwidth_reason(given, width)
            if (!is.null(reason)) {
                warn_kernel_reason(function_name, reason, call)
                mode <- NA_real_
            }
        }
    } else {
        weighted <- method == "weighted window"
        warn_window(function_name, x, list(mode = mode, bandwidth = width), weighted, call)
        warn_infinite(function_name, x, call)
        if (automatic && too_few_for_width(length(x))) {
            warn_too_few(function_name, length(x), call)
            mode <- NA_real_
            reason <- reasons$too_few
        }
    }
    mode_result(mode, width, method, length(x), reason)
}

# A kernel result holds its bandwidth; a window result its half-width, also
# reachable as $bandwidth, the old name, with a deprecation warning for one
# release.
mode_result <- function(mode, width, method, n, reason = NULL) {
    result <- if (method == "kernel") list(mode = mode, bandwidth = width)
              else list(mode = mode, half_width = width)
    structure(c(result, list(method = method, n = n, reason = reason)), class = "valdor_mode")
}

`$.valdor_mode` <- function(x, name) {
    if (identical(name, "bandwidth") && !identical(.subset2(x, "method"), "kernel")) {
        warning(warningCondition(paste("the window modes' 'bandwidth' is deprecated and goes in the",
                                       "next release: it is the half-width, 'half_width'"),
                                 class = c("valdor_deprecated_warning", "deprecatedWarning"),
                                 call = sys.call(-1L)))
        name <- "half_width"
    }
    .subset2(x, name)
}

# The library's answer, the bandwidth or half-width a result holds.
width_of <- function(result) .subset2(result, 2L)

kernel_mode <- function(x, bw = 0, sorted = FALSE, na.rm = FALSE, workers = 1L, weights = NULL,
                        bounds = NULL) {
    call <- sys.call()
    if (!is.null(weights) || !is.null(bounds)) {  # r/R/posterior.R
        return(weighted_kernel_mode(x, bw, weights, bounds, sorted, na.rm, call))
    }
    estimate_mode(C_kernestim, "kernel", x, bw, sorted, na.rm, call, workers = as_workers(workers, call))
}

window_mode <- function(x, width = 0, sorted = FALSE, na.rm = FALSE, weights = NULL) {
    if (!is.null(weights)) {  # r/R/posterior.R
        return(weighted_window_estimate(x, width, weights, sorted, na.rm, TRUE, sys.call()))
    }
    estimate_mode(C_histestim, "window", x, width, sorted, na.rm, sys.call())
}

weighted_window_mode <- function(x, width = 0, sorted = FALSE, na.rm = FALSE, weights = NULL) {
    if (!is.null(weights)) {
        return(weighted_window_estimate(x, width, weights, sorted, na.rm, FALSE, sys.call()))
    }
    estimate_mode(C_distestim, "weighted window", x, width, sorted, na.rm, sys.call())
}

# Each method by its one name; "weighted" is the other spelling of
# "weighted_window", accepted wherever a method is named.
mode_methods <- c("kernel", "window", "weighted_window")
method_aliases <- c(weighted = "weighted_window")

method_name <- function(method, call) {
    if (!is.character(method) || length(method) != 1L ||
        !method %in% c(mode_methods, names(method_aliases))) {
        input_error(sprintf("'method' must be one of %s (or %s)",
                            paste0('"', mode_methods, '"', collapse = ", "),
                            paste0('"', names(method_aliases), '"', collapse = ", ")), call)
    }
    if (method %in% names(method_aliases)) method_aliases[[method]] else method
}

# One front door to the three estimators (R's own mode() is the storage mode).
vmode <- function(x, method = c("kernel", "window", "weighted_window", "weighted"), bw = 0,
                  width = 0, sorted = FALSE, na.rm = FALSE, weights = NULL, bounds = NULL) {
    call <- sys.call()
    method <- if (missing(method)) "kernel" else method_name(method, call)
    if (method == "kernel") {
        if (!missing(width)) input_error("the kernel method takes 'bw', not 'width'", call)
        if (!is.null(weights) || !is.null(bounds)) {
            return(weighted_kernel_mode(x, bw, weights, bounds, sorted, na.rm, call))
        }
        estimate_mode(C_kernestim, "kernel", x, bw, sorted, na.rm, call)
    } else {
        if (!missing(bw)) input_error(sprintf("the %s method takes 'width', not 'bw'", method), call)
        if (!is.null(bounds)) input_error(sprintf("'bounds' belong to the kernel method, not the %s method",
                                                  method), call)
        if (!is.null(weights)) {
            return(weighted_window_estimate(x, width, weights, sorted, na.rm, method == "window", call))
        }
        if (method == "window") {
            estimate_mode(C_histestim, "window", x, width, sorted, na.rm, call)
        } else {
            estimate_mode(C_distestim, "weighted window", x, width, sorted, na.rm, call)
        }
    }
}

print.valdor_mode <- function(x, digits = getOption("digits"), ...) {
    kernel <- identical(.subset2(x, "method"), "kernel")
    reason <- .subset2(x, "reason")
    n <- .subset2(x, "n")
    estimate <- if (is.null(reason)) {
        format(.subset2(x, "mode"), digits = digits)
    } else {
        paste0("undefined (", reason, ")")
    }
    cat(.subset2(x, "method"), " mode ", estimate, "  (",
        if (kernel) "bandwidth " else "half-width ",
        format(width_of(x), digits = digits), ", ", n,
        if (n == 1L) " value)" else " values)", "\n", sep = "")
    invisible(x)
}
