#pragma once

// The seven entries by name, and the table of one implementation's entries:
// the library's or the plain reference's. No GoogleTest dependency: the fuzz
// harnesses and the benchmark use it as well.

#include "reference/reference.hpp"
#include "valdor.h"

namespace valdor::test {

enum class Entry { skewcheck, quantile, smoothPar, kernel, kernestim, histestim, distestim };

inline const char* entry_name(Entry entry) {
    switch (entry) {
        case Entry::skewcheck: return "skewcheck";
        case Entry::quantile: return "quantile";
        case Entry::smoothPar: return "smoothPar";
        case Entry::kernel: return "kernel";
        case Entry::kernestim: return "kernestim";
        case Entry::histestim: return "histestim";
        case Entry::distestim: return "distestim";
    }
    return "?";
}

// The seven entries of one implementation.
struct Entries {
    void (*skewcheck)(const double*, const int*, int*);
    double (*quantile)(const double*, int, double);
    double (*smoothPar)(const double*, int);
    double (*kernel)(const double*, int, double, int);
    void (*kernestim)(const double*, const int*, double*, double*);
    void (*histestim)(const double*, const int*, double*, double*);
    void (*distestim)(const double*, const int*, double*, double*);
};

inline constexpr Entries library_entries{::skewcheck, ::quantile,  ::smoothPar, ::kernel,
                                         ::kernestim, ::histestim, ::distestim};
inline constexpr Entries reference_entries{reference::skewcheck, reference::quantile,  reference::smoothPar,
                                           reference::kernel,    reference::kernestim, reference::histestim,
                                           reference::distestim};

}  // namespace valdor::test
