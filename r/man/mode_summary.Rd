\name{mode_summary}
\alias{mode_summary}
\alias{print.valdor_summary}
\alias{plot.valdor_summary}
\title{Summary of a Sample's Mode Estimates}
\description{
  The quantiles, the rule-of-thumb bandwidth, the three mode estimates with
  the bandwidth or half-width each used, and the sign of the skewness of a
  sample, printed on one screen; \code{plot} draws the histogram, the kernel
  density and the three estimates.
}
\usage{
mode_summary(x, na.rm = FALSE, data.name = deparse1(substitute(x)), bw = 0,
             weights = NULL, bounds = NULL)

\method{print}{valdor_summary}(x, digits = 10L, \dots)

\method{plot}{valdor_summary}(x, main = NULL, xlab = x$data.name,
     ylab = paste("density of", x$data.name),
     col = c("black", "firebrick", "darkgreen", "royalblue"),
     rug = length(x$x) <= 500L, \dots)
}
\arguments{
  \item{x}{a numeric vector; for the methods, a summary.}
  \item{na.rm}{if \code{TRUE}, missing values are removed first.}
  \item{data.name}{the sample's name, for the plot's title and axis labels.}
  \item{bw}{the kernel mode's bandwidth, as \code{\link{kernel_mode}} takes
    it: 0 for the library's rule, a number, or a named rule such as
    \code{"nrd0"} (a named rule takes no weights).}
  \item{weights}{one finite weight \eqn{\ge 0} a value, as
    \code{\link{kernel_mode}} takes them; a value of weight 0 is left
    out.}
  \item{bounds}{\code{c(lower, upper)} of the support, \code{NA} for no
    bound, as \code{\link{kernel_mode}} takes them; a value of positive
    weight outside them is an error.}
  \item{digits}{the number of significant digits to print.}
  \item{main, xlab, ylab}{the title and the axis labels; the default title
    gives the name and the number of values, and notes when the estimates
    differ by more than the bandwidth.}
  \item{rug}{whether to draw a tick under the histogram for every value.}
  \item{col}{the colours of the density and of the kernel, window and
    weighted window estimates.}
  \item{\dots}{further arguments to \code{\link[graphics]{plot.histogram}}
    for \code{plot}; ignored by \code{print}.}
}
\details{
  The sample is sorted once, and every estimate uses its automatic
  bandwidth or width: \code{mode_summary(x)$kernel} is
  \code{kernel_mode(x)}, and so on. \code{print} labels the quartiles
  (Q1, median, Q3; type 6, as \code{\link{vquantile}}). An estimate that
  the data leave undefined (equal quartiles for the automatic bandwidth,
  fewer than 39 values for the automatic width, a window whose members all
  equal its centre) prints as \code{undefined (reason)}, and its warning
  comes once for the summary. When the kernel density has more than one
  mode (\code{\link{vmodes}} of the sorted sample with the kernel mode's
  bandwidth, at its default \code{min_prominence}), \code{print} lists them
  on a line of its own, and the plot's title names them too.

  With \code{weights} or \code{bounds}, each estimate that has a weighted
  or bounded form takes them: the bandwidth rule is the library's weighted
  rule (\code{kernel_bw(x, weights = )}), the kernel mode the weighted,
  bounded one (\code{kernel_mode(x, weights = , bounds = )}), the two
  window modes the weighted ones (they take no bounds: their means of
  values lie inside them). \code{n}, the extremes and the reasons of
  undefined estimates are those of the values of positive weight; values of
  weight 0 are counted in \code{zero_weight}. What has no weighted form is
  not computed: with weights the quantiles between the extremes and the
  skewness sign are \code{NA}, never the unweighted numbers, and
  \code{print} says \code{not computed} with the reason that
  \code{unavailable} holds. Bounds alone leave the quantiles and the
  skewness sign as they are. The list of every mode is that of
  \code{\link{vmodes}} with the same weights and bounds, up to 30,000
  values of positive weight; on a flat sample (evenly spaced values) its
  weighted report sums a full density at each value (some 3 seconds at
  that size), so beyond it the summary lists
  none and \code{print} says to call \code{vmodes}. Weights whose sums
  overflow the double range give one warning, and the estimates they leave
  undefined say so.

  The density curve of the plot is the Gaussian kernel density with the
  rule-of-thumb bandwidth, evaluated on a grid of 512 points from three
  bandwidths below the smallest value to three above the largest, by R's
  own arithmetic: it is for drawing only, not the library's result to the
  last bit, while the three mode lines are the library's exact estimates.
  For a weighted or bounded summary the curve is the library's weighted,
  bounded density (as \code{plot} of \code{\link{vmodes}} draws it), cut
  at the bounds, and each bar of the histogram holds its values' weight.
  The legend is drawn in the right margin, widened for it, so that it hides
  nothing of the data. A sample holding \code{NA} gives \code{NA}
  estimates (printed \code{"unknown"} for the skewness) and cannot be
  plotted; use \code{na.rm = TRUE}.
}
\value{
  \code{mode_summary} returns an object of class \code{"valdor_summary"}: a
  list with
  \item{n}{the number of values (of positive weight, with weights).}
  \item{quantiles}{the quantiles at 0, 2.5, 25, 50, 75, 97.5 and 100 per
    cent, from \code{\link{vquantile}}.}
  \item{bandwidth}{the rule-of-thumb bandwidth, from \code{\link{kernel_bw}}.}
  \item{kernel, window, weighted}{the estimates of \code{\link{kernel_mode}},
    \code{\link{window_mode}} and \code{\link{weighted_window_mode}}.}
  \item{leans_right}{from \code{\link{leans_right}}.}
  \item{kernel_rule}{the kernel bandwidth's rule: \code{"valdor"},
    a named rule, or \code{"given"}.}
  \item{reasons}{a list naming the reason of each undefined estimate
    (\code{kernel}, \code{window}, \code{weighted}).}
  \item{data.name}{the sample's name.}
  \item{modes}{the locations of every mode of the kernel density, left to
    right (none where the kernel mode is undefined).}
  \item{x}{the sorted sample.}
  A weighted or bounded summary also has \code{has_weights}, \code{bounds}
  (\code{c(lower, upper)}, \code{-Inf} and \code{Inf} for no bound),
  \code{zero_weight} (the number of values of weight 0), \code{unavailable}
  (a list naming why each estimate not computed is missing:
  \code{quantiles}, \code{leans_right}, \code{modes}) and \code{weights}
  (in the order of \code{x}; \code{NULL} without weights).
  The methods return their argument, invisibly.
}
\examples{
s <- mode_summary(faithful$eruptions)
s
plot(s)

# Counts of a histogram as weights; a scale parameter bounded below by 0.
mids <- seq(0.25, 9.75, by = 0.5)
mode_summary(mids, weights = dpois(0:19, 3) * 1000)
mode_summary(rexp(500), bounds = c(0, NA))
}
\keyword{univar}
