# Warnings for results that overflowed: the counterpart of
# python/valdor/_overflow.py, with the same conditions and messages (its
# comments hold the proofs of the two scale bounds). The library follows IEEE
# arithmetic in the order of its formulas and the results stay as it gives
# them; a non-finite result from a sample of finite values, or a NaN quantile
# of a sample holding an infinity, comes with a warning of class
# "valdor_overflow_warning".

LARGEST <- .Machine$double.xmax

overflow_warning <- function(function_name, what, call) {
    message <- paste0(function_name, ": ", what, "; the result is what IEEE arithmetic gives in ",
                      "the library's order of operations. Rescale the sample (dividing it by a ",
                      "power of 2 is exact) to get a finite estimate")
    warning(warningCondition(message, class = "valdor_overflow_warning", call = call))
}

all_finite <- function(x) all(is.finite(x))

warn_quantiles <- function(x, q, call) {
    if (all_finite(x)) {
        if (!all_finite(q)) {
            overflow_warning("vquantile", paste("the interpolation between two order statistics",
                                                "overflowed (their difference exceeds the largest double)"),
                             call)
        }
    } else if (any(is.nan(q))) {
        overflow_warning("vquantile", paste("an interpolation met an infinite value and gave NaN",
                                            "(inf - inf: prob 0 or 1 at an infinite end, or between",
                                            "-inf and +inf)"),
                         call)
    }
}

warn_rule_bandwidth <- function(function_name, x, h, call) {
    if (!is.finite(h) && all_finite(x)) {
        overflow_warning(function_name, paste0("the rule-of-thumb bandwidth overflowed to ", format(h),
                                               ": the standard deviation or the quartile range ",
                                               "exceeds the largest double"),
                         call)
    }
}

# Every density is 1 / (h * n) times a positive sum: when that factor is
# infinite, every density is, and the kernel mode is the first value.
warn_kernel_scale <- function(function_name, x, h, call) {
    if (is.finite(h) && h > 0 && is.infinite(1 / (h * length(x))) && all_finite(x)) {
        overflow_warning(function_name, paste0("the densities overflowed: 1 / (bandwidth * n) ",
                                               "exceeds the largest double for bandwidth ", format(h)),
                         call)
    }
}

warn_densities <- function(x, h, density, call) {
    if (all_finite(x) && !all_finite(density)) {
        overflow_warning("kernel_density_at", paste0("a density overflowed: 1 / (bandwidth * n) ",
                                                     "exceeds the largest double for bandwidth ",
                                                     format(h)),
                         call)
    }
}

# Below these scales no step of the weighted mean leaves the double range, so
# a NaN mode is the estimate of a window whose members all equal its centre.
weighted_cannot_overflow <- function(x) {
    m <- max(abs(x))
    n <- length(x)
    n * (4 * m * m) <= LARGEST / 2 && n * m <= LARGEST / 2
}

warn_window <- function(function_name, x, result, weighted, call) {
    if (!all_finite(x)) return(invisible())
    if (!is.finite(result$bandwidth)) {
        overflow_warning(function_name, paste0("the automatic half-width overflowed to ", format(result$bandwidth),
                                               ": the range between the 2.5 % and 97.5 % quantiles ",
                                               "exceeds the largest double"),
                         call)
    } else if (!is.finite(result$mode) && !(weighted && weighted_cannot_overflow(x))) {
        overflow_warning(function_name, paste0("the ", if (weighted) "weighted mean" else "mean",
                                               " of the fullest window overflowed (a sum or squared ",
                                               "distance exceeds the largest double)"),
                         call)
    }
}

# Only a sample whose scale allows an overflow pays for the library's total,
# formed again in C in the library's order (valdor_cubed_deviation_total).
warn_skewness <- function(x, call) {
    if (!all_finite(x)) return(invisible())
    m <- max(abs(x))
    if (length(x) * (8 * m * m * m) <= LARGEST / 4) return(invisible())
    total <- .C(C_valdor_cubed_deviation_total, x, length(x), total = double(1L))$total
    if (!is.finite(total)) {
        overflow_warning("leans_right", paste0("the sum of cubed deviations from the mean overflowed ",
                                               "to ", format(total), ", so the answer is not the sign ",
                                               "of the true sum"),
                         call)
    }
}
