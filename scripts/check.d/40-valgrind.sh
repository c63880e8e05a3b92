# The unit suite of the release build once under valgrind memcheck.
if have valgrind; then
    step "unit tests of the release build under valgrind memcheck"
    release_build
    valgrind --quiet --error-exitcode=1 --leak-check=full build/release/tests/valdor_unit_tests
else
    skip "valgrind memcheck" "valgrind is not installed"
fi
