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
#   QUENMIR_SUITE_HARD       the hard rows beside the sizes: "1" (default) adds
#                            random coils of 10^5 bodies moved by 1%; "0" not
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/benchmark_build.sh"
build_benchmarks quenmir_octave_module
sizes=${QUENMIR_SUITE_SIZES:-"100 1000 10000"}
cap=${QUENMIR_SUITE_CAP:-10800}
out="$build/solver_suite"
mkdir -p "$out"

hard=${QUENMIR_SUITE_HARD:-1}
# One row: its log name, N, the families and the moves.
row() {
    local name=$1 n=$2 families=$3 moves=$4 compare=true
    if [ "$n" -gt 1000 ]; then compare=false; fi
    if timeout -s KILL "$cap" octave-cli --no-history --norc \
        --path "$build/module" --path "$root/toolbox" --path "$root/tests/solvers" \
        --path "$root/benchmarks/solver_suite" \
        --eval "solver_suite_benchmark($n, $families, $moves, $compare)" \
        > "$out/suite_$name.log" 2>&1; then
        grep '^ROW' "$out/suite_$name.log" | sed 's/^ROW /| /; s/$/ |/'
    else
        echo "| $n | over the cap of $cap s | | | | | | | |"
    fi
}
echo "| N | converged | verified | strict minima | median steps | max steps | median s | max s | default energy <= path's |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
names=""
for n in $sizes; do
    row "$n" "$n" "{'coil', 'helix', 'straight', 'contact', 'contact+'}" "[0.01 0.05 0.1]"
    names="$names $n"
done
if [ "$hard" = "1" ]; then
    # The hard cases beside the table: a random coil of 10^5 bodies moved by
    # 1% (strong contact at 10^4 is in the row of 10^4).
    row "coil_100000" 100000 "{'coil'}" "0.01"
    names="$names coil_100000"
fi
echo
echo "Cases (N | family | move | status | steps | s | |c_hard| | dual | energy | path's energy):"
for name in $names; do
    grep '^CASE' "$out/suite_$name.log" | sed 's/^CASE //' || true
done
