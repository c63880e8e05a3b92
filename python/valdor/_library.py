"""Finding and loading the valdor shared library, and the prototypes of its entries."""

import ctypes
import ctypes.util
import os
import sys
import threading

BUILD_COMMAND = "cmake --preset release && cmake --build --preset release"
ENV_VARIABLE = "VALDOR_LIBRARY"
ENTRIES = ("skewcheck", "quantile", "smoothPar", "kernel", "kernestim", "histestim", "distestim")
EXTRA_ENV_VARIABLE = "VALDOR_EXTRA_LIBRARY"
# The companion library's entries (include/valdor_extra.h).
EXTRA_ENTRIES = ("valdor_extra_version", "valdor_kernel_candidates", "valdor_kernel_candidates_ranked",
                 "valdor_kernel_densities", "valdor_kernel_densities_in_turn", "valdor_kernel_first_bins",
                 "valdor_kernel_candidates_from_bins", "valdor_kernel_pick")

_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))
_lock = threading.Lock()
_loaded = None  # (CDLL, path) once loaded
_loaded_extra = None


def _file_names(platform=sys.platform):
    """The names the library has on this platform, in the order they are tried."""
    if platform == "win32":
        return ("valdor.dll",)
    if platform == "darwin":
        return ("libvaldor.dylib", "libvaldor.1.dylib")
    return ("libvaldor.so", "libvaldor.so.1")


def _declare(lib):
    dp = ctypes.POINTER(ctypes.c_double)
    ip = ctypes.POINTER(ctypes.c_int)
    lib.skewcheck.argtypes = [dp, ip, ip]
    lib.skewcheck.restype = None
    lib.quantile.argtypes = [dp, ctypes.c_int, ctypes.c_double]
    lib.quantile.restype = ctypes.c_double
    lib.smoothPar.argtypes = [dp, ctypes.c_int]
    lib.smoothPar.restype = ctypes.c_double
    lib.kernel.argtypes = [dp, ctypes.c_int, ctypes.c_double, ctypes.c_int]
    lib.kernel.restype = ctypes.c_double
    for name in ("kernestim", "histestim", "distestim"):
        entry = getattr(lib, name)
        entry.argtypes = [dp, ip, ctypes.POINTER(ctypes.c_double), ctypes.POINTER(ctypes.c_double)]
        entry.restype = None
    return lib


def _declare_extra(lib):
    lib.valdor_extra_version.argtypes = []
    lib.valdor_extra_version.restype = ctypes.c_int
    dp = ctypes.POINTER(ctypes.c_double)
    ip = ctypes.POINTER(ctypes.c_int)
    lib.valdor_kernel_candidates.argtypes = [dp, ctypes.c_int, ctypes.c_double, ip, ctypes.c_int]
    lib.valdor_kernel_candidates.restype = ctypes.c_int
    lib.valdor_kernel_candidates_ranked.argtypes = [dp, ctypes.c_int, ctypes.c_double, ctypes.c_int, ip, dp,
                                                    ctypes.c_int]
    lib.valdor_kernel_candidates_ranked.restype = ctypes.c_int
    lib.valdor_kernel_densities.argtypes = [dp, ctypes.c_int, ctypes.c_double, ip, ctypes.c_int, dp]
    lib.valdor_kernel_densities.restype = None
    lib.valdor_kernel_densities_in_turn.argtypes = [dp, ctypes.c_int, ctypes.c_double, ip, dp, ctypes.c_int,
                                                    ctypes.c_int, ip, dp, dp]
    lib.valdor_kernel_densities_in_turn.restype = ctypes.c_int
    lib.valdor_kernel_first_bins.argtypes = [dp, ctypes.c_int, ctypes.c_double, ctypes.c_int, ctypes.c_int, dp,
                                             ctypes.c_int]
    lib.valdor_kernel_first_bins.restype = ctypes.c_int
    lib.valdor_kernel_candidates_from_bins.argtypes = [dp, ctypes.c_int, ctypes.c_double, ctypes.c_int, dp,
                                                       ctypes.c_int, ip, dp, ctypes.c_int]
    lib.valdor_kernel_candidates_from_bins.restype = ctypes.c_int
    lib.valdor_kernel_pick.argtypes = [ip, dp, ctypes.c_int]
    lib.valdor_kernel_pick.restype = ctypes.c_int
    return lib


class _Kind:
    """One of the two libraries: its name, the variable that names its file, its entries."""

    def __init__(self, name, variable, entries, declare, file_names):
        self.name, self.variable, self.entries = name, variable, entries
        self.declare, self.file_names = declare, file_names


def _extra_file_names(platform=sys.platform):
    if platform == "win32":
        return ("valdor_extra.dll",)
    if platform == "darwin":
        return ("libvaldor_extra.dylib", "libvaldor_extra.1.dylib")
    return ("libvaldor_extra.so", "libvaldor_extra.so.1")


MAIN = _Kind("valdor", ENV_VARIABLE, ENTRIES, _declare, _file_names)
EXTRA = _Kind("valdor_extra", EXTRA_ENV_VARIABLE, EXTRA_ENTRIES, _declare_extra, _extra_file_names)


def _open(path, kind=MAIN):
    """Loads one candidate; raises OSError when it is not a loadable library of this kind."""
    lib = ctypes.CDLL(path)
    missing = [name for name in kind.entries if not hasattr(lib, name)]
    if missing:
        raise OSError(f"{path} loads but lacks the entries {', '.join(missing)}")
    return kind.declare(lib)


def locate(environ=None, package_dir=_PACKAGE_DIR, find_library=ctypes.util.find_library,
           platform=sys.platform, kind=MAIN, beside=None):
    """Returns (CDLL, path) for the first library of this kind found.

    Order: the kind's environment variable (VALDOR_LIBRARY, VALDOR_EXTRA_LIBRARY),
    a copy in the directory `beside` (for the companion library: the directory of
    the valdor library in use, so that the two come from one build), a copy beside
    the package, then the system's library search. A variable that is set but cannot
    be loaded is an error of its own: an explicit choice is never silently
    replaced by another copy. When nothing is found, the OSError names every
    place that was looked at and the command that builds the library.
    """
    environ = os.environ if environ is None else environ
    looked = []
    names = kind.file_names(platform)

    explicit = environ.get(kind.variable)
    if explicit:
        try:
            return _open(explicit, kind), explicit
        except OSError as error:
            raise OSError(
                f"valdor: {kind.variable}={explicit} cannot be loaded ({error}). "
                f"Point it at the library that `{BUILD_COMMAND}` builds "
                f"(build/release/src/{names[0]}), or unset it.") from None
    looked.append(f"${kind.variable} (not set)")

    for directory in ([beside] if beside else []) + [package_dir]:
        for name in names:
            path = os.path.join(directory, name)
            if os.path.exists(path):
                try:
                    return _open(path, kind), path
                except OSError as error:
                    looked.append(f"{path} ({error})")
            else:
                looked.append(f"{path} (no such file)")

    found = find_library(kind.name)
    if found:
        try:
            return _open(found, kind), found
        except OSError as error:
            looked.append(f"the system library search, which gave {found} ({error})")
    else:
        looked.append(f"the system library search (nothing named {kind.name})")

    raise OSError(
        f"valdor: the shared library {kind.name} was not found. Looked at: " + "; ".join(looked) + ". "
        "Installing the package (`pip install ./python`) builds a copy beside it; or build it "
        f"from the source tree with `{BUILD_COMMAND}`, then set "
        f"{kind.variable} to build/release/src/{names[0]} or install it.")


def library():
    """The loaded library (loaded on first use, then cached for the process)."""
    global _loaded
    if _loaded is None:
        with _lock:
            if _loaded is None:
                _loaded = locate()
    return _loaded[0]


def library_path():
    """The path of the library that valdor uses, loading it if needed."""
    library()
    return _loaded[1]


def extra_library():
    """The loaded companion library (valdor_extra), found beside the valdor library in use."""
    global _loaded_extra
    if _loaded_extra is None:
        beside = os.path.dirname(library_path())
        with _lock:
            if _loaded_extra is None:
                _loaded_extra = locate(kind=EXTRA, beside=beside)
    return _loaded_extra[0]
