/*
 * Packs three version macros into one int: 1.2.3 gives 10203.
 */
#include "valdor_extra.h"

extern "C" int valdor_extra_version(void) {
    return VALDOR_VERSION_MAJOR * 10000 + VALDOR_VERSION_MINOR * 100 + VALDOR_VERSION_PATCH;
}
