#!/usr/bin/env bash
# Stages the R package into DEST/valdor (default: build/r/valdor), ready for
# R CMD INSTALL or R CMD build: the package files under r/, with the library's
# own sources and headers (valdor and its companion library valdor_extra)
# copied from this tree into its src/valdor/. The sources are those that
# src/CMakeLists.txt builds the libraries from, so the package never keeps a
# copy of its own. Prints the staged directory.
#
# usage: r/stage.sh [DEST]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dest=${1:-$root/build/r}
mkdir -p "$dest"
pkg=$(cd "$dest" && pwd)/valdor

die() { echo "r/stage.sh: $*" >&2; exit 1; }

# The sources of one add_library(<target> ...) call, in its order.
library_sources() {
    sed -n "/^add_library($1\$/,/)/p" "$root/src/CMakeLists.txt" |
        sed -e "s/^add_library($1\$//" -e 's/)//' | tr -s ' \t' '\n' | grep '\.cpp$' || true
}
# The package is one shared object holding both libraries: the seven
# entries and the companion library's own sources.
mapfile -t sources < <(library_sources valdor)
[ ${#sources[@]} -gt 0 ] || die "found no sources in the add_library(valdor ...) call of src/CMakeLists.txt"
mapfile -t extra_sources < <(library_sources valdor_extra)
[ ${#extra_sources[@]} -gt 0 ] ||
    die "found no sources in the add_library(valdor_extra ...) call of src/CMakeLists.txt"
sources+=("${extra_sources[@]}")

# The package version is the library's.
version=$(sed -n 's/^#define VALDOR_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' "$root/include/valdor.h" | paste -sd.)
package_version=$(sed -n 's/^Version: *//p' "$root/r/DESCRIPTION")
[ "$version" = "$package_version" ] ||
    die "r/DESCRIPTION has version $package_version, the library (include/valdor.h) $version"

rm -rf "$pkg"
mkdir -p "$pkg/src/valdor/include"
for file in DESCRIPTION NAMESPACE LICENSE configure cleanup R man tests; do
    cp -R "$root/r/$file" "$pkg/"
done
# The binding rules that the Python suite reads too, where testthat finds them.
cp "$root/tests/bindings/rules.tsv" "$pkg/tests/testthat/rules.tsv"
cp "$root/r/src/init.cpp" "$pkg/src/"
cp "$root/include/valdor.h" "$root/include/valdor_extra.h" "$pkg/src/valdor/include/"
mapfile -t headers < <(cd "$root/src" && find . -name '*.hpp' | sort)
for header in "${headers[@]}"; do
    mkdir -p "$pkg/src/valdor/$(dirname "$header")"
    cp "$root/src/$header" "$pkg/src/valdor/$header"
done
objects=()
for source in "${sources[@]}"; do
    [ -f "$root/src/$source" ] || die "src/CMakeLists.txt names $source, which does not exist"
    mkdir -p "$pkg/src/valdor/$(dirname "$source")"
    cp "$root/src/$source" "$pkg/src/valdor/$source"
    objects+=("valdor/${source%.cpp}.o")
done
sed "s|@VALDOR_OBJECTS@|${objects[*]}|" "$root/r/src/Makevars.in" >"$pkg/src/Makevars.in"

echo "$pkg"
