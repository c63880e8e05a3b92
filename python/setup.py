"""Builds the valdor shared libraries into the package, from the library's own sources.

The metadata is in pyproject.toml; this file only compiles the libraries. Their
sources are the ones src/CMakeLists.txt builds them from (read from its
add_library(valdor ...) and add_library(valdor_extra ...) calls, as r/stage.sh
reads them, so there is one list; the companion library also takes every source
of the first), compiled with the flags every CMake target gets and linked with
the same export maps, so that the package's libvaldor.so exports the same seven
entries, libvaldor_extra.so the same companion entries, and both give the same
bits as the CMake build's. In the source tree the sources are
taken from ../src and ../include; an sdist carries a copy of them in
library-sources/, made when the sdist is built, so that it builds anywhere.
"""

import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.sdist import sdist

try:  # setuptools >= 70.1 has its own; before, the wheel package provides it
    from setuptools.command.bdist_wheel import bdist_wheel
except ImportError:
    from wheel.bdist_wheel import bdist_wheel

HERE = pathlib.Path(__file__).resolve().parent
BUNDLED = "library-sources"  # the sdist's copy of the library's tree

# The flags of cmake/ValdorFlags.cmake and src/CMakeLists.txt that decide the
# results and the exports: results are fixed to the last bit, so nothing may
# contract a * b + c or reassociate; only the seven entries are visible.
COMPILE_FLAGS = [
    "-std=c++20", "-O3", "-DNDEBUG", "-fPIC",
    "-ffp-contract=off", "-fno-fast-math",
    "-fno-exceptions", "-fno-rtti",
    "-fvisibility=hidden", "-fvisibility-inlines-hidden",
    "-DVALDOR_BUILDING",
]


def library_tree():
    """The directory holding the library's src/ and include/: the sdist's copy, or the tree's."""
    for root in (HERE / BUNDLED, HERE.parent):
        if (root / "src" / "CMakeLists.txt").is_file() and (root / "include" / "valdor.h").is_file():
            return root
    raise SystemExit(f"valdor: the library's sources are neither in {HERE / BUNDLED} nor in {HERE.parent}")


def library_sources(root, target="valdor"):
    """The .cpp files of the add_library(<target> ...) call of src/CMakeLists.txt, in its order."""
    text = (root / "src" / "CMakeLists.txt").read_text()
    call = re.search(rf"^add_library\({target}\n(.*?)\)", text, re.MULTILINE | re.DOTALL)
    sources = [word for word in (call.group(1).split() if call else []) if word.endswith(".cpp")]
    if not sources:
        raise SystemExit(f"valdor: found no sources in the add_library({target} ...) call of "
                         f"{root / 'src' / 'CMakeLists.txt'}")
    return sources


# Each library of the package: its file, the sources it is linked from and its export map.
LIBRARIES = {
    "valdor.libvaldor": ("libvaldor.so", ("valdor",), "valdor.map"),
    "valdor.libvaldor_extra": ("libvaldor_extra.so", ("valdor_extra", "valdor"), "valdor_extra.map"),
}


def header_version(root):
    text = (root / "include" / "valdor.h").read_text()
    parts = [re.search(rf"^#define VALDOR_VERSION_{part} (\d+)$", text, re.MULTILINE)
             for part in ("MAJOR", "MINOR", "PATCH")]
    return ".".join(match.group(1) for match in parts)


def run(command):
    print(shlex.join(command), flush=True)
    subprocess.run(command, check=True)


class BuildLibrary(build_ext):
    """Compiles and links the libraries into the package instead of Python extensions."""

    def get_ext_filename(self, ext_name):
        # Called with the full name and, by get_ext_fullpath, with its last part alone.
        parts = ext_name.split(".")
        return os.path.join(*parts[:-1], LIBRARIES[f"valdor.{parts[-1]}"][0])

    def compile_sources(self, root, sources):
        """The object of each source, compiled once for all the libraries that need it."""
        compiled = self.__dict__.setdefault("_compiled", {})
        cxx = shlex.split(os.environ.get("CXX", "c++"))
        # The user's flags first, so that ours, which decide the results, come last and win.
        user_compile = shlex.split(os.environ.get("CXXFLAGS", ""))
        temp = pathlib.Path(self.build_temp) / "valdor"
        commands = []
        for source in sources:
            if source in compiled:
                continue
            obj = temp / (source[:-len(".cpp")] + ".o")
            obj.parent.mkdir(parents=True, exist_ok=True)
            compiled[source] = str(obj)
            commands.append(cxx + user_compile + COMPILE_FLAGS + [
                "-I", str(root / "include"), "-I", str(root / "src"),
                "-c", str(root / "src" / source), "-o", str(obj)])
        with ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
            list(pool.map(run, commands))
        return [compiled[source] for source in sources]

    def build_extension(self, ext):
        if not sys.platform.startswith("linux"):
            raise SystemExit("valdor: the package builds its library on Linux only; elsewhere build it "
                             "with CMake and set VALDOR_LIBRARY")
        root = library_tree()
        file_name, targets, export_map = LIBRARIES[ext.name]
        sources = [source for target in targets for source in library_sources(root, target)]
        objects = self.compile_sources(root, sources)
        cxx = shlex.split(os.environ.get("CXX", "c++"))
        user_link = shlex.split(os.environ.get("LDFLAGS", ""))
        output = pathlib.Path(self.get_ext_fullpath(ext.name))
        output.parent.mkdir(parents=True, exist_ok=True)
        run(cxx + user_link + ["-shared", "-fPIC", "-o", str(output)] + objects + [
            f"-Wl,--version-script={root / 'src' / export_map}",
            "-Wl,--as-needed", "-Wl,--no-undefined",
            f"-Wl,-soname,{file_name}.{header_version(root).split('.')[0]}",
            "-lm"])


class SdistWithLibrary(sdist):
    """Puts the library's sources, header and export map into the sdist."""

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        root = library_tree()
        bundle = pathlib.Path(base_dir) / BUNDLED
        names = ["include/valdor.h", "include/valdor_extra.h", "src/CMakeLists.txt", "src/valdor.map",
                 "src/valdor_extra.map"]
        names += [f"src/{source}" for target in ("valdor", "valdor_extra")
                  for source in library_sources(root, target)]
        names += sorted(str(p.relative_to(root)) for p in (root / "src").rglob("*.hpp"))
        for name in names:
            target = bundle / name
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(root / name, target)


class PlatformWheel(bdist_wheel):
    """The library is plain C, called through ctypes: any Python 3 on this platform can load
    it, so the wheel is tagged for the platform only, not for one interpreter's ABI."""

    def get_tag(self):
        _, _, platform = super().get_tag()
        return "py3", "none", platform


# The package version is the library's.
package_version = re.search(r'^version = "([^"]+)"$', (HERE / "pyproject.toml").read_text(), re.MULTILINE)
if package_version is None or package_version.group(1) != header_version(library_tree()):
    raise SystemExit(f"valdor: pyproject.toml has version {package_version and package_version.group(1)}, "
                     f"the library (include/valdor.h) {header_version(library_tree())}")

setup(
    ext_modules=[Extension(name, sources=[]) for name in LIBRARIES],
    cmdclass={"build_ext": BuildLibrary, "sdist": SdistWithLibrary, "bdist_wheel": PlatformWheel},
)
