vquantile <- function(x, probs = seq(0, 1, 0.25), sorted = FALSE, na.rm = FALSE,
                      names = TRUE) {
    call <- sys.call()
    x <- as_sample(x, na.rm, call)
    if (!is.numeric(probs)) {
        input_error("'probs' must be a numeric vector", call)
    }
    check_count(length(probs), "probs", call)
    check_flag(names, "names", call)
    x <- ascending(x, sorted, call)
    q <- .C(C_valdor_quantiles, x, length(x), as.double(probs), length(probs),
            result = double(length(probs)), NAOK = TRUE)$result
    if (names) names(q) <- percent(probs)
    q
}

percent <- function(probs) {
    label <- paste0(formatC(100 * probs, format = "fg", width = 1L,
                            digits = max(2L, getOption("digits"))), "%")
    label[is.na(probs)] <- ""
    label
}

kernel_bw <- function(x, sorted = FALSE, na.rm = FALSE) {
    call <- sys.call()
    x <- ascending(as_sample(x, na.rm, call), sorted, call)
    .C(C_valdor_bandwidth, x, length(x), result = double(1L), NAOK = TRUE)$result
}

kernel_density_at <- function(x, bw = kernel_bw(x), na.rm = FALSE) {
    call <- sys.call()
    # x is replaced before bw is first used, so the default bandwidth is
    # that of the sample the densities are taken of.
    x <- as_sample(x, na.rm, call)
    bw <- as_number(bw, "bw", call)
    .C(C_valdor_densities, x, length(x), bw, result = double(length(x)),
       NAOK = TRUE)$result
}

leans_right <- function(x, na.rm = FALSE) {
    x <- as_sample(x, na.rm, sys.call())
    .C(C_skewcheck, x, length(x), positive = 0L, NAOK = TRUE)$positive == 1L
}
