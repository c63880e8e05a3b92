# The R package: staged from this tree, built into its source tarball and put
# through R CMD check (without the manual and without the network), whose
# tests compare the package with the C library of the release build bit for
# bit.
if ! have R || ! have Rscript; then
    skip "R package" "R is not installed"
elif ! Rscript -e 'quit(status = !requireNamespace("testthat", quietly = TRUE))' >/dev/null 2>&1; then
    skip "R package" "the R package testthat is not installed"
elif ! have make; then
    skip "R package" "make is not installed"
else
    step "R package: R CMD check"
    release_build
    r/stage.sh build/r >/dev/null
    (
        cd build/r
        rm -rf valdor.Rcheck valdor_*.tar.gz
        # An empty local repository, so that the dependency checks look
        # nowhere else.
        mkdir -p no-repo/src/contrib
        : >no-repo/src/contrib/PACKAGES
        printf 'options(repos = c(CRAN = "file://%s/no-repo"))\n' "$PWD" >no-repo/profile.R
        export R_PROFILE_USER="$PWD/no-repo/profile.R" _R_CHECK_CRAN_INCOMING_=false MAKEFLAGS=-j2
        VALDOR_LIBRARY="$(cd ../release/src && pwd)/libvaldor.so"
        export VALDOR_LIBRARY
        R CMD build valdor
        R CMD check --no-manual valdor_*.tar.gz
        # R CMD check fails only on errors; warnings fail here too.
        status=$(sed -n 's/^Status: //p' valdor.Rcheck/00check.log)
        case $status in
            *ERROR* | *WARNING*) echo "R CMD check: $status" >&2; exit 1 ;;
        esac
    )
fi
