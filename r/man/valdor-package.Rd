\name{valdor-package}
\alias{valdor-package}
\alias{valdor}
\docType{package}
\title{Exact Mode Estimation for Samples of Doubles}
\description{
  Estimates the mode of a numeric sample, the location of its highest
  density, by three methods, with the sample statistics they build on:
  \tabular{ll}{
    \code{\link{kernel_mode}} \tab the sample value of largest Gaussian kernel density\cr
    \code{\link{window_mode}} \tab the mean of the most populated window of fixed width\cr
    \code{\link{weighted_window_mode}} \tab a distance-weighted mean over the same windows\cr
    \code{\link{vquantile}} \tab the type 6 sample quantile\cr
    \code{\link{kernel_bw}} \tab the rule-of-thumb kernel bandwidth\cr
    \code{\link{kernel_density_at}} \tab the kernel density at every sample value\cr
    \code{\link{leans_right}} \tab whether the cubed deviations from the mean sum to a positive total\cr
    \code{\link{mode_summary}} \tab all of the above on one screen, with a plot
  }
}
\details{
  The package compiles the 'valdor' C library's own sources and calls its
  entries through \code{\link{.C}}. Each entry fixes the order of every
  floating-point operation and is compiled without contraction into fused
  multiply-adds, so a result is the same to the last bit as the C library's
  for the same sample in the same order.

  Every function takes a numeric vector (integers are converted; other types
  are an error) of at most \code{.Machine$integer.max} values. Missing values
  are kept unless \code{na.rm = TRUE}, and the library treats them as NaN:
  the help page of each function says what a NaN does there. The automatic
  bandwidth and window widths take quantiles, which need ascending order:
  the functions then pass a sorted copy of the sample (missing values last),
  unless \code{sorted = TRUE} says that it already is sorted. The caller's
  vector is never modified.
}
\keyword{package}
\keyword{univar}
