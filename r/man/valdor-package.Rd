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
    \code{\link{vmode}} \tab any of the three, by name\cr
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

  Every function takes a numeric vector (integers are converted; logical
  vectors are an error, but a vector of \code{NA} alone is missing values,
  as \code{\link{median}} takes it; matrices, lists and other types are an
  error) of at least one and
  at most \code{.Machine$integer.max} values. A sample holding \code{NA} or
  \code{NaN} gives \code{NA} results, as \code{\link{median}} does, unless
  \code{na.rm = TRUE} removes them first. A bandwidth or width is a positive
  finite number (or 0 for the automatic choice) and a probability lies in
  [0, 1]; anything else stops with an error of class
  \code{"valdor_input_error"} naming the argument. The automatic
  bandwidth and window widths take quantiles, which need ascending order:
  the functions then pass a sorted copy of the sample, unless
  \code{sorted = TRUE} says that it already is sorted. The caller's vector
  is never modified. The Python package follows the same rules; one table
  of cases, run by both test suites, pins them. Methods are named
  \code{"kernel"}, \code{"window"} and \code{"weighted_window"} (also
  spelt \code{"weighted"}) wherever a method is named.

  \emph{Estimates the data leave undefined.} No function hands out a number
  that the data make meaningless without a warning of class
  \code{"valdor_degenerate_warning"} that names the cause and what to do:
  with equal quartiles the automatic bandwidth is 0 and the kernel mode is
  \code{NA} (give a bandwidth or a named rule, \code{bw = "nrd0"}); with
  fewer than 39 values (with \code{weights}: 39 values of positive weight)
  the quantiles of the automatic width lie outside the sample and the
  window modes are \code{NA} (give a width); a sample holding
  infinite values keeps the library's answer, with a warning. The
  summaries print \code{undefined (reason)} for such estimates and never
  note several modes then.

  \emph{Bandwidth rules.} \code{\link{kernel_bw}} and the \code{bw} of
  \code{\link{kernel_mode}} take the library's rule (\code{"valdor"}, the
  default) and \code{"scott"}, \code{"silverman"}, \code{"nrd0"} and
  \code{"nrd"}; \code{\link{kernel_bw}} gives their order of operations and
  how they relate.

  \emph{Overflow.} The library follows IEEE arithmetic in the order of its
  formulas, so values whose differences exceed the largest double give
  infinite or \code{NaN} results; they are returned as the library gives
  them, with a warning of class \code{"valdor_overflow_warning"} that says
  what overflowed and suggests rescaling the sample (dividing it by a power
  of 2 is exact). A warning comes whenever a sample of finite values gives a
  non-finite result, or an interpolation of \code{\link{vquantile}} meets an
  infinite value and gives \code{NaN}.

  \emph{Names.} The window modes hold the half-width of their windows as
  \code{half_width}; \code{$bandwidth}, its old name, gives it with a
  deprecation warning until the next release.

  \emph{Interrupts.} \code{\link{vquantile}} and
  \code{\link{kernel_density_at}} check for a user interrupt between slices
  of their work. One call of a library entry cannot be interrupted, so on a
  sample of 20,000 values or more the mode estimates (\code{\link{kernel_mode}},
  \code{\link{window_mode}}, \code{\link{weighted_window_mode}}) and the mode
  report (\code{\link{vmodes}}) make it in a
  child process, which a user interrupt kills at once (on systems with
  \code{fork}; the result is the same bits). \code{\link{kernel_bw}}, linear
  in the sample's length, runs to its end once started.

  \emph{The library's own answers.} The library also defines results for
  arguments that these functions refuse: a negative bandwidth gives the
  value of least density, a negative or \code{NaN} width no estimate
  (\code{NaN}), a probability outside [0, 1] the nearest end value. They
  stay reachable through the registered routines, which take every argument
  by address, for instance
  \code{.C(valdor:::C_kernestim, x, length(x), bandwidth = -1, mode = NaN,
  NAOK = TRUE)$mode} (the routines \code{C_kernestim}, \code{C_histestim},
  \code{C_distestim} and \code{C_skewcheck} are the library's entries of the
  same names).
}
\keyword{package}
\keyword{univar}
