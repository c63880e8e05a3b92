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
VALDOR_API int valdor_kernel_candidates(const double *values, int count, double bandwidth, int *indices,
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
VALDOR_API void valdor_kernel_densities(const double *values, int count, double bandwidth, const int *indices,
                                        int k, double *densities);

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
 *   two values share that density exactly).
 */
VALDOR_API int valdor_modes(const double* values, int count, double bandwidth, double min_prominence, int capacity,
                            double* location, double* density, double* prominence, double* basin_low,
                            double* basin_high, double* mass);

#ifdef __cplusplus
}
#endif

#endif /* VALDOR_EXTRA_H */
