\name{kernel_bw}
\alias{kernel_bw}
\title{Kernel Bandwidth by a Named Rule}
\description{
  The bandwidth that \code{\link{kernel_mode}} uses when none is given, the
  library's rule: \eqn{0.51 / n^{0.2}} times the smaller of the standard
  deviation and the interquartile range divided by 1.349; or that of a named
  rule users know: Scott's and Silverman's as \code{scipy.stats.gaussian_kde}
  defines them, \code{\link[stats]{bw.nrd0}} and \code{\link[stats]{bw.nrd}}.
}
\usage{
kernel_bw(x, rule = "valdor", sorted = FALSE, na.rm = FALSE, weights = NULL)
}
\arguments{
  \item{rule}{\code{"valdor"} (the library's rule, the default),
    \code{"scott"}, \code{"silverman"}, \code{"nrd0"} or \code{"nrd"}.}
  \item{x}{a numeric vector, of at least 3 values for the quartiles to lie
    inside the sample.}
  \item{sorted}{\code{TRUE} if \code{x} is already in ascending order, so
    that no sorted copy is made.}
  \item{na.rm}{if \code{TRUE}, missing values are removed first (with
    their weights).}
  \item{weights}{one finite weight \eqn{\ge 0} a value, for the library's
    weighted rule (the named rules take none); a value of weight 0 is left
    out.}
}
\details{
  The standard deviation has the divisor \eqn{n - 1} and is computed in two
  passes, from the finished mean; the quartiles are those of
  \code{\link{vquantile}}. The smaller spread is chosen by a strict
  comparison: when the standard deviation is \code{NaN} (an infinite value
  is enough) the quartile term is used, and a \code{NaN} quartile term gives
  \code{NaN}. The bandwidth is 0 when the quartiles are equal. For fewer
  than 3 values the quartiles are the first and last values. A sample
  holding \code{NA} or \code{NaN} gives \code{NA} unless \code{na.rm =
  TRUE}; an empty sample is an error. A bandwidth that overflowed the double
  range (values whose spread exceeds it) comes with a warning; so do a
  bandwidth of 0 and a sample holding infinite values (class
  \code{"valdor_degenerate_warning"}).

  With \code{weights} it is the library's weighted rule, the bandwidth that
  \code{kernel_mode(x, weights = )} chooses: \eqn{0.51 / n_{eff}^{0.2}}{0.51
  / n_eff^0.2} times the smaller of the weighted standard deviation and the
  weighted quartile range over 1.349, with the effective count
  \eqn{n_{eff} = (\sum w)^2 / \sum w^2}{n_eff = (sum w)^2 / sum w^2}, over
  the values of positive weight (the order of operations is that of
  \code{valdor_weighted_smoothpar} in the companion library's header).
  Unit weights give the unweighted bits. A weight that is negative,
  \code{NA} or infinite is an error; an \code{NA} value of positive
  weight gives \code{NA}.

  The named rules are computed from the sorted sample in this order of
  double operations (the same as the Python package's, to the last bit):
  the mean is \eqn{(((0 + x_1) + x_2) + \dots + x_n) / n}, the standard
  deviation \eqn{s = \sqrt{S / (n - 1)}} with \eqn{S} the sum from 0 in
  order of \eqn{d_i d_i}, \eqn{d_i = x_i - \bar x}{d[i] = x[i] - mean}; the
  quartile range is that of \code{quantile(x, type = 7)}, in its operations.
  \code{"scott"} is \eqn{n^{-0.2} s}, \code{"silverman"}
  \eqn{(3n/4)^{-0.2} s} (the factors of \code{gaussian_kde} times the
  standard deviation), \code{"nrd0"} \eqn{0.9 \, l \, n^{-0.2}} with
  \eqn{l} the smaller of \eqn{s} and the quartile range over 1.34, or
  \eqn{s}, \eqn{|x_1|} or 1 where that is 0, and \code{"nrd"}
  \eqn{1.06 \min(s, \mathrm{IQR}/1.34) n^{-0.2}}. R's own \code{bw.nrd0} and
  \code{bw.nrd} add in long double, so they agree with these to rounding.
  A named rule needs at least 2 finite values (an error otherwise).

  Where the standard deviation is the smaller term in both (most normal
  samples), the library's rule is \eqn{0.51 / 0.9 = 0.5667} times
  \code{"nrd0"} and 0.51 times \code{"scott"}: about half of what the
  common rules give.
}
\value{
  A single double.
}
\seealso{\code{\link{kernel_mode}}, \code{\link{kernel_density_at}}}
\examples{
kernel_bw(faithful$eruptions)
kernel_bw(c(1, 2, 4))
x <- faithful$eruptions
sapply(c("valdor", "scott", "silverman", "nrd0", "nrd"), function(r) kernel_bw(x, rule = r))
all.equal(kernel_bw(x, rule = "nrd0"), bw.nrd0(x))

# Equal quartiles give a bandwidth of zero.
kernel_bw(c(0, 1, 1, 1, 1, 1, 1, 100))

# The weighted rule; unit weights give the unweighted one.
kernel_bw(x, weights = x)
identical(kernel_bw(x, weights = rep(1, length(x))), kernel_bw(x))
}
\keyword{smooth}
