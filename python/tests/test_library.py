import ctypes
import ctypes.util
import math
import os
import pathlib
import shutil

import numpy as np
import pytest

import reference
import valdor
from valdor import _library

REAL = valdor.library_path()
NOTHING = lambda name: None  # noqa: E731  a system search that finds nothing


def test_the_order_of_the_search(tmp_path):
    beside = tmp_path / "libvaldor.so"
    shutil.copy(REAL, beside)
    found = lambda name: REAL  # noqa: E731
    assert _library.locate({"VALDOR_LIBRARY": REAL}, str(tmp_path), NOTHING, "linux")[1] == REAL
    assert _library.locate({}, str(tmp_path), found, "linux")[1] == str(beside)
    beside.unlink()
    assert _library.locate({}, str(tmp_path), found, "linux")[1] == REAL


def test_nothing_found_names_every_place_and_the_build_command(tmp_path):
    (tmp_path / "libvaldor.so").write_bytes(b"not a library")
    with pytest.raises(OSError) as raised:
        _library.locate({}, str(tmp_path), NOTHING, "linux")
    message = str(raised.value)
    for part in ("$VALDOR_LIBRARY (not set)", str(tmp_path / "libvaldor.so"),
                 str(tmp_path / "libvaldor.so.1") + " (no such file)",
                 "system library search", _library.BUILD_COMMAND):
        assert part in message


@pytest.mark.parametrize("path, reason", [
    ("/nonexistent/libvaldor.so", "cannot be loaded"),
    (ctypes.util.find_library("m"), "lacks the entries"),  # loads, but is another library
])
def test_an_explicit_library_that_fails_is_an_error_of_its_own(tmp_path, path, reason):
    shutil.copy(REAL, tmp_path / "libvaldor.so")  # never used in its place
    with pytest.raises(OSError, match=reason) as raised:
        _library.locate({"VALDOR_LIBRARY": path}, str(tmp_path), NOTHING, "linux")
    assert f"VALDOR_LIBRARY={path}" in str(raised.value)


# An installed package (scripts/check.d/50-python.sh installs the sdist into a
# fresh virtual environment) must use the library it built, and that library
# must give the bits of the CMake build's for every entry.
INSTALLED_DIR = os.environ.get("VALDOR_INSTALLED_PACKAGE")
CMAKE_LIBRARY = os.environ.get("VALDOR_CMAKE_LIBRARY")


@pytest.mark.skipif(not INSTALLED_DIR, reason="VALDOR_INSTALLED_PACKAGE (an installed package) is not set")
def test_the_installed_package_uses_its_own_library():
    package = pathlib.Path(valdor.__file__).resolve().parent
    assert package == pathlib.Path(INSTALLED_DIR).resolve()
    assert pathlib.Path(valdor.library_path()).resolve() == package / "libvaldor.so"


def _entry_results(lib, values):
    """Every entry's results on one sample, as raw bits; the sample is left unchanged."""
    arr = np.ascontiguousarray(values, dtype=np.float64)
    p = arr.ctypes.data_as(ctypes.POINTER(ctypes.c_double))
    n = ctypes.c_int(arr.size)
    results = [lib.quantile(p, arr.size, prob) for prob in (0.0, 0.025, 0.25, 0.5, 0.9, 1.0)]
    results.append(lib.smoothPar(p, arr.size))
    results += [lib.kernel(p, arr.size, h, c) for h in (0.3, 2.0) for c in (0, arr.size // 2)]
    for name in ("kernestim", "histestim", "distestim"):
        for given in (0.0, 0.5):
            h, mode = ctypes.c_double(given), ctypes.c_double(math.nan)
            getattr(lib, name)(p, ctypes.byref(n), ctypes.byref(h), ctypes.byref(mode))
            results += [h.value, mode.value]
    positive = ctypes.c_int(0)
    lib.skewcheck(p, ctypes.byref(n), ctypes.byref(positive))
    return [np.float64(r).tobytes() for r in results] + [positive.value]


@pytest.mark.skipif(not CMAKE_LIBRARY, reason="VALDOR_CMAKE_LIBRARY (the CMake-built library) is not set")
@pytest.mark.parametrize("order", ["sorted", "as read"])
@pytest.mark.parametrize("path", sorted(reference.DATA.glob("*.txt")), ids=lambda p: p.name)
def test_the_same_bits_as_the_cmake_build(path, order):
    values = np.loadtxt(path)
    if order == "sorted":
        values = np.sort(values)
    ours = _library._open(valdor.library_path())
    theirs = _library._open(CMAKE_LIBRARY)
    assert _entry_results(ours, values) == _entry_results(theirs, values)


def test_the_companion_library_comes_from_the_same_build():
    extra = _library.extra_library()
    version = tuple(int(part) for part in valdor.__version__.split(".")[:3])
    assert extra.valdor_extra_version() == version[0] * 10000 + version[1] * 100 + version[2]
    path = _library._loaded_extra[1]
    assert os.path.dirname(path) == os.path.dirname(_library.library_path())
