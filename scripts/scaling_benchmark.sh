#!/usr/bin/env bash
# Builds the Octave modules (in build-bench/, as scripts/benchmark.sh does) and
# runs the scaling benchmark of the elastic chain solvers for N = 100, 1000,
# 10000 and 100000 bodies: the Newton-KKT solver with exact second
# derivatives (steps per stage, seconds per step and their split, final KKT
# residual), the former Gauss-Newton-metric descent and Octave's sqp while
# they finish within the time cap, pose recovery, and one KKT solve in four
# arrangements at the two largest sizes.  Figures only: nothing passes or
# fails on a time.  Every row is a fresh octave-cli process under `timeout`.
#   QUENMIR_BENCH_BUILD_DIR  build folder (default: build-bench/)
#   QUENMIR_SCALING_SIZES    the sizes (default: "100 1000 10000 100000")
#   QUENMIR_SCALING_CAP      seconds allowed to the other solvers (default: 60)
#   QUENMIR_SCALING_STAGES   continuation stages of the tip's move (default: 16)
# The iteration log of every Newton run is kept in <build>/scaling/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/benchmark_build.sh"
build_benchmarks quenmir_octave_module
sizes=${QUENMIR_SCALING_SIZES:-"100 1000 10000 100000"}
cap=${QUENMIR_SCALING_CAP:-60}
stages=${QUENMIR_SCALING_STAGES:-16}
out="$build/scaling"
mkdir -p "$out"

# row KIND N SECONDS: one solver run; prints its ROW line, or "over cap".
row() {
    local log="$out/$1_$2.log"
    if timeout -k 5 "$3" octave-cli --no-history --norc --path "$build/module" --path "$root/toolbox" \
           --path "$root/benchmarks/scaling" --eval "scaling_benchmark($2, '$1', '$out', $stages)" >"$log" 2>&1; then
        grep '^ROW' "$log" | sed 's/^ROW //' || echo "$1 $2 | failed, see $log"
    else
        echo "$1 $2 | over cap ($3 s) or failed, see $log"
    fi
}

echo "== machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; Octave $(octave-cli --version | head -1 | awk '{print $NF}')"
echo "== family: chain_build(N) (contact 0.02, width 0.5), rest angles from chain_prestress (kappa 1),"
echo "   tip target moved by 15% of |tip - clamp| across the chain's axis, $stages continuation stages"
echo
echo "== Newton-KKT (solve_elastic_newton, compiled): per step, seconds in the evaluations (quenmir's and the"
echo "   energy's), the KKT assemblies and factorisations (the Hessian with them), moving the chain, the KKT solves"
echo "| N | steps per stage | steps | seconds | s/step | evaluation | factorisation | step | solves | final KKT | stop |"
echo "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---|"
for n in $sizes; do
    row newton "$n" 3600 | sed 's/^newton /| /; s/$/ |/'
done

echo
echo "== other solvers (cap $cap s per run; a size is skipped once a smaller one went over the cap)"
echo "| solver | N | steps | seconds | s/step | result |"
echo "|---|---:|---:|---:|---:|---|"
for kind in gauss-newton sqp pose; do
    over=0
    for n in $sizes; do
        if [ "$over" = 1 ]; then
            echo "| $kind | $n | over cap (skipped) | | | |"
            continue
        fi
        line=$(row "$kind" "$n" $((cap + 30)))
        case "$line" in
            *"over cap"*|*failed*) over=1; echo "| $kind | $n | over cap | | | |" ;;
            *) seconds=$(echo "$line" | awk -F'|' '{print $4}')
               if awk "BEGIN{exit !($seconds > $cap)}"; then over=1; fi
               echo "$line" | sed "s/^$kind \([0-9]*\) | - |/| $kind | \1 |/; s/$/ |/" ;;
        esac
    done
done

echo
echo "== one KKT solve (the first Newton step), four arrangements (cap 150 s each)"
echo "| arrangement | N | seconds | residual | note |"
echo "|---|---:|---:|---:|---|"
for n in $sizes; do
    [ "$n" -ge 10000 ] || continue
    for kind in kkt-banded kkt-umfpack-interleaved kkt-umfpack-natural kkt-chol-reduced; do
        row "$kind" "$n" 150 | sed 's/^\([a-z-]*\) \([0-9]*\) /| \1 | \2 /; s/$/ |/'
    done
done
