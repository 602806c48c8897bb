#!/usr/bin/env bash
# Builds quenmir and its benchmarks in build-bench/ and runs them: the core
# benchmark (evaluateChain against its memory and maths floors) and, when
# Octave is installed, the host benchmark (quenmir against the host floor, the
# call overhead and vectorised Octave code), quenmir_hessian and the compiled
# step against one quenmir call, and the peak memory of one call.
# Figures only: nothing here passes or fails on a time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/benchmark_build.sh"
build_benchmarks

echo "== machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
echo "== core benchmark"
"$build/benchmarks/quenmir_core_benchmark" "$@"

if [ -f "$build/benchmarks/host/quenmir_host_floor.mex" ]; then
    module="$build/module"
    helpers="$build/benchmarks/host"
    host="$root/benchmarks/host"
    echo "== host benchmark (Octave)"
    octave-cli --no-history --eval "addpath('$host'); host_benchmark('$module', '$helpers')"
    echo "== second derivatives and the step in the host (Octave)"
    octave-cli --no-history --eval "addpath('$host'); second_order_benchmark('$module', '$root/toolbox')"
    echo "== peak memory of one call, N = 1000000 (a fresh Octave process each)"
    for name in quenmir quenmir_host_floor; do
        octave-cli --no-history --eval "addpath('$host'); host_peak_memory('$module', '$helpers', '$name', 1000000)"
    done
fi

if ls "$build"/python/quenmir_python_benchmark*.so >/dev/null 2>&1; then
    echo "== Python (Debian's /usr/bin/python3): the call against a null call and the core alone"
    PYTHONPATH="$build/python" /usr/bin/python3 "$root/benchmarks/python/python_benchmark.py"
fi
