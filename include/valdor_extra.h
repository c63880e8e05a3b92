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

#ifdef __cplusplus
}
#endif

#endif /* VALDOR_EXTRA_H */
