\name{kernel_density_at}
\alias{kernel_density_at}
\title{Gaussian Kernel Density at Every Sample Value}
\description{
  The Gaussian kernel density estimate of the whole sample, evaluated at
  each of its own values: the densities among which
  \code{\link{kernel_mode}} chooses.
}
\usage{
kernel_density_at(x, bw = kernel_bw(x), na.rm = FALSE)
}
\arguments{
  \item{x}{a numeric vector, in any order.}
  \item{bw}{the bandwidth, the standard deviation of the kernel, in the
    units of \code{x}: a positive finite number (0, negative, \code{NA},
    \code{NaN} and infinite bandwidths are errors), or a rule's name as
    \code{\link{kernel_bw}} takes it (\code{"nrd0"}, for instance).}
  \item{na.rm}{if \code{TRUE}, missing values are removed first (the
    default bandwidth is then that of the remaining values); otherwise a
    missing value makes every density \code{NA}.}
}
\details{
  The density at a value \eqn{c} is
  \eqn{(1 / (h n)) \sum_i 0.39894228037538715 \exp(-((x_i - c) / h)^2 / 2)},
  the sum taken in the order of \code{x}, every term included. A bandwidth
  so small that \eqn{1 / (h n)} exceeds the largest double gives infinite
  densities with a warning. The evaluation checks for a user interrupt
  between slices of the sample, so a long one can be stopped.
}
\value{
  A double vector as long as \code{x} (after removing missing values),
  the density at each value in the order of \code{x}.
}
\seealso{\code{\link{kernel_mode}}, \code{\link{kernel_bw}}}
\examples{
x <- c(1, 2, 2.5, 7)
kernel_density_at(x, bw = 1)
x[which.max(kernel_density_at(x, bw = 1))]
kernel_mode(x, bw = 1)$mode
}
\keyword{smooth}
