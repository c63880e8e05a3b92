# Python package (python/): its pytest suite, with Hypothesis and a Dask cluster
# on loopback, over the library of the release build, then an offline install
# of the package with the library beside it.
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

    if "$python" -m pip --version >/dev/null 2>&1; then
        step "Python package: offline install with the library beside it"
        (
            work=$(mktemp -d)
            trap 'rm -rf "$work"' EXIT
            cp -r python "$work/source"
            cp build/release/src/libvaldor.so "$work/source/valdor/"
            "$python" -m pip install -q --no-build-isolation --no-deps --no-index \
                --root-user-action=ignore --target "$work/site" "$work/source"
            found=$(env -u VALDOR_LIBRARY PYTHONPATH="$work/site" \
                "$python" -c 'import valdor; print(valdor.library_path())')
            [ "$found" = "$work/site/valdor/libvaldor.so" ] ||
                { echo "the installed package found $found" >&2; exit 1; }
            env -u VALDOR_LIBRARY PYTHONPATH="$work/site" \
                "$work/site/bin/valdor" summary data/faithful-eruptions.txt >/dev/null
        )
    else
        skip "Python install test" "pip is not installed for $python"
    fi
else
    skip "Python tests" "numpy, pytest or hypothesis is not installed for $python"
fi
