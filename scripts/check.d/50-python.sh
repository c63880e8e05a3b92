# Python package (python/): its pytest suite, with Hypothesis and a Dask cluster
# on loopback, over the library of the release build,
# then the package's sdist (which compiles the library itself) installed
# offline into a fresh virtual environment and the suite run against it.
# Debian's own interpreter: its python3-* packages are the ones CI installs.
python=/usr/bin/python3
if [ -x "$python" ] && "$python" -c 'import numpy, pytest, hypothesis' 2>/dev/null; then
    step "Python package: pytest suite"
    release_build
    for module in matplotlib dask distributed pandas scipy; do
        "$python" -c "import $module" 2>/dev/null ||
            skip "Python tests that need $module" "$module is not installed for $python"
    done
    VALDOR_LIBRARY="$PWD/build/release/src/libvaldor.so" \
    VALDOR_SUMMARY_PROGRAM="$PWD/build/release/examples/valdor-summary" \
        "$python" -m pytest -q -p no:cacheprovider python/tests python/valdor

    if "$python" -m pip --version >/dev/null 2>&1 && "$python" -m build --version >/dev/null 2>&1 &&
        "$python" -m venv --help >/dev/null 2>&1; then
        step "Python package: sdist and wheel, installed into a fresh virtual environment"
        (
            work=$(mktemp -d)
            trap 'rm -rf "$work"' EXIT
            unset VALDOR_LIBRARY
            # The sdist is built from the tree, and the wheel from the sdist.
            "$python" -m build --no-isolation --outdir "$work/dist" python >"$work/build.log" 2>&1 ||
                { cat "$work/build.log" >&2; exit 1; }
            wheels=("$work"/dist/valdor-*-py3-none-linux_*.whl)
            [ -f "${wheels[0]}" ] || { ls "$work/dist" >&2; echo "no platform wheel" >&2; exit 1; }
            "$python" -m venv --system-site-packages "$work/venv"
            pip=("$work/venv/bin/python" -m pip install -q --no-build-isolation --no-deps --no-index)
            # The README's install from the tree, then the sdist in its place: a clean
            # machine has nothing but the sdist.
            "${pip[@]}" ./python
            (cd "$work" && venv/bin/python -c 'import valdor; print(valdor.kernel_mode([1, 2, 2, 3]))' >/dev/null)
            "${pip[@]}" --force-reinstall "$work"/dist/valdor-*.tar.gz
            site=$("$work/venv/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["purelib"])')
            cmake -DLIBRARY="$site/valdor/libvaldor.so" \
                "-DEXPORTS=skewcheck;quantile;smoothPar;kernel;kernestim;histestim;distestim" \
                -DNM=nm -DREADELF=readelf -DSANITIZED=OFF -P tests/library/check_library.cmake >/dev/null
            # The companion library exports what the CMake build's does.
            extra_exports=$(nm -D --defined-only build/release/src/libvaldor_extra.so |
                sed -e 's/^[0-9a-fA-F]* *[A-Za-z] *//' -e 's/@.*//' | paste -sd';')
            cmake -DLIBRARY="$site/valdor/libvaldor_extra.so" "-DEXPORTS=$extra_exports" \
                -DNM=nm -DREADELF=readelf -DSANITIZED=OFF -P tests/library/check_library.cmake >/dev/null
            # The suite against the installed package: python/ is appended to the path,
            # after the environment's packages, and the library is the package's own.
            VALDOR_INSTALLED_PACKAGE="$site/valdor" \
            VALDOR_CMAKE_LIBRARY="$PWD/build/release/src/libvaldor.so" \
            VALDOR_SUMMARY_PROGRAM="$PWD/build/release/examples/valdor-summary" \
                "$work/venv/bin/python" -m pytest -q -p no:cacheprovider --import-mode=append --confcutdir=python/tests \
                    -o pythonpath= python/tests
            (cd "$work" && venv/bin/valdor summary "$OLDPWD/data/faithful-eruptions.txt" >/dev/null)
        )
    else
        skip "Python install test" "pip, build (python3-build) or venv (python3-venv) is missing for $python"
    fi
else
    skip "Python tests" "numpy, pytest or hypothesis is not installed for $python"
fi
