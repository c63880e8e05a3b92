# posterior_modes() beside bayestestR::map_estimate() on tables of draws: 10
# parameters of 10^4, 10^5 and 10^6 draws each, the time of each (best of
# three) and how far map_estimate's answer lies from the exact kernel mode,
# in the exact mode's bandwidths; then 10^6 gamma draws of shapes 1 and 1.1
# (a positive parameter): the mode bounded below by 0 beside the unbounded
# answers, the grid ones among them. Not run by the test suite.
#   R CMD INSTALL -l LIB build/r/valdor
#   R_LIBS=LIB Rscript r/benchmarks/posterior_bench.R [draws ...]
library(valdor)
if (!requireNamespace("bayestestR", quietly = TRUE)) stop("the comparison needs bayestestR")

counts <- as.numeric(commandArgs(trailingOnly = TRUE))
if (length(counts) == 0L) counts <- c(1e4, 1e5, 1e6)

best_of_three <- function(f) {
    times <- vapply(1:3, function(i) system.time(f())[["elapsed"]], numeric(1L))
    min(times)
}

# Ten shapes that posterior draws take: symmetric, skewed, heavy-tailed, two modes.
parameters <- function(n) {
    data.frame(normal = rnorm(n), t3 = rt(n, 3), skewed = rgamma(n, 3), lognormal = rlnorm(n, 0, 0.5),
               bimodal = c(rnorm(n / 2, -2), rnorm(n / 2, 2)), uneven = c(rnorm(0.7 * n), rnorm(0.3 * n, 3)),
               beta = rbeta(n, 2, 5), wide = rnorm(n, 100, 30), laplace = rexp(n) * sample(c(-1, 1), n, TRUE),
               logistic = rlogis(n))
}

cat(sprintf("%9s  %14s  %16s  %24s\n", "draws", "posterior_modes", "map_estimate", "map off the mode (h): median, max"))
for (n in counts) {
    set.seed(n)
    draws <- parameters(n)
    exact <- NULL
    valdor_time <- best_of_three(function() exact <<- posterior_modes(draws))
    map <- NULL
    map_time <- best_of_three(function() map <<- bayestestR::map_estimate(draws))
    off <- abs(map$MAP_Estimate - exact$mode) / exact$bandwidth
    cat(sprintf("%9d  %12.3f s  %14.3f s  %10.3f  %10.3f\n", as.integer(n), valdor_time, map_time,
                median(off), max(off)))
}

# The positive parameter: shapes near 1, whose density is highest at or near 0.
for (shape in c(1, 1.1)) {
    set.seed(7)
    gamma <- rgamma(1e6, shape = shape)
    bounded <- kernel_mode(gamma, bounds = c(0, NA))
    unbounded <- kernel_mode(gamma)
    map <- bayestestR::map_estimate(gamma)
    d <- stats::density(gamma)
    cat(sprintf("\n10^6 gamma draws, shape %g (true mode %g), smallest draw %.3g\n", shape, shape - 1,
                min(gamma)))
    cat(sprintf("  %-44s %10.5f\n", "kernel_mode, bounds = c(0, NA)", bounded$mode))
    cat(sprintf("  %-44s %10.5f\n", "kernel_mode, unbounded", unbounded$mode))
    cat(sprintf("  %-44s %10.5f\n", "bayestestR::map_estimate (grid)", as.numeric(map)))
    cat(sprintf("  %-44s %10.5f\n", "stats::density, its grid's highest point", d$x[which.max(d$y)]))
    stopifnot(bounded$mode >= 0)
}
