/*
 * valdor_extra: the companion library of valdor, for what goes beyond the
 * seven entries of valdor.h (the front ends' parallel and report routines,
 * weighted and bounded estimates).
 *
 * It follows the rules of valdor.h: every result is fixed to the last bit by
 * the order of operations each entry states (IEEE double, round to nearest,
 * no fused multiply-add, sums from +0.0 in ascending index order); there is
 * no error channel, no state and no read outside the caller's arrays. Its
 * densities, bandwidths and quantiles are those of valdor.h's entries, bit
 * for bit, wherever an entry here says it uses one of them.
 *
 * Every name it exports begins with valdor_. It is its own shared library
 * (libvaldor_extra), found by CMake as valdor::extra and by pkg-config as
 * valdor-extra; a program may link it with libvaldor or without it.
 */
#ifndef VALDOR_EXTRA_H
#define VALDOR_EXTRA_H

#include "valdor.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * valdor_extra_version: the version of the companion library, so that a
 * binding that loads it at run time can check that it got the one it was
 * written for.
 * Reads: nothing.  Writes: nothing.
 * Returns: major * 10000 + minor * 100 + patch (10000 for 1.0.0), equal to
 *   VALDOR_VERSION_MAJOR, _MINOR and _PATCH of the header it was built with.
 * Limits: none.  Cost: constant.
 */
VALDOR_API int valdor_extra_version(void);

/* ---- Weighted and bounded kernel estimates ------------------------------
 *
 * A weight is a finite double >= 0, one a value; `weights` may be null for
 * a weight of 1 on every value. A value of weight zero (+0.0 or -0.0) takes
 * no part: its term is not formed (even for a NaN value) and it is no
 * candidate for a mode. Any weight that is negative, NaN or infinite makes
 * the result NaN. W is the sum of the weights in index order from +0.0.
 *
 * The weighted kernel sum at x adds, in index order from +0.0, over the
 * values of positive weight,
 *     fl(w_j * fl(fl(exp(a_j)) * 0.39894228037538715)),
 *     a_j = fl(-fl(u_j * u_j) * 0.5), u_j = fl(fl(p_j - x) / h),
 * p_j the value; a bounded density (reflection estimate) continues the same
 * sum over the mirror images p_j = fl(fl(lower + lower) - v_j) when the
 * lower bound is finite, then over fl(fl(upper + upper) - v_j) when the
 * upper bound is. The density is fl(fl(1 / fl(h * W)) * sum). Terms that
 * cannot change the sum are not formed; the result is the same. With unit
 * weights and no bounds each result is that of valdor.h's entry bit for
 * bit (kernel, smoothPar, kernestim). Bounds so far from the sample that
 * every image's term underflows to +0.0 give the unbounded bits.
 * A bound of -inf (lower) or +inf (upper) is no bound.
 */

/*
 * valdor_weighted_kernel: the weighted kernel density at values[center].
 * Reads values[0 .. count-1] and weights[0 .. count-1]; any order.
 * Returns: the density; NaN for count <= 0, center outside 0 .. count-1 or
 *   an invalid weight; a zero bandwidth gives NaN, as kernel does.
 * Limits: a total weight that overflows gives a density of 0 (or NaN).
 * Cost: linear, at most count calls of exp.
 */
VALDOR_API double valdor_weighted_kernel(const double *values, const double *weights, int count, double bandwidth,
                                         int center);

/*
 * valdor_bounded_kernel: the weighted reflection density at `at` in the
 * support [lower, upper].
 * Reads values and weights; any order.
 * Returns: the density; +0.0 for an `at` outside the support; NaN for
 *   count <= 0, an invalid weight, a NaN `at`, bounds that are NaN or with
 *   lower > upper, or a value of positive weight outside the support.
 * Cost: linear, at most three times count calls of exp.
 */
VALDOR_API double valdor_bounded_kernel(const double *values, const double *weights, int count, double bandwidth,
                                        double lower, double upper, double at);

/*
 * valdor_weighted_smoothpar: the weighted rule-of-thumb bandwidth
 * (0.51 / n_eff^0.2) * min(sd, (q3 - q1) / 1.349) over the values of
 * positive weight, in this order (sums in index order from +0.0):
 *     W = sum w, W2 = sum fl(w * w), ratio = fl(W2 / W),
 *     n_eff = fl(W / ratio)  (the effective count (sum w)^2 / sum w^2),
 *     mean = fl(sum fl(w * v) / W), S = sum fl(w * fl(fl(v - mean)^2)),
 *     sd = pow(fl(S / fl(W - ratio)), 0.5).
 * The quartiles are weighted type 6 quantiles: with the weights brought to
 * a mean of 1 (c = fl(w / fl(W / m)), m the count of positive weights), the
 * k-th value sits at the cumulative sum C_k of the c, and the quantile of
 * probability p is the broken line through the points (C_k, v_k) at
 * P = fl(p * fl(C_m + 1)): v_k + fl(fl(v_(k+1) - v_k) * fl(fl(P - C_k) /
 * fl(C_(k+1) - C_k))) for C_k < P < C_(k+1); on a point, below the first or
 * beyond the last, that point's v as fl(v + fl(fl(v - v) * 0)).
 * sd < quartile term (strictly) takes sd, else the quartile term.
 * Reads every value and weight a few times; expects ascending values.
 * Returns: the bandwidth; unit weights give smoothPar's bits; NaN for an
 *   invalid weight or no positive weight. Cost: linear.
 */
VALDOR_API double valdor_weighted_smoothpar(const double *values, const double *weights, int count);

/*
 * valdor_weighted_kernestim: the weighted, possibly bounded kernel mode.
 * The candidates are the values of positive weight in index order, then
 * the finite lower bound, then the finite upper bound; the mode is the
 * candidate of largest density (the weighted reflection density when a
 * bound is finite, the weighted density otherwise), the first of equal
 * densities; a NaN density never wins, so a NaN value of positive weight,
 * a NaN or zero bandwidth give the first candidate.
 * Reads values[0 .. *count-1] and weights; any order, but ascending values
 *   when *bandwidth asks for the automatic one.
 * Writes: *bandwidth when it compares equal to zero, before any density:
 *   valdor_weighted_smoothpar's (NaN when the inputs are invalid); *mode
 *   always: a candidate copied exactly, or NaN for *count < 1, no positive
 *   weight, an invalid weight, bounds that are NaN or lower > upper, or a
 *   value of positive weight outside [lower, upper].
 * Limits: as kernestim's; the mode is never outside the bounds.
 * Cost: as kernestim's: for a bandwidth in [2^-500, 2^500] a bounded search
 *   (bounds on the weighted sums over bins of a sorted copy of the values
 *   and their images, 24 bytes a term), the direct O(n^2) search on small
 *   samples, other bandwidths, or when the scratch cannot be had. With
 *   every weight 1 (a null array, or one of ones) and no finite bound, the
 *   result is kernestim's bit for bit, and kernestim's own search gives it.
 */
VALDOR_API void valdor_weighted_kernestim(const double *values, const double *weights, const int *count, double lower,
                                          double upper, double *bandwidth, double *mode);

/* ---- Weighted window estimates ------------------------------------------
 *
 * The window estimators of valdor.h with a weight on each value (weights as
 * above: finite and >= 0, a zero weight taking its value out). The windows
 * are histestim's, [c - h, c + h] around each value c of positive weight;
 * their members are the values v of positive weight with c + h >= v and
 * v >= c - h. Sums run over a window's members (or over all values of
 * positive weight) in index order from +0.0.
 *   The weight of a window: W = sum w_j; it takes the place of the member
 *   count. A window without members is passed over.
 *   The automatic width (a *bandwidth comparing equal to zero, ascending
 *   values): fl(fl(q(0.975) - q(0.025)) / pow(n_eff, 0.5)), q the weighted
 *   type 6 quantile and n_eff the effective count of
 *   valdor_weighted_smoothpar; the half-width is fl(width * 0.5).
 * A null `weights` is the unweighted entry itself (histestim, distestim),
 * and an array of ones gives its bits too: W is then the member count
 * exactly and every fl(1 * x) is x.
 * Reads: *count, *bandwidth, values[0 .. *count-1], weights[0 .. *count-1].
 * Writes: *bandwidth always, with the half-width (NaN for an automatic
 *   width and an invalid weight); *mode when some window has a member, and
 *   NaN for an invalid weight.
 * Limits: as histestim's; the automatic width needs ascending values.
 * Cost: with weights, a sorted copy of the values and prefix sums of their
 *   weights (24 bytes a value, plus 8 for each window kept) bound every
 *   window's weight in O(n log n), and only the windows that the bound
 *   cannot rule out of the largest weight are summed in index order, O(n)
 *   each, with two passes more for each of histestim's ties. Without the
 *   scratch, or for a total weight below 2^-900 or above 2^1000, every
 *   window is summed: O(n^2), the same result.
 */

/*
 * valdor_weighted_histestim: the weighted mean of the window of largest
 * weight. A window's mean is fl(A / W), A = sum fl(w_j * v_j). Of windows
 * of equal weight a later mean a replaces the estimate b only when
 *     sum fl(w_j * fl(fl(v_j - b)^2)) > sum fl(w_j * fl(fl(v_j - a)^2)),
 * both over every value of positive weight: the first of equals stays.
 */
VALDOR_API void valdor_weighted_histestim(const double *values, const double *weights, const int *count,
                                          double *bandwidth, double *mode);

/*
 * valdor_weighted_distestim: distestim's distance-weighted mean with
 * weights, over the window of largest weight. A member weighs
 *     k_j = fl(w_j * fl(1 - fl(d_j / S))),  d_j = fl(fl(v_j - c)^2),
 * S = sum d_j the window's unweighted scatter (so 1 - d_j / S stays in
 * [0, 1] whatever the weights); the estimate is fl(sum fl(v_j * k_j) /
 * sum k_j). Of windows of equal weight the one of strictly smaller S wins;
 * a selected window with S = 0 gives NaN, as distestim's does.
 */
VALDOR_API void valdor_weighted_distestim(const double *values, const double *weights, const int *count,
                                          double *bandwidth, double *mode);

/* ---- kernestim in parts: the candidates, their densities, the choice -- */

/*
 * For a caller that spreads kernestim's densities over threads, processes or
 * tasks. With h the bandwidth kernestim uses (the one smoothPar gives, when
 * zero asks for it):
 *
 *   k = valdor_kernel_candidates(values, count, h, indices, count);
 *   valdor_kernel_densities(values, count, h, indices + s, m, densities + s)
 *       for slices [s, s + m) covering [0, k), from any threads;
 *   index = valdor_kernel_pick(indices, densities, k);
 *
 * gives the index whose value kernestim writes to *mode, for every sample,
 * bit for bit (the densities are kernel's, and the choice is kernestim's).
 * Between slices a caller may stop, for example on an interrupt.
 */

/*
 * valdor_kernel_candidates: the indices whose densities decide kernestim.
 * Reads:   count and, for count >= 1, every element; bandwidth as given (no
 *          zero for an automatic one: a zero bandwidth is kernestim's zero
 *          density shortcut below).
 * Writes:  indices[0 .. min(capacity, returned) - 1], in ascending order, and
 *          nothing else; capacity < 1 writes nothing (indices may be NULL).
 * Returns: the number of candidates, at most count, so a capacity of count
 *          always holds them all: the values of the bounded search's levels
 *          that no bound rules out (the first index of each run of equal
 *          values); 1 (index 0) where kernestim takes index 0 without a
 *          density (a NaN in the sample, a non-finite values[0], a zero, NaN
 *          or infinite bandwidth); count (every index) where kernestim
 *          computes every density: a bandwidth outside [2^-500, 2^500], a
 *          sample of a few hundred values, scratch that cannot be had. 0 for
 *          count < 1. The candidates are as many as the values whose
 *          densities no bound can tell apart from the largest: tens to
 *          hundreds on smooth samples, nearly every value on evenly spaced
 *          ones, whose interior densities are equal to within rounding.
 * Cost:    kernestim's bounded search without its final pass: the sorted copy
 *          and the levels of bins (O(n log n) and a density per level), with
 *          its per-call heap scratch, freed before returning.
 */
VALDOR_API int valdor_kernel_candidates(const double *values, int count, double bandwidth, int *indices, int capacity);

/*
 * valdor_kernel_candidates_ranked: the candidates with a bound on each one's
 * density, for callers that can stop computing densities early. With h as
 * above, k of them, and the densities taken in the order listed:
 *
 *   k = valdor_kernel_candidates_ranked(values, count, h, t, indices,
 *                                       bounds, count);
 *   best = -infinity; m = 0;
 *   while (m < k && !(bounds[m] < best)) { d[m] = density of indices[m];
 *                                          best = max(best, d[m]); ++m; }
 *   index = valdor_kernel_pick(indices, d, m);
 *
 * gives kernestim's index, bit for bit; so does any m from that one up to k,
 * so t threads may take slices of the list in order, each stopping at a
 * slice whose first bound is below the largest density any of them has
 * found. Why: each bound is at least its candidate's density, and every
 * index of the largest density D is listed; the loop stops at m only when
 * bounds[m] < best <= D, and bounds[j] <= bounds[m] for j > m, so no index
 * from m on has density D, and the pick among the first m sees every one
 * that has. (A NaN density never exceeds best, and where kernestim takes
 * index 0 without a density, or computes every density, the bounds are
 * +infinity: nothing stops early.)
 * Reads:   count and, for count >= 1, every element; bandwidth as given (no
 *          zero for an automatic one); sharers, the threads that will share
 *          the densities (below 1: one).
 * Writes:  indices[0 .. n - 1] and bounds[0 .. n - 1], n = min(capacity,
 *          returned), and nothing else; capacity < 1 writes nothing (the
 *          arrays may be NULL). In decreasing order of bound, equal bounds
 *          by ascending index; each index at most once, each bound at least
 *          kernel's density at that index (+infinity where nothing is
 *          bounded: index 0 alone, or every index in ascending order, in
 *          the cases valdor_kernel_candidates returns 1 or count).
 * Returns: the number of candidates, at most count (0 for count < 1). The
 *          list is valdor_kernel_candidates' in kind, not always the same
 *          list: the search prunes by numbers never above a density, which
 *          cost a third of one on smooth samples, and refines less the more
 *          sharers there are, leaving more candidates whose densities the
 *          threads share (on a sorted normal sample of 10^7 values with the
 *          automatic bandwidth: 52 for one sharer and for 8, where
 *          valdor_kernel_candidates lists 25; threads taking them in turn
 *          compute 35).
 * Cost:    valdor_kernel_candidates' search made cheaper: ascending values
 *          are read in place (no sorted copy), bins far from every
 *          candidate are not refined, a pruning number is computed at every
 *          third level, and sharers > 1 stop it sooner; with 8 sharers a
 *          sixth of valdor_kernel_candidates' time on that sample. Then
 *          O(k log k) to order the list.
 */
VALDOR_API int valdor_kernel_candidates_ranked(const double *values, int count, double bandwidth, int sharers,
                                               int *indices, double *bounds, int capacity);

/*
 * The ranked list in two steps, for callers whose threads can share its
 * first pass over a large sorted sample (the order and finiteness checks
 * and the first level of bins: a fifth of the list's time at 10^7 values).
 * With h as above, the sample in ascending order, and ranges [b_r, b_(r+1))
 * with b_0 = 0 < b_1 < ... < b_t = count:
 *
 *   m_r = valdor_kernel_first_bins(values, count, h, b_r, b_(r+1),
 *                                  bins_r, capacity_r)   (any threads)
 *   k = valdor_kernel_candidates_from_bins(values, count, h, t, bins,
 *                                          m_0 + ... + m_(t-1), indices,
 *                                          bounds, count)
 *
 * with bins the records of bins_0, bins_1, ... one after another, gives
 * valdor_kernel_candidates_ranked's list, the same indices and bounds in
 * the same order (the ranges' records are that entry's first level, cut at
 * the bins that start at or after each b_r). Where any m_r is -1 (values
 * out of order or not finite, a bandwidth outside [2^-500, 2^500]) the
 * caller takes valdor_kernel_candidates_ranked instead.
 */
#define VALDOR_KERNEL_BIN_DOUBLES 9

/*
 * valdor_kernel_first_bins: the first level of bins of one range of an
 * ascending sample, as records of VALDOR_KERNEL_BIN_DOUBLES doubles each:
 * its members (a run of consecutive values within a quarter bandwidth of
 * its first) and their moments, which only
 * valdor_kernel_candidates_from_bins reads.
 *          The range's bins are the sample's first-level bins that start
 *          at or after begin and before end (so ranges meeting at one
 *          index divide the level there, and together give it whole); b
 *          and e are the starts of the first of them and of the first
 *          after them, found by walking the level's bins from values[0],
 *          each end by a galloping search.
 * Reads:   values [begin - 1, end) and [b - 1, e), and a few values per
 *          bin before them (on the walk, which trusts them: the other
 *          ranges check them); count; bandwidth.
 * Writes:  bins[0 .. 9 m - 1], m = min(capacity, returned); nothing for
 *          capacity < 1.
 * Returns: the number of bins of the range (at most e - b; a capacity that
 *          large always holds them); 0 for a range where no bin starts;
 *          -1, writing nothing, when begin and end are not 0 <= begin <=
 *          end <= count, the bandwidth is outside [2^-500, 2^500], a value
 *          checked is not finite or not in ascending order, or scratch
 *          cannot be had.
 * Limits:  reentrant: threads may build their ranges at once.
 * Cost:    linear in the range (two passes, a division a value in each),
 *          and O(log count) a bin before it for the walk.
 */
VALDOR_API int valdor_kernel_first_bins(const double *values, int count, double bandwidth, int begin, int end,
                                        double *bins, int capacity);

/*
 * valdor_kernel_candidates_from_bins: valdor_kernel_candidates_ranked from
 * the first level's records, which valdor_kernel_first_bins wrote for these
 * values and bandwidth (unchanged since), for ranges that cover the sample
 * in order, given one after another: bin_count records in all.
 * Reads:   values, bandwidth, sharers, as valdor_kernel_candidates_ranked;
 *          bins[0 .. 9 bin_count - 1]. Records that do not tile 0 .. count-1
 *          in order, or whose first and last values are not the sample's,
 *          make it valdor_kernel_candidates_ranked itself (their moments
 *          are not checked: records from anywhere else give no guarantee).
 * Writes:  indices and bounds, as valdor_kernel_candidates_ranked.
 * Returns: as valdor_kernel_candidates_ranked.
 * Cost:    valdor_kernel_candidates_ranked's without its order and NaN
 *          checks and without building the first level.
 */
VALDOR_API int valdor_kernel_candidates_from_bins(const double *values, int count, double bandwidth, int sharers,
                                                  const double *bins, int bin_count, int *indices, double *bounds,
                                                  int capacity);

/*
 * valdor_kernel_densities: kernel's density at values[indices[j]] for each
 * j < k, bit for bit what kernel(values, count, bandwidth, indices[j]) gives.
 * Reads:   every element (count >= 1), indices[0 .. k - 1].
 * Writes:  densities[0 .. k - 1]; NaN for an index outside [0, count) (every
 *          index when count < 1). Nothing for k < 1.
 * Limits:  reentrant: threads may compute disjoint slices at once.
 * Cost:    one O(n) order check, then each density as kernel computes it
 *          (on an ascending sample only the terms that can count).
 */
VALDOR_API void valdor_kernel_densities(const double *values, int count, double bandwidth, const int *indices, int k,
                                        double *densities);

/*
 * valdor_kernel_densities_in_turn: the densities of a ranked list
 * (valdor_kernel_candidates_ranked), taken in turn by threads that share a
 * cursor, the list ending at a position whose bound is below the largest
 * density any of them has found. With the list's k indices and bounds:
 *
 *   turns = {0, k}; best = -infinity;
 *   each of t threads: while (valdor_kernel_densities_in_turn(values,
 *       count, h, indices, bounds, k, most, turns, &best, d) == most) {}
 *   index = valdor_kernel_pick(indices, d, turns[1]);
 *
 * gives kernestim's index, bit for bit, once every thread's last call has
 * returned (a thread may also stop between calls, for example on an
 * interrupt; the work is then unfinished). Each call takes positions from
 * turns[0] on, one at a time, while they are below turns[1]: a position
 * whose bound is below *best ends the list there (turns[1] falls to it);
 * any other has its density computed into d and *best raised to it. Why:
 * every position below the final turns[1] was taken and not skipped, so its
 * density is in d. A position from turns[1] on has a bound no larger than
 * the one that ended the list, which was below a density found, so below
 * the largest density D; each bound is at least its density, so no index of
 * density D is there. (Where kernestim computes every density, or takes
 * index 0, the bounds are +infinity and the list does not end early.) Some
 * positions from turns[1] on may have densities too, from calls that took
 * them before the list ended; the pick need not see them.
 * Reads:   every element (count >= 1); indices and bounds [0 .. k - 1];
 *          turns[0 .. 1] and *best, which the threads share and change with
 *          atomic operations (a naturally aligned int pair and double, which
 *          nothing else touches meanwhile).
 * Writes:  d[p] (densities) for each position p it computes: kernel's
 *          density at values[indices[p]], NaN for an index outside
 *          [0, count); turns and *best as above. Nothing for most < 1 or
 *          k < 1.
 * Returns: the densities this call computed: most, or fewer when no
 *          position was left to take (the list done, or ended by a bound).
 * Limits:  reentrant: the threads' calls run at once.
 * Cost:    one O(n) order check per call that computes a density (none for
 *          a call that finds no position left; valdor_kernel_densities makes
 *          one per slice), then at most `most` densities, each as kernel
 *          computes it.
 */
VALDOR_API int valdor_kernel_densities_in_turn(const double *values, int count, double bandwidth, const int *indices,
                                               const double *bounds, int k, int most, int *turns, double *best,
                                               double *densities);

/*
 * valdor_kernel_pick: kernestim's choice among the indices and their
 * densities: taken in ascending index order, the smallest index stands first
 * and only a strictly larger density replaces the best so far. So the
 * largest density wins, the smallest index of equal ones (-0.0 equals +0.0),
 * a NaN density never wins, and a NaN density at the smallest index keeps
 * that index. The order of the pairs given does not matter.
 * Reads:   indices[0 .. k - 1], densities[0 .. k - 1].  Writes: nothing.
 * Returns: the index chosen; -1 for k < 1.
 * Cost:    O(k).
 */
VALDOR_API int valdor_kernel_pick(const int *indices, const double *densities, int k);

/* ---- The modes of the kernel density ---------------------------------- */

/*
 * The min_prominence the front ends default to: a peak is reported when it
 * rises at least this part of the highest density above the valley towards
 * higher ground. With the library's bandwidth (about half of the common
 * rules of thumb) it hides the bumps that single values make in the tails
 * and keeps the components of a mixture.
 */
#define VALDOR_MODES_MIN_PROMINENCE 0.1

/*
 * valdor_modes: every mode of the kernel density of the sample, left to
 * right, with its prominence and its basin.
 * Reads values[0 .. count-1] (count < 1: none). The densities are those of
 * kernel() with this bandwidth, on this array as given, each at the first
 * index holding its value: f_1 .. f_k at the distinct finite values
 * v_1 < .. < v_k (+0.0 and -0.0 are one value; a value is reported with the
 * bits of the first element holding it; infinite values only count in n of
 * kernel()'s 1 / (h n)).
 * - A peak is an i with f_i > f_(i-1) (or i = 1) and f_i >= f_(i+1) (or
 *   i = k): the leftmost value of a plateau.
 * - Its prominence is fl(f_i - s_i): on each side the base is the lowest
 *   density between the peak and the nearest value of strictly higher
 *   density, or +0.0 when there is none on that side (beyond the sample the
 *   density falls to zero); the saddle s_i is the higher base.
 * - A mode is a peak of the highest density, or one whose prominence is at
 *   least fl(min_prominence * highest density); 0 keeps every peak, a
 *   negative value too, a NaN one only the highest.
 * - A mode on a plateau of the highest density is located at the value of
 *   that plateau whose first index is smallest: kernestim's pick with this
 *   bandwidth on this array is always one of the locations.
 * - Between adjacent modes the boundary is the lowest density (the leftmost
 *   of equals) and belongs to the basin on its right; basin_low and
 *   basin_high are the first and last distinct values of a basin (v_1 and
 *   v_k at the ends), and mass is fl(m / n), m the finite elements in the
 *   basin and n all finite elements.
 * Writes: row i of the report to location[i], density[i], prominence[i],
 *   basin_low[i], basin_high[i] and mass[i], for i below both the count
 *   returned and capacity; nothing at or beyond capacity (the arrays may be
 *   null when capacity < 1). A NaN among the values, or a bandwidth that is
 *   not a positive finite number (0 too: its densities are NaN), gives one
 *   row of NaN.
 * Returns: the number of rows of the report, also when it exceeds capacity
 *   (call again with that capacity); 0 when no value is finite; -1, with
 *   nothing written, when scratch memory cannot be had.
 * Limits: none; min_prominence is used as given. Cost: a sort of a copy of
 *   the finite values and the densities of the values that bounds on the
 *   densities cannot rule out; with min_prominence > 0, around the top of
 *   a peak or the bottom of a valley where the densities lie within half
 *   the threshold of each other, only those of the values that may be its
 *   highest (lowest) density, as for kernestim's mode (all of them where
 *   two values share that density exactly); around the highest density
 *   this holds for the values within half the threshold of it whatever
 *   lies beside them (all of them where another value has the highest
 *   density too).
 */
VALDOR_API int valdor_modes(const double *values, int count, double bandwidth, double min_prominence, int capacity,
                            double *location, double *density, double *prominence, double *basin_low,
                            double *basin_high, double *mass);

/*
 * valdor_weighted_modes: every mode of the weighted, possibly bounded,
 * kernel density, left to right, with its prominence and its basin: the
 * report of valdor_modes on other densities and masses (weights and bounds
 * as in the weighted kernel estimates above; -inf and +inf for no bound).
 * Reads values[0 .. count-1] and weights[0 .. count-1] (weights null: every
 *   weight 1); any order.
 * - The points: v_1 < .. < v_k, the distinct finite values of positive
 *   weight (+0.0 and -0.0 are one value, reported with the bits of the
 *   first element of positive weight holding it; a value of weight zero is
 *   no point, even a NaN one), with the finite lower bound put before v_1
 *   and the finite upper bound after v_k, unless a value equals it (a value
 *   at a bound is that point, with the value's bits; -0.0 at a bound of 0
 *   too). So the density is searched at the bounds themselves, as
 *   valdor_weighted_kernestim searches them.
 * - f_i, the density at each point: valdor_bounded_kernel's (with no bound,
 *   valdor_weighted_kernel's) at that point, on this array as given: the
 *   weighted sum in index order from +0.0, its images in the lower bound,
 *   then in the upper, times fl(1 / fl(h * W)), W the sum of every weight
 *   in index order from +0.0 (the weights of infinite values included).
 * - Peaks, prominences, modes and boundaries are valdor_modes' rules on
 *   these points and densities. On a plateau of the highest density the
 *   location is the value with the smallest first index, a bound after
 *   every value and the lower before the upper: the candidates' order of
 *   valdor_weighted_kernestim, whose mode with this bandwidth and these
 *   bounds on this array is one of the locations (unless the first value
 *   of positive weight is infinite, which kernestim's rules then give, or
 *   fl(1 / fl(h * W)) overflows and the densities with it).
 * - basin_low and basin_high are the first and last points of a basin (so
 *   a bound, where it is a point, at the ends); mass is fl(M / F), F the sum
 *   of the weights of the finite values of positive weight and M that of
 *   those in the basin (the values from its basin_low to its basin_high),
 *   both in index order from +0.0.
 * With every weight 1 (or weights null) and no bound this is valdor_modes'
 * report bit for bit: the densities are kernel()'s, and M and F the counts.
 * Writes: the rows as valdor_modes writes them. One row of NaN when a
 *   weight is negative, NaN or infinite, the bounds are NaN or lower >
 *   upper, a value of positive weight is NaN or outside [lower, upper], the
 *   bandwidth is not a positive finite number, W overflows (every density
 *   would be 0 or NaN), or a density is NaN (weights so small that
 *   fl(h * W) underflows to zero, for example).
 * Returns: the number of rows, also when it exceeds capacity; 0 when no
 *   value of positive weight is finite (bounds or not); -1, with nothing
 *   written, when scratch memory cannot be had.
 * Limits: none; min_prominence is used as given, as by valdor_modes.
 * Cost: with every weight 1 (or weights null) and no bound, valdor_modes'
 *   own (its bounded search), after one pass over the weights. Otherwise,
 *   from 256 points on, a sort of a copy of the finite values of positive
 *   weight and their finite images in the bounds, then valdor_modes'
 *   search on bounds on the weighted densities (their values and their
 *   slopes over runs of points, not the bounds of the third order): the
 *   densities of the points they cannot rule out (around the tops of peaks
 *   and the bottoms of valleys more than valdor_modes computes). Below 256
 *   points, for a bandwidth outside [2^-500, 2^500] or a total weight
 *   below 2^-1000, and where the bounds would cost more than the densities
 *   (densities flat to their last bits, as on an evenly spaced sample),
 *   every point's density, each a pass over
 *   the values (three with both bounds) in which only the terms that can
 *   change the sum call exp: O(k n), k the points; on an ascending array
 *   blocks of terms beyond the kernel's reach are passed over by their
 *   ends. Measured (valdor_weighted_modes_bench: one core, sorted normal
 *   samples, weights in [0.5, 1.5], the weighted automatic bandwidth,
 *   min_prominence 0.1): 0.016 s at 10^4 values, 0.020 s at 3 10^4,
 *   0.047 s at 10^5, about valdor_modes' own (0.015 s, 0.021 s, 0.056 s);
 *   a lower bound of 0 on exponential samples: 0.010 s, 0.017 s, 0.041 s
 *   (valdor_modes, unbounded: 0.011 s, 0.016 s, 0.032 s); an evenly
 *   spaced sample with weights 2 (every point, after the budget of the
 *   bounds): 0.36 s at 10^4, 3.0 s at 3 10^4 (0.34 s and 2.9 s for every
 *   point's density alone).
 */
VALDOR_API int valdor_weighted_modes(const double *values, const double *weights, int count, double bandwidth,
                                     double lower, double upper, double min_prominence, int capacity, double *location,
                                     double *density, double *prominence, double *basin_low, double *basin_high,
                                     double *mass);

#ifdef __cplusplus
}
#endif

#endif /* VALDOR_EXTRA_H */
