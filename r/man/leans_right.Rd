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
  zero, as for a symmetric sample like \code{c(1, 2, 3)}, an empty sample,
  and a sample with a missing, \code{NaN} or infinite value (whose total is
  \code{NaN}) all give \code{FALSE}; use \code{na.rm = TRUE} to ask about
  the values that are present.
}
\value{
  \code{TRUE} or \code{FALSE}.
}
\examples{
leans_right(rivers)
leans_right(c(1, 2, 3))
leans_right(c(1, NA, 2, 10))
leans_right(c(1, NA, 2, 10), na.rm = TRUE)
}
\keyword{univar}
