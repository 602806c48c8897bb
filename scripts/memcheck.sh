#!/usr/bin/env bash
# Runs the Octave modules of build/ (or QUENMIR_BUILD_DIR) under valgrind
# memcheck over the bad-input table of the Octave suite
# (tests/octave/test_quenmir_errors.m) and the length, count and kind probes
# of tests/memcheck/memcheck_calls.m (quenmir, quenmir_hessian and
# quenmir_step). Fails on any invalid access in a module.
# Builds the module first; takes a few minutes (Octave is slow under valgrind).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUENMIR_BUILD_DIR:-$root/build}
command -v valgrind >/dev/null || { echo "memcheck: valgrind is missing (bash scripts/install-deps.sh)" >&2; exit 1; }

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target quenmir_octave_module >/dev/null

logs=$build/memcheck
mkdir -p "$logs"
for entry in "tests/memcheck memcheck_calls" "tests/octave test_quenmir_errors"; do
    set -- $entry
    bash "$root/tests/memcheck/memcheck.sh" valgrind octave-cli "$build/module" "$root/$1" "$2" "$logs/$2.log"
done
