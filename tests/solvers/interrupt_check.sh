#!/usr/bin/env bash
# Ctrl-C in Octave: runs a long solve (a line per Newton step) in octave-cli,
# sends it SIGINT once the third step is printed, and expects the solve to end
# cleanly as 'interrupted' with the last accepted pose (its joints closed),
# Octave going on after it. Usage: interrupt_check.sh WORKDIR OCTAVE-CLI ARGS...
set -euo pipefail
work=$1
shift
mkdir -p "$work"
out=$work/output.txt
cat > "$work/interrupt_solve.m" <<'SCRIPT'
warning('off', 'backtrace');
rest = suite_chain('contact', 1000, 1);
[moved, info] = solve_elastic_newton(rest, rest.anchorTarget, struct('verbose', 2));
c = chain_constraints(moved);
printf('STATUS %s JOINTS %.1e MOVED %d\n', info.status, norm(c(chain_columns(1000).joint), inf), ...
       ~isequal(moved.bodyPose, rest.bodyPose));
SCRIPT
# Emptied first: a previous run's lines must not be read as this run's (a
# SIGINT sent while Octave starts kills it).
: > "$out"
"$@" "$work/interrupt_solve.m" > "$out" 2>&1 &
pid=$!
# Waits for the event (the third step's line), not for a time.
while kill -0 "$pid" 2>/dev/null && ! grep -qE '^ +1 +3 ' "$out"; do
    sleep 0.05
done
kill -INT "$pid" 2>/dev/null || true
wait "$pid" || { echo "octave-cli failed:"; cat "$out"; exit 1; }
cat "$out" | tail -3
grep -qE '^STATUS interrupted JOINTS [0-9.e+-]+ MOVED 1$' "$out" || { echo "not interrupted cleanly"; exit 1; }
joints=$(sed -n 's/^STATUS interrupted JOINTS \([^ ]*\) .*/\1/p' "$out")
awk -v j="$joints" 'BEGIN { exit !(j <= 1e-10) }' || { echo "joint gaps $joints at the interrupted pose"; exit 1; }
echo "interrupted cleanly"
