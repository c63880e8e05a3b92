\name{leans_right}
\alias{leans_right}
\title{Sign of the Skewness}
\description{
  Whether the sample leans right: whether the cubed deviations of its
  values from their mean sum to a positive total.
}
\usage{
leans_right(x, na.rm = FALSE)
}
\arguments{
  \item{x}{a numeric vector, in any order.}
  \item{na.rm}{if \code{TRUE}, missing values are removed first.}
}
\details{
  The answer is \code{TRUE} only for a positive total. A total of exactly
  zero, as for a symmetric sample like \code{c(1, 2, 3)}, and a sample with
  an infinite value (whose total is \code{NaN}) give \code{FALSE}. A sample
  holding \code{NA} or \code{NaN} gives \code{NA}; use \code{na.rm = TRUE}
  to ask about the values that are present. An empty sample is an error.
  When the cubes overflow the double range
  (\code{leans_right(c(0, 0, 0, 3e103))} is \code{FALSE} for that reason),
  the answer comes with a warning.
}
\value{
  \code{TRUE}, \code{FALSE} or \code{NA}.
}
\examples{
leans_right(rivers)
leans_right(c(1, 2, 3))
leans_right(c(1, NA, 2, 10))
leans_right(c(1, NA, 2, 10), na.rm = TRUE)
}
\keyword{univar}
