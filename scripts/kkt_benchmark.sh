#!/usr/bin/env bash
# Figures for the Newton step's linear algebra: the core's KKT factorisation
# part by part (assembly, factorisation, solves) beside the evaluations it
# contains, then, when Octave is installed, one Newton step in the host:
# quenmir_kkt against the solver's sparse path and its banded backslash,
# beside quenmir, quenmir_hessian and the step. Figures only: nothing passes
# or fails on a time. scripts/kkt_benchmark.sh [N ...] (default 1000 10000 100000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/benchmark_build.sh"
build_benchmarks
counts=${*:-1000 10000 100000}

echo "== machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
echo "== core: the KKT factorisation part by part"
"$build/benchmarks/quenmir_kkt_benchmark" $counts
if [ -f "$build/module/quenmir_kkt.mex" ]; then
    echo "== host: one Newton step's linear algebra (Octave)"
    octave-cli --no-history --eval "addpath('$root/benchmarks/host'); kkt_host_benchmark('$build/module', '$root/toolbox', [${counts// /, }])"
fi
