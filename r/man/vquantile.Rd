\name{vquantile}
\alias{vquantile}
\title{Type 6 Sample Quantiles}
\description{
  The sample quantiles of type 6: for a probability \eqn{p} the linear
  interpolation between the order statistics around the position
  \eqn{p (n + 1)}.
}
\usage{
vquantile(x, probs = seq(0, 1, 0.25), sorted = FALSE, na.rm = FALSE,
          names = TRUE)
}
\arguments{
  \item{x}{a numeric vector.}
  \item{probs}{a numeric vector of probabilities in [0, 1]; one outside,
    or \code{NA} or \code{NaN}, is an error. No probabilities give a
    result of length 0.}
  \item{sorted}{\code{TRUE} if \code{x} is already in ascending order, so
    that no sorted copy is made. The result is then taken from \code{x} as
    it stands, sorted or not.}
  \item{na.rm}{if \code{TRUE}, missing values are removed first; otherwise
    a sample holding one gives \code{NA} for every probability, as
    \code{\link[stats]{quantile}} would stop.}
  \item{names}{if \code{TRUE}, the result is named by the probabilities in
    per cent, as \code{\link[stats]{quantile}} names it.}
}
\details{
  With \eqn{n} values in ascending order, the 0-based position is
  \eqn{p (n + 1) - 1}; the result is \eqn{v + (w - v) f}, where \eqn{v} and
  \eqn{w} are the values at the floor and the ceiling of the position and
  \eqn{f} its fractional part, each operation rounded on its own.
  Positions before the first value give the first value and positions after
  the last give the last, so \code{probs} 0 and 1 give the minimum and the
  maximum. An empty sample is an error.

  Values whose difference exceeds the largest double give an infinite
  quantile (\code{vquantile(c(-1e308, 1e308), 0.5)} is \code{Inf}), and an
  interpolation that meets an infinite value gives \code{NaN} (at
  \code{probs} 0 or 1 of a sample with an infinite end, for instance); both
  come with a warning (see \code{\link{valdor-package}}). Long vectors of
  probabilities can be interrupted.

  The results equal those of \code{quantile(x, probs, type = 6)} up to
  rounding in the last bits.
}
\value{
  A double vector as long as \code{probs}.
}
\seealso{\code{\link[stats]{quantile}}}
\examples{
vquantile(faithful$eruptions)
vquantile(c(1, 2, 4, 8), c(0.25, 0.5))

# No copy is sorted when the sample is said to be sorted: the values at the
# interpolated positions are taken as they stand.
vquantile(c(5, 1, 3, 2), 0.5)
vquantile(c(5, 1, 3, 2), 0.5, sorted = TRUE)
}
\keyword{univar}
