/*
 * valdor: mode estimation and the sample statistics it builds on.
 *
 * Every entry works on one sample: `values`, the address of `count`
 * consecutive doubles owned by the caller, which no entry ever writes.
 * Results are fixed to the last bit by the order of operations of each
 * entry (IEEE double, round to nearest, no fused multiply-add, sums from
 * +0.0 in ascending index order). There is no error channel: inputs outside
 * an entry's limits give a defined result (often NaN), never a crash and
 * never a read outside values[0 .. count-1].
 *
 * Pointers are not checked. `values` may be null when the count is 0 or
 * less, since nothing is read then; each entry says which of its other
 * pointers must be valid whatever the count (a null one there faults). The
 * locations an entry writes (bandwidth, mode, positive) must not overlap one
 * another, the sample or the count.
 *
 * Arithmetic overflows as IEEE 754 does, in the order of each formula:
 * values whose sums, differences or squares exceed the double range give an
 * infinity there (the sum of a window of values near 1e308, the distance of
 * -1e308 from 1e308), and that infinity, or the NaN it leads to (inf - inf,
 * 0 * inf, inf / inf), passes through the rest of the formula like any other.
 *
 * Each entry states its cost: how its work grows with the count, on an
 * ascending sample or on any order.
 *
 * Host entries (skewcheck, kernestim, histestim, distestim) take every
 * argument by address and return nothing, so they can be called directly
 * through interfaces that pass vectors by reference. Value entries
 * (quantile, smoothPar, kernel) take scalars by value and return a double.
 *
 * All entries are reentrant and keep no state; concurrent calls may share a
 * sample and its count, but not a `bandwidth`, `mode` or `positive`.
 */
#ifndef VALDOR_H
#define VALDOR_H

#define VALDOR_VERSION_MAJOR 1
#define VALDOR_VERSION_MINOR 0
#define VALDOR_VERSION_PATCH 0

#if defined(_WIN32)
#  if defined(VALDOR_BUILDING)
#    define VALDOR_API __declspec(dllexport)
#  else
#    define VALDOR_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define VALDOR_API __attribute__((visibility("default")))
#else
#  define VALDOR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * skewcheck: does the sample lean right?
 * Reads:   *count, then values[0 .. *count-1] twice: the mean, then the sum
 *          of pow(v - mean, 3.0) in index order from +0.0.
 * Writes:  1 to *positive only when that sum is greater than zero;
 *          otherwise *positive is left as the caller set it (0 is never
 *          written).
 * Returns: nothing.
 * Limits:  count and positive must be valid. *count < 1 reads no element
 *          and writes nothing; a NaN or infinity in the sample makes the
 *          sum NaN and writes nothing.
 * Cost:    linear, two passes; any order.
 */
VALDOR_API void skewcheck(const double *values, const int *count, int *positive);

/*
 * quantile: the type 6 sample quantile of probability prob.
 * Reads:   at most two elements, those around position
 *          prob * (count + 1) - 1 (floor and ceil of it).
 * Writes:  nothing.
 * Returns: the interpolation between those two elements; a position below
 *          the sample gives the first element, one beyond it the last.
 * Limits:  expects ascending order and does not check it. Exact within
 *          1 <= prob * (count + 1) <= count. count <= 0, or a NaN or
 *          infinite prob, returns NaN without reading anything.
 * Cost:    constant.
 */
VALDOR_API double quantile(const double *values, int count, double prob);

/*
 * smoothPar: the rule-of-thumb Gaussian kernel bandwidth.
 * Reads:   every element twice (mean, then the standard deviation with the
 *          divisor count - 1), and the quartiles through quantile.
 * Writes:  nothing.
 * Returns: (0.51 / count^0.2) * min(sd, (q3 - q1) / 1.349); a NaN sd yields
 *          the quartile term. 0 when the quartiles are equal; NaN for
 *          count <= 0.
 * Limits:  expects ascending order and count >= 3 (fewer values use the
 *          clamped quartiles of quantile).
 * Cost:    linear, two passes.
 */
VALDOR_API double smoothPar(const double *values, int count);

/*
 * kernel: the Gaussian kernel density of the whole sample at values[center].
 * Reads:   every element; any order.
 * Writes:  nothing.
 * Returns: (1 / (h * count)) * the sum, in index order from +0.0, of
 *          exp(-((v - values[center]) / h)^2 / 2) * 0.39894228037538715,
 *          h the bandwidth.
 * Limits:  a bandwidth of 0 gives NaN. count <= 0, or center outside
 *          0 .. count-1, returns NaN without reading anything.
 * Cost:    linear, at most count calls of exp (a term that cannot change
 *          the sum is not formed).
 */
VALDOR_API double kernel(const double *values, int count, double bandwidth, int center);

/*
 * kernestim: the sample value of largest kernel density.
 * Reads:   *count, *bandwidth, then the elements: the densities of kernel
 *          (every element, in index order from +0.0). When *bandwidth
 *          compares equal to zero (+0.0 or -0.0) it asks for the bandwidth
 *          of smoothPar, which needs ascending order.
 * Writes:  *bandwidth only when it asks for smoothPar's, with that
 *          bandwidth (NaN for *count < 1), before any density is computed;
 *          any other bandwidth (negative, infinite or NaN too) is used as
 *          given and never written. *mode always: a sample value copied
 *          exactly, or NaN for *count < 1.
 * Returns: nothing. The mode is the first of the values of largest density
 *          (strict comparisons in index order), and a NaN density never
 *          wins: one NaN in the sample, a non-finite values[0], a zero, NaN
 *          or infinite bandwidth, or an automatic bandwidth of zero (equal
 *          quartiles) gives values[0], without computing any density.
 * Limits:  count, bandwidth and mode must be valid. *count < 1 reads no
 *          element. The automatic bandwidth expects ascending order and
 *          does not check it.
 * Cost:    n = *count. One linear pass for the bandwidth when zero asks for
 *          it. For a bandwidth in [2^-500, 2^500], a bounded search with the
 *          same result: upper bounds on the densities from bins of a sorted
 *          copy of the finite values (an ascending sample is its own and is
 *          read in place; from 4,096 values on, a radix sort in O(n) makes
 *          the others), refined level by level about the values still in
 *          question, and the density computed, in O(n) each, only where a
 *          bound cannot rule a value out. A bound rules out a value only
 *          when its density is below the largest by more than the bound's
 *          margins: the bins' slack, which finer bins shrink, and the
 *          rounding of the n-term
 *          sum, which nothing shrinks (half a unit in the last place of the
 *          sum for each addition that can round up, and no more than its
 *          term: mostly the additions of the values within about 8
 *          bandwidths, and on an ascending sample less for those added while
 *          the sum was still small). Near a smooth peak the density falls
 *          like the square of the distance, so the values left are a band
 *          whose width grows as the square root of that margin, and their
 *          count grows with n: a call is O(n) for the copy and each level's
 *          bounds, plus O(n) for each value of the band. Counted (normal
 *          sample, automatic bandwidth, ascending): 20 densities at 10^6
 *          values, 16 at 3*10^6, 28 at 5*10^6, 36 at 10^7; shuffled, 20 at
 *          10^6 and 41 at 10^7; two-mode, lognormal, gamma and
 *          autocorrelated samples 12 to 16 at 10^6 and 54 to 112 at 10^7.
 *          Where the densities are nearly all equal, few can be ruled out
 *          and a call costs about what computing every density costs,
 *          O(n^2): an exactly evenly spaced sample has, in its interior,
 *          densities equal to within rounding (6*10^-16 apart at 3*10^4
 *          values), below any bound's rounding margin, so each must be
 *          summed. A near-regular sample is told apart by the bins'
 *          higher moments: a grid of 3*10^4 values jittered by 10^-3 of
 *          its spacing has interior densities within 2.8*10^-8 of each
 *          other, and a bound of slack eps (relative) leaves the values
 *          within eps of the largest, 368 of them for 10^-9, 37 for
 *          10^-11. Once a level of bins rules out little, the search
 *          expands each bin's terms to the third order (its third and
 *          fourth moments, with a rigorous remainder), whose slack is about
 *          10^-10 on bins of nine values (w^4 / 500, w the width in
 *          bandwidths) against about w^3 / 2 to the second order: that
 *          grid computes 37 densities in 0.06 s, where computing every one
 *          (25,733 before) took 2.5 s.
 *          The copy (none for an ascending sample) and the bins are per-call
 *          heap scratch, 16 bytes a value plus the bins (at most about 290 bytes a value more, for values
 *          spread so thin that each has a bin of its own), freed before
 *          returning; sorting the copy takes 16 bytes a value more while it
 *          runs, and sorts by comparison, to the same order, without them.
 *          If the copy or the bins cannot be had, or the bandwidth is
 *          outside that range, or the sample is small enough (a few hundred
 *          values) that computing every density is as cheap, every density
 *          is computed, O(n^2), with no scratch and the same result.
 */
VALDOR_API void kernestim(const double *values, const int *count, double *bandwidth, double *mode);

/*
 * histestim: the mean of the members of the most populated window
 * [c - h, c + h] around each sample value c, h being the half-width.
 * Reads:   *count, *bandwidth (the full window width), every element. Zero
 *          (+0.0 or -0.0) asks for the automatic width
 *          (quantile(0.975) - quantile(0.025)) / sqrt(count).
 * Writes:  *bandwidth always, with the half-width h, also for *count <= 0;
 *          *mode only when some window has a member (not for *count <= 0,
 *          a NaN or negative width on distinct values, or an all-NaN
 *          sample).
 * Returns: nothing. Of equally populated windows the first wins unless a
 *          later mean has a strictly smaller sum of squared deviations of
 *          the whole sample.
 * Limits:  count, bandwidth and mode must be valid. The automatic width
 *          needs ascending order and at least 39 values for its quantiles
 *          to lie inside the sample.
 * Cost:    n = *count. Only the windows of the largest member count M are
 *          summed (the others cannot decide the estimate). An ascending
 *          sample with a finite half-width takes O(n) to find every count,
 *          plus M additions for each window of M members with a run of its
 *          own, plus a pass over the sample for each tie whose two
 *          deviation sums are too close for a bound on their rounding to
 *          settle. Any other order, from 64 values on: a sorted copy of the
 *          values gives every count in O(n log n), and each window of M
 *          members with members of its own is summed in O(M log M) or
 *          O(n), whichever is less. The copy is heap scratch of 32 bytes
 *          per value, freed before return; sorting it (a radix sort, O(n))
 *          takes 16 bytes per value more while it runs, and sorts by
 *          comparison to the same order without them. If the copy cannot be
 *          obtained, and below 64 values, every window is counted over the
 *          whole sample, O(n^2), with the same result.
 */
VALDOR_API void histestim(const double *values, const int *count, double *bandwidth, double *mode);

/*
 * distestim: a distance-weighted mean over the windows of histestim.
 * Reads:   as histestim (same width rule, same windows).
 * Writes:  *bandwidth always, with the half-width; *mode only when some
 *          window has a member.
 * Returns: nothing. The estimate is the mean of the window's members
 *          weighted by 1 - d / S (d a member's squared distance from the
 *          centre, S their sum); of equally populated windows the one of
 *          strictly smallest S wins. A selected window whose S is 0 (one
 *          member, or all members equal, as in 2, 2, 2) gives the estimate
 *          NaN; this is the defined result, not an error.
 * Limits:  count, bandwidth and mode must be valid; the automatic width as
 *          for histestim.
 * Cost:    as for histestim, with a window's scatter in place of its sum
 *          and no tie pass: each window of the largest count with a centre
 *          value of its own forms its scatter, then one pass for the
 *          weights of the selected window. An ascending sample with a
 *          finite half-width uses no working storage; any other order, from
 *          64 values on, takes the heap scratch of histestim (32 bytes per
 *          value, 16 more while the copy is sorted), and without it the
 *          O(n^2) scans give the same result. Nothing beyond a few
 *          scalars is taken from the caller's stack, but for 8 KiB of
 *          counts while a copy of 4,096 values or more is sorted.
 */
VALDOR_API void distestim(const double *values, const int *count, double *bandwidth, double *mode);

#ifdef __cplusplus
}
#endif

#endif /* VALDOR_H */
