#!/usr/bin/env bash
# Builds the instrumented tree (preset "sanitize", clang) and runs each
# fuzzer (the call paths of quenmir, quenmir_hessian and quenmir_step; the
# KKT call path; the solver's entry and options) for a bounded time, 60 s each unless given:
# scripts/fuzz.sh [seconds], then the Python layer under the same sanitizers
# (tests/python/sanitized_fuzz.sh). Fails on any finding; the input that found it is
# left in build-sanitize/fuzz/findings/<fuzzer>/ and replays with
#   QUENMIR_FUZZ_TRACE=1 build-sanitize/fuzz/quenmir_call_path_fuzzer <file>
#   build-sanitize/fuzz/quenmir_kkt_fuzzer <file>
# A mended finding belongs in fuzz/corpus/call_path/ or fuzz/corpus/kkt/,
# which ctest replays.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=$root/build-sanitize

cmake --preset sanitize -S "$root" >/dev/null
cmake --build "$build" -j "$(nproc)" --target quenmir_call_path_fuzzer quenmir_kkt_fuzzer quenmir_solver_fuzzer >/dev/null

run_fuzzer() {
    local fuzzer=$1 corpus=$2
    # Work on a copy: what the run adds to the corpus stays in the build folder.
    local work=$build/fuzz/corpus-work/$corpus
    local findings=$build/fuzz/findings/$corpus
    rm -rf "$work" "$findings"
    mkdir -p "$work" "$findings"
    cp "$root"/fuzz/corpus/"$corpus"/* "$work"/

    local log=$build/fuzz/last-run-$corpus.log
    local status=0
    "$build/fuzz/$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$work" >"$log" 2>&1 || status=$?

    local executions rate
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    if [ "$status" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
        grep -v '^#' "$log" | tail -40 >&2
        echo "fuzz: $fuzzer FINDING after ${executions:-?} executions; inputs in $findings:" >&2
        ls "$findings" >&2
        exit 1
    fi
    echo "fuzz: $fuzzer ${seconds} s, ${executions} executions, ${rate} exec/s, no finding"
}

run_fuzzer quenmir_call_path_fuzzer call_path
run_fuzzer quenmir_kkt_fuzzer kkt
run_fuzzer quenmir_solver_fuzzer solver

# The Python layer under the same sanitizers: random calls through Debian's
# python3 into an instrumented extension (QUENMIR_PYTHON_FUZZ_SECONDS, 20 s).
bash "$root/tests/python/sanitized_fuzz.sh" "$build" "${QUENMIR_PYTHON_FUZZ_SECONDS:-20}"
