\name{vmode}
\alias{vmode}
\title{Mode Estimate by Any of the Three Methods}
\description{
  One entry to the three mode estimates: \code{vmode(x, "kernel", bw = h)}
  is \code{kernel_mode(x, bw = h)}, \code{vmode(x, "window", width = w)} is
  \code{window_mode(x, width = w)} and \code{vmode(x, "weighted", width = w)}
  is \code{weighted_window_mode(x, width = w)}. (\code{\link{mode}} is R's
  storage mode of an object, hence the name.)
}
\usage{
vmode(x, method = c("kernel", "window", "weighted_window", "weighted"), bw = 0,
      width = 0, sorted = FALSE, na.rm = FALSE)
}
\arguments{
  \item{x}{a numeric vector.}
  \item{method}{\code{"kernel"} (the default), \code{"window"} or
    \code{"weighted_window"} (also spelt \code{"weighted"}, as everywhere a
    method is named), spelt out in full.}
  \item{bw}{the bandwidth of the kernel method, as in
    \code{\link{kernel_mode}}; giving it to a window method is an error.}
  \item{width}{the window width of the window methods, as in
    \code{\link{window_mode}}; giving it to the kernel method is an error.}
  \item{sorted, na.rm}{as in \code{\link{kernel_mode}}.}
}
\value{
  The object of class \code{"valdor_mode"} that the chosen function
  returns, with the same \code{mode}, \code{bandwidth} (kernel) or
  \code{half_width} (windows), \code{method} and \code{n}.
}
\seealso{\code{\link{kernel_mode}}, \code{\link{window_mode}}}
\examples{
x <- faithful$eruptions
vmode(x)
vmode(x, "window", width = 0.5)
identical(vmode(x, "weighted_window"), weighted_window_mode(x))
}
\keyword{smooth}
