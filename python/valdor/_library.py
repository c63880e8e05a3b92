"""Finding and loading the valdor shared library, and the prototypes of its entries."""

import ctypes
import ctypes.util
import os
import sys
import threading

BUILD_COMMAND = "cmake --preset release && cmake --build --preset release"
ENV_VARIABLE = "VALDOR_LIBRARY"
ENTRIES = ("skewcheck", "quantile", "smoothPar", "kernel", "kernestim", "histestim", "distestim")

_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))
_lock = threading.Lock()
_loaded = None  # (CDLL, path) once loaded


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


def _open(path):
    """Loads one candidate; raises OSError when it is not a loadable valdor library."""
    lib = ctypes.CDLL(path)
    missing = [name for name in ENTRIES if not hasattr(lib, name)]
    if missing:
        raise OSError(f"{path} loads but lacks the entries {', '.join(missing)}")
    return _declare(lib)


def locate(environ=None, package_dir=_PACKAGE_DIR, find_library=ctypes.util.find_library,
           platform=sys.platform):
    """Returns (CDLL, path) for the first library found.

    Order: the VALDOR_LIBRARY environment variable, a copy beside the package,
    then the system's library search. A VALDOR_LIBRARY that is set but cannot
    be loaded is an error of its own: an explicit choice is never silently
    replaced by another copy. When nothing is found, the OSError names every
    place that was looked at and the command that builds the library.
    """
    environ = os.environ if environ is None else environ
    looked = []

    explicit = environ.get(ENV_VARIABLE)
    if explicit:
        try:
            return _open(explicit), explicit
        except OSError as error:
            raise OSError(
                f"valdor: {ENV_VARIABLE}={explicit} cannot be loaded ({error}). "
                f"Point it at the library that `{BUILD_COMMAND}` builds "
                f"(build/release/src/{_file_names(platform)[0]}), or unset it.") from None
    looked.append(f"${ENV_VARIABLE} (not set)")

    for name in _file_names(platform):
        path = os.path.join(package_dir, name)
        if os.path.exists(path):
            try:
                return _open(path), path
            except OSError as error:
                looked.append(f"{path} ({error})")
        else:
            looked.append(f"{path} (no such file)")

    found = find_library("valdor")
    if found:
        try:
            return _open(found), found
        except OSError as error:
            looked.append(f"the system library search, which gave {found} ({error})")
    else:
        looked.append("the system library search (nothing named valdor)")

    raise OSError(
        "valdor: the shared library was not found. Looked at: " + "; ".join(looked) + ". "
        "Installing the package (`pip install ./python`) builds a copy beside it; or build it "
        f"from the source tree with `{BUILD_COMMAND}`, then set "
        f"{ENV_VARIABLE} to build/release/src/{_file_names(platform)[0]} or install it.")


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
