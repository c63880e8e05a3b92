\name{window_mode}
\alias{window_mode}
\alias{weighted_window_mode}
\title{Window Mode Estimates}
\description{
  The mode estimated from the most populated window of fixed width placed
  around each sample value in turn: the mean of the window's members
  (\code{window_mode}), or their mean weighted by their distance from the
  window's centre (\code{weighted_window_mode}).
}
\usage{
window_mode(x, width = 0, sorted = FALSE, na.rm = FALSE, weights = NULL)

weighted_window_mode(x, width = 0, sorted = FALSE, na.rm = FALSE, weights = NULL)
}
\arguments{
  \item{x}{a numeric vector.}
  \item{width}{the full width of every window, in the units of \code{x}.
    0 asks for the automatic width
    \eqn{(q_{0.975} - q_{0.025}) / \sqrt{n}}{(q[0.975] - q[0.025]) / sqrt(n)},
    from the quantiles of \code{\link{vquantile}}; otherwise a positive
    finite number. A negative, \code{NA}, \code{NaN} or infinite width is an
    error (see \code{\link{valdor-package}} for the library's own answer).}
  \item{sorted}{\code{TRUE} if \code{x} is already in ascending order, so
    that no sorted copy is made for the automatic width.}
  \item{na.rm}{if \code{TRUE}, missing values are removed first.}
  \item{weights}{\code{NULL}, or one finite weight \eqn{\ge 0}{>= 0} per
    value (see Weights below).}
}
\details{
  The window around a value \eqn{c} holds the values \eqn{v} with
  \eqn{c - h \le v \le c + h}{c - h <= v <= c + h}, where \eqn{h} is half
  the width. Windows are visited in the order of the sample (sorted first
  when the width is automatic); a window with more members than every
  earlier one always replaces the estimate.

  \code{window_mode} takes the mean of the members. Of equally populated
  windows, a later mean replaces the estimate only when the whole sample has
  a strictly smaller sum of squared deviations from it.

  \code{weighted_window_mode} weights each member by \eqn{1 - d / S}, where
  \eqn{d} is its squared distance from the centre and \eqn{S} the sum of
  these over the window. Of equally populated windows, a later one replaces
  the estimate only when its \eqn{S} is strictly smaller: the tightest
  window wins. A selected window whose members all equal its centre (one
  member, for instance) has \eqn{S = 0}, and its estimate is \code{NaN}.

  \strong{Weights.} With \code{weights}, a value of weight zero takes no
  part (neither centre nor member), a window's weight (the sum of its
  members' weights) takes the place of its member count, the mean is the
  weighted mean, the tie rule's deviation sums are weighted, and
  \code{weighted_window_mode} weighs a member by \eqn{w (1 - d / S)}{w * (1 -
  d / S)}, \eqn{S} staying the unweighted sum of squared distances. The
  automatic width takes the weighted type 6 quantiles and the effective
  count \eqn{(\sum w)^2 / \sum w^2}{(sum w)^2 / sum w^2} in place of
  \eqn{n}, and its 39 values (below) are values of positive weight: a
  sample of 100 values of which 70 have weight 0 is too few for it. Every
  weight 1 gives the unweighted result bit for bit. The
  order of operations is that of the companion library's header
  (valdor_extra.h); a bound over a sorted copy leaves out the windows too
  light to win, and each one that remains is summed over the whole sample. A negative, \code{NA} or infinite weight is an error.

  A sample holding \code{NA} or \code{NaN} gives an \code{NA} estimate
  (and an \code{NA} half-width when the width was automatic) unless
  \code{na.rm = TRUE}; an empty sample is an error. A mean or automatic
  width that overflowed the double range comes with a warning (see
  \code{\link{valdor-package}}); the \code{NaN} of a window with
  \eqn{S = 0} is the estimate and comes with none. The automatic width needs at least 39
  values for both quantiles to lie inside the sample; with fewer, the
  library clamps them to the first and last values, and the estimate is
  \code{NA} with a warning of class \code{"valdor_degenerate_warning"} that
  says so (give a width). A sample holding infinite values warns too.
}
\value{
  An object of class \code{"valdor_mode"} (see \code{\link{kernel_mode}}):
  a list with
  \item{mode}{the estimate.}
  \item{half_width}{the half-width \eqn{h} of the windows, half of the width
    given or of the automatic width. \code{$bandwidth}, its old name, still
    gives it, with a deprecation warning, until the next release.}
  \item{method}{\code{"window"} or \code{"weighted window"}.}
  \item{n}{the number of values the estimate was taken from.}
  \item{reason}{why the estimate is undefined (\code{NA}), or \code{NULL}.}
}
\seealso{\code{\link{vmode}}, \code{\link{kernel_mode}}, \code{\link{mode_summary}}}
\examples{
window_mode(faithful$eruptions)
weighted_window_mode(faithful$eruptions)

x <- c(1, 2, 3, 10, 10.5, 11)
window_mode(x, width = 2)$mode           # the first of the fullest windows
weighted_window_mode(x, width = 2)$mode  # the tightest of them
}
\keyword{smooth}
