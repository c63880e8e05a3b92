\name{mode_interval}
\alias{mode_interval}
\alias{print.valdor_interval}
\alias{plot.valdor_interval}
\title{Bootstrap Confidence Interval of a Mode Estimate}
\description{
  Resamples the sample with replacement \code{R} times, estimates the mode
  of every resample and forms a percentile, basic or BCa interval from the
  estimates. The resamples are drawn from R's random number generator, so
  that \code{set.seed} makes the result reproducible; \code{plot} draws the
  bootstrap distribution with the interval and the estimate marked.
}
\usage{
mode_interval(x, method = c("kernel", "window", "weighted", "weighted_window"), conf = 0.95,
              R = 9999L, type = c("perc", "basic", "bca"), bw = NULL,
              na.rm = FALSE, use.boot = requireNamespace("boot", quietly = TRUE))

\method{print}{valdor_interval}(x, digits = getOption("digits"), \dots)

\method{plot}{valdor_interval}(x, main = NULL, xlab = "mode of a resample",
     col = c("grey80", "firebrick", "black"), \dots)
}
\arguments{
  \item{x}{a numeric vector; for the methods, an interval.}
  \item{method}{the estimate: \code{"kernel"} (\code{\link{kernel_mode}}),
    \code{"window"} (\code{\link{window_mode}}) or \code{"weighted"}
    (also spelt \code{"weighted_window"}, \code{\link{weighted_window_mode}}).}
  \item{conf}{the confidence level, strictly between 0 and 1.}
  \item{R}{the number of resamples.}
  \item{type}{\code{"perc"} (percentile), \code{"basic"} or \code{"bca"}
    (bias-corrected and accelerated; needs the \pkg{boot} package), as in
    \code{boot::boot.ci}.}
  \item{bw}{\code{NULL}: every resample chooses its own automatic bandwidth
    or window width, as the estimate of \code{x} does; \code{"fixed"}: every
    resample uses the automatic bandwidth (kernel) or width (windows) of
    \code{x}; a number: the bandwidth or full window width of the estimate
    and of every resample.}
  \item{na.rm}{if \code{TRUE}, missing values are removed first; otherwise
    a missing value gives a missing estimate and interval.}
  \item{use.boot}{whether to resample with \code{boot::boot} and form the
    interval with \code{boot::boot.ci}; \code{TRUE} when \pkg{boot} is
    installed.}
  \item{digits}{the number of significant digits to print.}
  \item{main, xlab}{the title and the label of the horizontal axis.}
  \item{col}{the colours of the histogram, of the interval's bounds and of
    the estimate.}
  \item{\dots}{further arguments to \code{\link[graphics]{hist}} for
    \code{plot}; ignored by \code{print}.}
}
\details{
  By default every resample is estimated exactly as \code{x} is: its
  automatic bandwidth or width is taken from a sorted copy of the resample,
  so that the interval includes the uncertainty of the bandwidth rule.
  With \code{"fixed"} each resample is sorted as \code{x} is; with a given
  bandwidth each resample is used in the order drawn.

  With \pkg{boot}, \code{boot::boot(x, statistic, R)} draws the resamples
  and \code{boot::boot.ci} forms the interval; the \code{"boot"} object is
  kept in the result, for \code{boot.ci}'s other intervals. Without it, the
  resamples are drawn by the same single \code{sample.int} call that
  \code{boot} makes, and the percentile and basic intervals are formed by
  boot's rule (order statistics interpolated on the normal quantile scale),
  so that the same \code{set.seed} gives the same interval with or without
  the package.

  When every resample gives the same estimate (or \code{R = 1}),
  \code{boot.ci} forms no interval; the percentile and basic intervals are
  then that estimate at both ends, as without \pkg{boot}, and BCa has no
  bounds (\code{NA}, with a warning).

  Every mode estimate lies within the range of its sample, and so does every
  percentile bound. An interval end outside the range of \code{x} (the basic
  interval, reflected about the estimate, can reach beyond it) comes with a
  warning saying that the interval's assumption fails for this sample.

  \code{R} is at most \code{.Machine$integer.max}, and the resamples'
  \code{R * length(x)} indices, which \code{boot} and \code{sample.int}
  draw at once, must fit in the machine's memory: a larger \code{R} stops
  before any work with a message naming it.

  The mode of a sample is a coarse statistic: on a sample with two peaks
  the interval may reach from one to the other, and leaving out one value
  seldom moves it, which can leave the acceleration of BCa undefined.
}
\value{
  \code{mode_interval} returns an object of class \code{"valdor_interval"}:
  a list with
  \item{mode, bandwidth}{the estimate of \code{x} and the bandwidth or
    half-width it used.}
  \item{method, conf, type, R, n}{the arguments and the number of values.}
  \item{interval}{the lower and upper bound.}
  \item{se}{the standard deviation of the bootstrap distribution.}
  \item{t}{the estimates of the resamples, in the order drawn.}
  \item{boot}{the \code{"boot"} object, or \code{NULL} without \pkg{boot}.}
  The methods return their argument, invisibly.
}
\seealso{\code{\link{mode_summary}}; \code{boot::boot}, \code{boot::boot.ci}.}
\examples{
set.seed(1)
i <- mode_interval(faithful$eruptions, R = 199)
i
plot(i)
}
\keyword{univar}
