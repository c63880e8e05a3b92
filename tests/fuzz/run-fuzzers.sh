#!/usr/bin/env bash
# Runs the libFuzzer harnesses of the fuzz preset, each for a bounded time,
# VALDOR_FUZZ_JOBS (default 2) at a time, starting from the committed corpus
# and from what earlier runs found (kept in build/fuzz/fuzzing/<entry>/).
# Prints the executions of each harness; fails when one finds a difference or
# a fault, naming the input that shows it.
#   tests/fuzz/run-fuzzers.sh [seconds per harness, default 15] [entry...]
# Build first: cmake --preset fuzz && cmake --build --preset fuzz
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-15}
[ $# -gt 0 ] && shift
entries=("$@")
[ ${#entries[@]} -gt 0 ] || entries=(skewcheck quantile smoothPar kernel kernestim kernel_search histestim distestim)
jobs_at_once=${VALDOR_FUZZ_JOBS:-2}
bin=build/fuzz/tests/fuzz
work=build/fuzz/fuzzing

run_one() {
    local entry=$1 dir=$work/$1
    mkdir -p "$dir/corpus"
    rm -f "$dir/status" "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-*
    local status=0
    "$bin/valdor_fuzz_$entry" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=2400 \
        -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" "tests/fuzz/corpus/$entry" \
        >"$dir/log" 2>&1 || status=$?
    echo "$status" >"$dir/status"
}

for entry in "${entries[@]}"; do
    [ -x "$bin/valdor_fuzz_$entry" ] || { echo "no harness $bin/valdor_fuzz_$entry: build the fuzz preset" >&2; exit 1; }
done
for entry in "${entries[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs_at_once" ]; do wait -n || true; done
    run_one "$entry" &
done
wait

failed=0
printf '%-10s %12s %9s %6s  %s\n' harness executions "exec/s" corpus result
for entry in "${entries[@]}"; do
    dir=$work/$entry
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log")
    units=$(find "$dir/corpus" -type f | wc -l)
    if [ "$(cat "$dir/status")" = 0 ]; then
        result=ok
    else
        result="FAILED (see $dir/log)"
        failed=1
    fi
    printf '%-10s %12s %9s %6s  %s\n' "$entry" "${executions:-?}" "${rate:-?}" "$units" "$result"
done
if [ "$failed" = 1 ]; then
    for entry in "${entries[@]}"; do
        dir=$work/$entry
        [ "$(cat "$dir/status")" = 0 ] && continue
        echo
        echo "--- $entry:"
        grep -v '^#\|^INFO\|^\s*$' "$dir/log" | head -40
        for input in "$dir"/crash-* "$dir"/timeout-* "$dir"/oom-*; do
            [ -e "$input" ] || continue
            echo "input: $input  (replay: $bin/valdor_fuzz_$entry $input; keep it as a regression:"
            echo "       cp $input tests/fuzz/corpus/$entry/regression-<what it shows>)"
        done
    done
    exit 1
fi
