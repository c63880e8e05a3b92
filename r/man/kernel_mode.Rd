\name{kernel_mode}
\alias{kernel_mode}
\alias{print.valdor_mode}
\alias{$.valdor_mode}
\title{Gaussian Kernel Mode Estimate}
\description{
  The sample value at which the Gaussian kernel density estimate of the
  sample is largest.
}
\usage{
kernel_mode(x, bw = 0, sorted = FALSE, na.rm = FALSE, workers = 1L, weights = NULL,
            bounds = NULL)

\method{print}{valdor_mode}(x, digits = getOption("digits"), \dots)

\method{$}{valdor_mode}(x, name)
}
\arguments{
  \item{x}{a numeric vector; for \code{print}, a mode estimate.}
  \item{bw}{the bandwidth, in the units of \code{x}: a positive finite
    number, 0 (or \code{"valdor"}) for the rule-of-thumb bandwidth of
    \code{\link{kernel_bw}}, or a named rule, \code{"scott"},
    \code{"silverman"}, \code{"nrd0"} or \code{"nrd"}, whose bandwidth
    \code{kernel_bw(x, rule = bw)} is then used as a given bandwidth.
    A negative, \code{NA}, \code{NaN} or infinite bandwidth is an error
    (see \code{\link{valdor-package}} for the library's own answer to
    one).}
  \item{sorted}{\code{TRUE} if \code{x} is already in ascending order, so
    that no sorted copy is made for the automatic bandwidth.}
  \item{na.rm}{if \code{TRUE}, missing values are removed first.}
  \item{workers}{the number of processes that share the densities, a
    whole number; the result does not depend on it.}
  \item{weights}{\code{NULL}, or one finite weight \eqn{\ge 0} for each
    value of \code{x} (not all zero): the weighted density, the weighted
    rule-of-thumb bandwidth (weighted quartiles and standard deviation, the
    effective count \eqn{(\sum w)^2 / \sum w^2}); a value of weight zero
    takes no part. With every weight 1 the result is the unweighted one, to
    the last bit.}
  \item{bounds}{\code{NULL}, or \code{c(lower, upper)} with \code{NA} for
    no bound: the density is the reflection estimate (each value's kernel
    plus its mirror images in the bounds), and the mode is searched over the
    values and the bounds themselves, so that it is never outside them. A
    value of positive weight outside the bounds is an error. Bounds far
    beyond the sample give the unbounded result, to the last bit.}
  \item{digits}{the number of significant digits to print.}
  \item{name}{a component of a mode estimate.}
  \item{\dots}{ignored.}
}
\details{
  The density (see \code{\link{kernel_density_at}}) is evaluated at every
  sample value, and the estimate is the value of largest density, the first
  of equal densities; it is always one of the sample values, never a point
  between them. With a bandwidth of 0 the sample is sorted first (unless
  \code{sorted = TRUE}), since the automatic bandwidth takes quartiles; with
  a given bandwidth it is used in the order given, which then decides only
  which of equal densities comes first.

  A sample holding \code{NA} or \code{NaN} gives an \code{NA} mode (and an
  \code{NA} bandwidth when it was to be chosen), unless \code{na.rm = TRUE}
  removes them first. An empty sample is an error.

  With equal quartiles the automatic bandwidth is 0, every density is
  \code{NaN} and the library gives the first value of the sorted sample; no
  estimate at all, so the mode is \code{NA}, with a warning of class
  \code{"valdor_degenerate_warning"}: give a bandwidth or a named rule
  (\code{bw = "nrd0"} is never 0). A named rule whose bandwidth is 0 gives
  \code{NA} the same way. A sample holding infinite values warns too (its
  estimate is the library's: an infinite first value is the mode).
  A bandwidth so small that \eqn{1 / (h n)} exceeds the largest double makes
  every density infinite, and the first value is returned with a warning;
  so is an automatic bandwidth that overflowed (see
  \code{\link{valdor-package}}).

  The estimate is one call of the library, which R cannot interrupt: on a
  flat sample (evenly spaced values) or with a bandwidth outside the range
  where the library searches by bounds, it takes time quadratic in the
  sample's length. So on a sample of 20,000 values or more (on systems with
  \code{fork}) the call runs in a child process
  (\code{parallel::mcparallel}) while R waits for it in short polls: a user
  interrupt (Ctrl-C) stops the wait at once and kills the child, so nothing
  of the call keeps running. The child computes exactly what the direct
  call would, and its result keeps every bit.

  With \code{workers = N} above 1 the library first lists the candidates,
  the values whose densities its bounds cannot rule out (tens to hundreds
  on smooth samples, nearly every value on evenly spaced ones, every value
  for a bandwidth outside \eqn{[2^{-500}, 2^{500}]}), each with a bound on
  its density, by decreasing bound (a search that refines less the more
  processes will share the densities). This process computes the densities
  of the first slice of the list, where the largest density usually is;
  then N forked processes (\code{parallel::mcparallel}) take the other
  slices in turn, each skipping the slices whose first bound is below the
  largest density it knows of, since no density there can be the largest;
  the library's own rule chooses among the densities computed, so the
  estimate is the single call's to the last bit. This pays on flat
  samples, where nearly every density must be computed; on smooth ones the
  candidates are few (tens at ten million values), most are skipped, and
  listing them, in one process, is most of the work. A user interrupt
  stops the wait and kills the processes; without \code{fork} the
  densities are computed in this process, in slices between which R takes
  an interrupt.
}
\value{
  An object of class \code{"valdor_mode"}: a list with
  \item{mode}{the estimate.}
  \item{bandwidth}{the bandwidth used: the automatic one when \code{bw} was
    0, otherwise \code{bw}.}
  \item{method}{\code{"kernel"}.}
  \item{n}{the number of values the estimate was taken from.}
  \item{reason}{why the estimate is undefined (\code{NA}), or \code{NULL}.}
}
\seealso{\code{\link{vmode}}, \code{\link{window_mode}}, \code{\link{mode_summary}}}
\examples{
kernel_mode(faithful$eruptions)
kernel_mode(faithful$eruptions, bw = 0.1)$mode
kernel_mode(c(1, 2, 2.5, 7), bw = 1)$mode
kernel_mode(faithful$eruptions, bw = "nrd0")
# NA in, NA out, as median() gives, unless na.rm = TRUE.
kernel_mode(c(1, 2, 2, 3, NA, 9))$mode
kernel_mode(c(1, 2, 2, 3, NA, 9), na.rm = TRUE)$mode
}
\keyword{smooth}
