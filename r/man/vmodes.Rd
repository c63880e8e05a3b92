\name{vmodes}
\alias{vmodes}
\alias{print.valdor_modes}
\alias{plot.valdor_modes}
\title{Every Mode of the Gaussian Kernel Density}
\description{
  Every mode of the Gaussian kernel density estimate of a sample, not only
  the highest, each with its density, its prominence, its basin and the
  share of the sample in that basin, exact to the last bit.
}
\usage{
vmodes(x, bw = NULL, weights = NULL, bounds = NULL, min_prominence = 0.1,
       na.rm = FALSE)

\method{print}{valdor_modes}(x, digits = getOption("digits"), \dots)

\method{plot}{valdor_modes}(x, main = NULL, xlab = "x", ylab = "kernel density",
     col = "black", mode_col = "firebrick", \dots)
}
\arguments{
  \item{x}{a numeric vector; for \code{print} and \code{plot}, a report.}
  \item{bw}{the bandwidth, as \code{\link{kernel_mode}} takes it:
    \code{NULL} or 0 (or \code{"valdor"}) for the rule-of-thumb bandwidth
    of \code{\link{kernel_bw}}, a positive finite number, or a named rule,
    \code{"scott"}, \code{"silverman"}, \code{"nrd0"} or \code{"nrd"},
    whose bandwidth \code{kernel_bw(x, rule = bw)} is then used as a given
    bandwidth. With \code{weights} the named rules other than
    \code{"valdor"} are refused; the automatic bandwidth is then the
    weighted rule of \code{\link{kernel_mode}}.}
  \item{weights}{\code{NULL}, or one finite weight \eqn{\ge 0} for each
    value of \code{x}, as \code{\link{kernel_mode}} takes them: a value of
    weight 0 takes no part (an \code{NA} among them too).}
  \item{bounds}{\code{NULL}, or \code{c(lower, upper)} with \code{NA} for
    no bound: the support of the density, as \code{kernel_mode} takes it.}
  \item{min_prominence}{a number \eqn{\ge 0}: a peak other than the
    highest is reported when its prominence is at least
    \code{min_prominence} times the highest density; 0 reports every
    peak.}
  \item{na.rm}{if \code{TRUE}, missing values are removed first.}
  \item{digits}{the number of significant digits to print.}
  \item{main, xlab, ylab}{the plot's title and axis labels (by default the
    title counts the modes and gives the bandwidth).}
  \item{col, mode_col}{the colours of the density curve and of the modes'
    marks.}
  \item{\dots}{ignored by \code{print}; passed to \code{plot} for the
    curve.}
}
\details{
  The densities are those of \code{\link{kernel_density_at}} at the
  sample's distinct finite values \eqn{v_1 < \dots < v_k} (\code{-0} and
  \code{0} are one value; each value reported carries the bits of the first
  element that holds it). A \emph{peak} is a value denser than the one
  before it (or the first value) and at least as dense as the one after it
  (or the last): on a plateau of equal densities the leftmost value is the
  peak. On each side of a peak its \emph{base} is the lowest density
  between the peak and the nearest strictly denser value on that side, or
  0 where there is none (beyond the sample the density falls to zero); its
  \emph{prominence} is its density less the higher of its two bases. So
  the highest peak's prominence is its density, and an isolated cluster's
  is its height above the valley towards higher ground.

  A \emph{mode} is a peak of the highest density or one whose prominence
  is at least \code{min_prominence} times the highest density. The modes
  are listed from left to right. Between two adjacent modes the boundary
  is the value of lowest density (the leftmost of equals), and it belongs
  to the basin on its right; \code{basin_low} and \code{basin_high} are the
  first and last values of a basin, and \code{mass} is the count of finite
  sample values in it (with repeats) over the count of finite values.
  \code{\link{kernel_mode}} with the same bandwidth is always one of the
  locations: where a plateau of the highest density holds several values,
  that mode's location is \code{kernel_mode}'s pick among them (the first
  in the order of \code{x}).

  The default \code{min_prominence = 0.1} hides the small bumps that single
  values in the tails raise with the library's bandwidth (about half of
  the Scott and Silverman rules: on normal samples of 300 to 3000 values it
  leaves about three peaks above a prominence of 0.01 and one above 0.1)
  and keeps the components of a mixture that a statistician would call
  separate. On the samples of R's datasets it gives: two modes for
  \code{faithful$eruptions} (short eruptions near 1.9 minutes and long ones
  near 4.4, with 36 \% and 64 \% of the sample) and for
  \code{faithful$waiting} (near 53 and 80 minutes); two for
  \code{quakes$depth} (shallow quakes near 66 km, 57 \%, and deep ones
  near 577 km); one for \code{rivers} (a right-skewed sample: the bumps of
  the few longest rivers rise less than 2 \% of the highest density); and
  three for \code{MASS::galaxies} (the main group near 19,900 km/s, the
  group near 9,600 and the one near 22,500; the three far galaxies near
  33,000 rise only 0.2 \% and are reported with \code{min_prominence = 0}).

  With \code{bw} 0 or \code{NULL} the sample is sorted and the densities
  are those of the sorted copy, as \code{kernel_mode} takes them; a given
  bandwidth or a named rule's is used on \code{x} in the order given.
  Infinite values count only in the factor \eqn{1 / (h n)} of the
  densities.

  A sample holding \code{NA} or \code{NaN} gives one row of \code{NA}
  (with an \code{NA} bandwidth when it was to be chosen), unless
  \code{na.rm = TRUE} removes them first. With equal quartiles the
  automatic bandwidth is 0 and every density \code{NaN}; a named rule can
  give 0 too: either way the report is one row of \code{NA}, with a warning
  of class \code{"valdor_degenerate_warning"} that names the cause.

  With \code{weights} or \code{bounds} the densities are those of
  \code{kernel_mode(x, bw, weights = , bounds = )}: each value's kernel
  term times its weight, plus the terms of its mirror images in the finite
  bounds, over \eqn{h W} (\eqn{W} the total weight), on the array that
  \code{kernel_mode} passes (a sorted copy for the automatic bandwidth).
  The points of the report are then the distinct finite values of positive
  weight and the finite bounds themselves (a bound equal to a value is that
  value): a density piled against a bound, as for a positive parameter,
  reports the bound as its mode, and a bound opens the first basin or
  closes the last. \code{mass} is a basin's share of the weight of the
  finite values, summed in the order of \code{x}. \code{kernel_mode} with
  the same arguments is one of the locations. A negative, \code{NA} or
  infinite weight and a value of positive weight outside the bounds are
  errors; weights whose total overflows, or so small that the densities are
  \code{NaN}, give one row of \code{NA} with a warning of class
  \code{"valdor_degenerate_warning"}. With every weight 1 and no bounds the
  report is the unweighted one, bit for bit. The weighted report computes
  the densities only where bounds on them cannot rule points out, as the
  unweighted one does: a sample of \eqn{10^5} values takes about 0.05 s;
  on evenly spaced values, whose densities no bound tells apart, it
  computes the density at every point (about 1.5 s at \eqn{2 \times 10^4}
  values, minutes at \eqn{2 \times 10^5}).

  The report is one call of the companion library, which (without weights
  and bounds) computes the densities exactly only where bounds on them
  cannot show that a range of values holds no mode and no boundary.
}
\value{
  An object of class \code{"valdor_modes"}, a data frame with one row per
  mode and the columns \code{location}, \code{density},
  \code{prominence}, \code{basin_low}, \code{basin_high} and \code{mass};
  its attributes \code{bandwidth} (the bandwidth used), \code{sample}
  (\code{x}, or the sorted copy the report was made of, for the plot),
  \code{weights} (\code{NULL} without weights) and \code{bounds}. \code{print} and \code{plot} return \code{x}
  invisibly; the plot draws the density of the whole sample, ties included
  (weighted and reflected as the report's), at its distinct finite values,
  the finite bounds and 512 points across its range, marks every mode,
  shades the basins in turn and draws finite bounds as dashed lines.
}
\seealso{\code{\link{kernel_mode}}, \code{\link{kernel_density_at}},
  \code{\link{mode_summary}}}
\examples{
vmodes(faithful$eruptions)
vmodes(faithful$waiting, bw = "nrd0")
# Every peak, the bumps of single values included.
nrow(vmodes(rivers, min_prominence = 0))
vmodes(c(0, 0.1, 0.2, 5, 10, 10.1, 10.1, 10.2), bw = 1)
plot(vmodes(quakes$depth))
# A positive quantity: the density reflected at 0, the bound among the points.
plot(vmodes(rexp(500), bounds = c(0, NA)))
vmodes(c(0, 0.1, 0.2, 5, 10, 10.1, 10.2), bw = 1, weights = c(3, 3, 3, 1, 1, 1, 1))
}
\keyword{smooth}
