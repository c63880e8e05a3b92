import ctypes.util
import shutil

import pytest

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
