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
mode_summary(x, na.rm = FALSE)

\method{print}{valdor_summary}(x, digits = 10L, \dots)

\method{plot}{valdor_summary}(x, main = "Mode estimates", xlab = "value",
     col = c("black", "firebrick", "darkgreen", "royalblue"), \dots)
}
\arguments{
  \item{x}{a numeric vector; for the methods, a summary.}
  \item{na.rm}{if \code{TRUE}, missing values are removed first.}
  \item{digits}{the number of significant digits to print.}
  \item{main, xlab}{the title and the label of the horizontal axis.}
  \item{col}{the colours of the density and of the kernel, window and
    weighted window estimates.}
  \item{\dots}{further arguments to \code{\link[graphics]{plot.histogram}}
    for \code{plot}; ignored by \code{print}.}
}
\details{
  The sample is sorted once, and every estimate uses its automatic
  bandwidth or width: \code{mode_summary(x)$kernel} is
  \code{kernel_mode(x)}, and so on. The density curve of the plot is the
  kernel density at the sample values (\code{\link{kernel_density_at}}) with
  the rule-of-thumb bandwidth. A sample holding \code{NA} gives \code{NA}
  estimates (printed \code{"unknown"} for the skewness) and cannot be
  plotted; use \code{na.rm = TRUE}.
}
\value{
  \code{mode_summary} returns an object of class \code{"valdor_summary"}: a
  list with
  \item{n}{the number of values.}
  \item{quantiles}{the quantiles at 0, 2.5, 25, 50, 75, 97.5 and 100 per
    cent, from \code{\link{vquantile}}.}
  \item{bandwidth}{the rule-of-thumb bandwidth, from \code{\link{kernel_bw}}.}
  \item{kernel, window, weighted}{the estimates of \code{\link{kernel_mode}},
    \code{\link{window_mode}} and \code{\link{weighted_window_mode}}.}
  \item{leans_right}{from \code{\link{leans_right}}.}
  \item{x}{the sorted sample.}
  The methods return their argument, invisibly.
}
\examples{
s <- mode_summary(faithful$eruptions)
s
plot(s)
}
\keyword{univar}
