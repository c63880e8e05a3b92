\name{kernel_bw}
\alias{kernel_bw}
\title{Rule-of-Thumb Kernel Bandwidth}
\description{
  The bandwidth that \code{\link{kernel_mode}} uses when none is given:
  \eqn{0.51 / n^{0.2}} times the smaller of the standard deviation and the
  interquartile range divided by 1.349.
}
\usage{
kernel_bw(x, sorted = FALSE, na.rm = FALSE)
}
\arguments{
  \item{x}{a numeric vector, of at least 3 values for the quartiles to lie
    inside the sample.}
  \item{sorted}{\code{TRUE} if \code{x} is already in ascending order, so
    that no sorted copy is made.}
  \item{na.rm}{if \code{TRUE}, missing values are removed first.}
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
  range (values whose spread exceeds it) comes with a warning.
}
\value{
  A single double.
}
\seealso{\code{\link{kernel_mode}}, \code{\link{kernel_density_at}}}
\examples{
kernel_bw(faithful$eruptions)
kernel_bw(c(1, 2, 4))

# Equal quartiles give a bandwidth of zero.
kernel_bw(c(0, 1, 1, 1, 1, 1, 1, 100))
}
\keyword{smooth}
