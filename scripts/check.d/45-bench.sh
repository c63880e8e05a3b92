# The benchmark suite is a tool, never a test: this only checks that it
# still builds. bench/run runs it (see the README's Performance section).
if have pkg-config && pkg-config --exists benchmark; then
    step "benchmark suite builds (bench preset; not run)"
    workflow bench --no-tests
else
    skip "benchmark build" "Google Benchmark (libbenchmark-dev) is not installed"
fi
