#!/usr/bin/env bash
# Builds the Octave modules (in build-bench/, as scripts/benchmark.sh does) and
# runs the solver suite's table: chains that chain_build did not make (random
# coils, helices, nearly straight chains, strong contact with and without
# chain_prestress), the tip moved by 1%, 5% and 10% of the contour length,
# solved by solve_elastic_newton with its default options and verified from
# quenmir's outputs alone; beside each, the energy that following the path in
# 8 tight stages reaches.  Figures only: nothing passes or fails on a time.
# Every size is a fresh octave-cli process under `timeout`.
#   QUENMIR_BENCH_BUILD_DIR  build folder (default: build-bench/)
#   QUENMIR_SUITE_SIZES      the sizes (default: "100 1000 10000")
#   QUENMIR_SUITE_CAP        seconds allowed to one size (default: 10800; at
#                            N = 10^4 the six strong-contact cases run to their
#                            step limit or stall, about 10 minutes each)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/benchmark_build.sh"
build_benchmarks quenmir_octave_module
sizes=${QUENMIR_SUITE_SIZES:-"100 1000 10000"}
cap=${QUENMIR_SUITE_CAP:-10800}
out="$build/solver_suite"
mkdir -p "$out"

echo "| N | converged | verified | median steps | max steps | median s | max s | default energy <= path's |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|"
for n in $sizes; do
    compare=true
    if [ "$n" -gt 1000 ]; then compare=false; fi
    if timeout -s KILL "$cap" octave-cli --no-history --norc \
        --path "$build/module" --path "$root/toolbox" --path "$root/tests/solvers" \
        --path "$root/benchmarks/solver_suite" \
        --eval "solver_suite_benchmark($n, {'coil', 'helix', 'straight', 'contact', 'contact+'}, [0.01 0.05 0.1], $compare)" \
        > "$out/suite_$n.log" 2>&1; then
        grep '^ROW' "$out/suite_$n.log" | sed 's/^ROW /| /; s/$/ |/'
    else
        echo "| $n | over the cap of $cap s | | | | | | |"
    fi
done
echo
echo "Cases (N | family | move | status | steps | s | |c_hard| | dual | energy | path's energy):"
for n in $sizes; do
    grep '^CASE' "$out/suite_$n.log" | sed 's/^CASE //' || true
done
