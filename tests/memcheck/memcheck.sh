#!/usr/bin/env bash
# Runs one Octave script under valgrind memcheck against the quenmir module:
#   memcheck.sh VALGRIND OCTAVE_CLI MODULE_DIR SCRIPT_DIR SCRIPT LOG
# Fails when the script fails, or when valgrind reports an error any of whose
# stacks (where it happened, where the block was allocated or freed) passes
# through the module: an access outside an array by the module itself, or by
# Octave inside an output that the module made. Errors wholly inside Octave
# are counted and printed but do not fail the run: they are not ours.
set -uo pipefail
if [ $# -ne 6 ]; then
    echo "usage: $0 VALGRIND OCTAVE_CLI MODULE_DIR SCRIPT_DIR SCRIPT LOG" >&2
    exit 2
fi
valgrind=$1 octave=$2 module=$3 scripts=$4 script=$5 log=$6

# A fresh working folder: Octave looks there first, so a stray quenmir.mex in
# the caller's folder would otherwise be the one tested.
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
cd "$workdir"

"$valgrind" --tool=memcheck --error-exitcode=99 --error-limit=no --num-callers=24 --log-file="$log" \
    "$octave" --no-history --no-window-system --norc \
    --eval "addpath('$scripts'); addpath('$module'); $script"
status=$?

# One error record runs from its headline to the next blank "==pid== " line.
report=$(awk '
    /^==[0-9]+== $/ { if (inrecord && ours) { print record; found++ } else if (inrecord) { other++ }
                      inrecord = 0; ours = 0; record = ""; next }
    /^==[0-9]+== (Invalid|Mismatched|Conditional jump|Use of uninitialised|Syscall param|Source and destination|Argument .* of function)/ {
        inrecord = 1 }
    inrecord { record = record "\n" $0; if ($0 ~ /quenmir/ || $0 ~ /mexFunction/) ours = 1 }
    END { printf "\n%d %d\n", found, other }
' "$log")
counts=$(printf '%s\n' "$report" | tail -n 1)
ours=${counts% *}
others=${counts#* }
summary=$(grep -m1 'ERROR SUMMARY' "$log" | sed 's/^==[0-9]*== //')
if [ "$ours" -ne 0 ]; then
    printf "%s\n" "$report" | sed "\$d" | head -n 80 >&2
    echo "memcheck: $ours error(s) in the module under $script; $summary; log: $log" >&2
    exit 1
fi
if [ "$status" -ne 0 ] && [ "$status" -ne 99 ]; then
    echo "memcheck: $script failed under valgrind (exit $status); log: $log" >&2
    exit 1
fi
echo "memcheck: $script clean in the module ($others error(s) elsewhere in Octave); $summary"
