\name{posterior_modes}
\alias{posterior_modes}
\title{Modes of a Table of Posterior Draws}
\description{
  The mode (MAP estimate) of every parameter of a table of draws, exactly:
  the kernel mode by default, with bounded support for parameters that have
  it, or either window mode; optionally with a bootstrap interval of each,
  and with the parameters shared by forked processes.
}
\usage{
posterior_modes(x, bounds = NULL, weights = NULL, bw = 0, na.rm = FALSE,
                method = c("kernel", "window", "weighted_window", "weighted"),
                workers = 1L, interval = NULL)
}
\arguments{
  \item{x}{the draws: a numeric matrix or data.frame (a column a
    parameter), a \code{draws} object of the posterior package, or an
    \code{mcmc} or \code{mcmc.list} object of coda (the chains one after
    the other).}
  \item{bounds}{\code{NULL}, or a named list from parameter name to
    \code{c(lower, upper)}, \code{NA} for no bound (\code{list(sigma = c(0,
    NA))}); see \code{\link{kernel_mode}}. The kernel method only.}
  \item{weights}{\code{NULL}, or one weight per draw, shared by every
    parameter (importance weights, say).}
  \item{bw}{the bandwidth (kernel) or full width (window methods) for every
    parameter, or 0 for each parameter's own automatic choice.}
  \item{na.rm}{if \code{TRUE}, missing draws are removed first.}
  \item{method}{the estimator, as in \code{\link{vmode}}: \code{"kernel"}
    (\code{\link{kernel_mode}}), \code{"window"} (\code{\link{window_mode}})
    or \code{"weighted_window"} (\code{\link{weighted_window_mode}}; also
    spelt \code{"weighted"}).}
  \item{workers}{a whole number of processes that share the parameters
    (forked, on Unix; elsewhere the parameters are taken in turn here).}
  \item{interval}{\code{NULL} (no interval), \code{TRUE} (the defaults of
    \code{\link{mode_interval}}) or a named list of \code{mode_interval}'s
    options \code{conf}, \code{R}, \code{type} and \code{use.boot}; it takes
    neither \code{weights} nor \code{bounds}, since the bootstrap resamples
    the draws alone.}
}
\details{
  Each parameter's row is that of the one-parameter function on its column
  (\code{kernel_mode(x[, k], bw, weights = weights, bounds = bounds[[k]])}
  and so on), to the last bit. With \code{workers} greater than 1 the
  parameters are cut into that many contiguous blocks, each computed in a
  forked child process (as \code{\link{kernel_mode}(workers =)} shares its
  densities); the children's results come back serialized, which keeps every
  bit, and the warnings they raised are raised again here, in parameter
  order. The table and its warnings are therefore those of \code{workers =
  1}. Ctrl-C ends the wait at once and kills the children.

  With \code{interval}, a seed is drawn from R's generator for each
  parameter in turn (\code{sample.int(.Machine$integer.max, ncol(x))}), and
  each parameter's resamples are drawn by \code{\link{mode_interval}} after
  \code{set.seed()} of its own seed, with the estimate's method and
  \code{bw} (0: each resample chooses its own automatic bandwidth or
  width). The intervals therefore do not depend on \code{workers}, and
  \code{set.seed()} before the call reproduces them; afterwards R's
  generator stands where drawing the seeds left it, whatever the workers.
}
\value{
  A data.frame with a row per parameter (named by it) and the columns
  \code{mode}, \code{bandwidth} (the window methods: \code{half_width}) and
  \code{count} (the draws that took part, those of positive weight with
  \code{weights}), and with \code{interval} also \code{low} and
  \code{high}, the ends of each parameter's interval.
}
\seealso{
  \code{\link{kernel_mode}}, \code{\link{window_mode}},
  \code{\link{mode_interval}}.
}
\examples{
draws <- cbind(mu = rnorm(2000), sigma = rgamma(2000, 1.2))
posterior_modes(draws, bounds = list(sigma = c(0, NA)))
posterior_modes(draws, method = "window", workers = 2)
set.seed(1)
posterior_modes(draws[1:300, ], interval = list(R = 199))
}
