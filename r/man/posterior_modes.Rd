\name{posterior_modes}
\alias{posterior_modes}
\title{Kernel Modes of a Table of Posterior Draws}
\description{
  The kernel mode (MAP estimate) of every parameter of a table of draws,
  exactly, with bounded support for parameters that have it.
}
\usage{
posterior_modes(x, bounds = NULL, weights = NULL, bw = 0, na.rm = FALSE)
}
\arguments{
  \item{x}{the draws: a numeric matrix or data.frame (a column a
    parameter), a \code{draws} object of the posterior package, or an
    \code{mcmc} or \code{mcmc.list} object of coda (the chains one after
    the other).}
  \item{bounds}{\code{NULL}, or a named list from parameter name to
    \code{c(lower, upper)}, \code{NA} for no bound (\code{list(sigma = c(0,
    NA))}); see \code{\link{kernel_mode}}.}
  \item{weights}{\code{NULL}, or one weight per draw, shared by every
    parameter (importance weights, say).}
  \item{bw}{the bandwidth for every parameter, or 0 for each parameter's
    own rule-of-thumb bandwidth.}
  \item{na.rm}{if \code{TRUE}, missing draws are removed first.}
}
\value{
  A data.frame with a row per parameter (named by it) and the columns
  \code{mode}, \code{bandwidth} and \code{count} (the draws that took
  part).
}
\examples{
draws <- cbind(mu = rnorm(2000), sigma = rgamma(2000, 1.2))
posterior_modes(draws, bounds = list(sigma = c(0, NA)))
}
