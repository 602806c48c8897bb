#!/usr/bin/env bash
# Builds the Octave modules (in build-bench/, as scripts/benchmark.sh does) and
# prints the solver benchmark: at each size, the suite's families with the
# tip moved by 1% of the contour length and the project's own family
# (benchmarks/scaling/scaling_problem.m), solved by solve_elastic_newton
# with its default options and verified apart from it; the Newton steps,
# trial steps and factorisations, the seconds, and the time to solution in
# evaluations (the solve's seconds over one call of quenmir, quenmir_hessian
# and quenmir_step in the same run). Then, when the Python module is built,
# the speed-up of a thread pool of independent solves on 1, 2 and all cores.
# Figures only: nothing here passes or fails on a time. Every case is a
# fresh octave-cli process under `timeout`.
#   QUENMIR_BENCH_BUILD_DIR    build folder (default: build-bench/)
#   QUENMIR_SOLVER_SIZES       the sizes (default: "100 1000 10000 100000")
#   QUENMIR_SOLVER_FAMILIES    the suite's families (default: "coil helix straight contact")
#   QUENMIR_SOLVER_CAP         seconds allowed to one case (default: 1800)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/benchmark_build.sh"
build_benchmarks
sizes=${QUENMIR_SOLVER_SIZES:-"100 1000 10000 100000"}
families=${QUENMIR_SOLVER_FAMILIES:-"coil helix straight contact"}
cap=${QUENMIR_SOLVER_CAP:-1800}
out="$build/solver_benchmark"
mkdir -p "$out"

echo "== machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
echo "| N | case | status | verified | Newton steps | trial steps | factorisations | s | one evaluation (s) | evaluations |"
echo "|---:|---|---|---:|---:|---:|---:|---:|---:|---:|"
row() {
    local n=$1 family=$2 move=$3
    local log="$out/${family}_${n}.log"
    if timeout -s KILL "$cap" octave-cli --no-history --norc --path "$build/module" --path "$root/toolbox" \
        --path "$root/tests/solvers" --path "$root/benchmarks/scaling" --path "$root/benchmarks/solver" \
        --eval "solver_benchmark($n, '$family', $move, '$out')" > "$log" 2>&1; then
        grep '^ROW' "$log" | sed 's/^ROW /| /; s/$/ |/'
    else
        echo "| $n | $family | over the cap of $cap s or failed ($log) | | | | | | | |"
    fi
}
for n in $sizes; do
    for family in $families; do
        row "$n" "$family" 0.01
    done
    row "$n" own 0
done

if ls "$build"/python/quenmir/_quenmir*.so >/dev/null 2>&1 && [ -f "$root/benchmarks/solver/thread_pool_benchmark.py" ]; then
    echo
    echo "== a thread pool of independent solves (Debian's /usr/bin/python3)"
    PYTHONPATH="$build/python" /usr/bin/python3 "$root/benchmarks/solver/thread_pool_benchmark.py"
fi
