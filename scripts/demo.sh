#!/usr/bin/env bash
# Builds the Octave module when needed (installing what is missing first) and
# solves the three example chain problems in Octave, printing every step of the
# pose recovery, a summary of each elastic solve and the paths of the
# before/after pictures.
#   QUENMIR_BUILD_DIR  build folder (default: build/)
#   QUENMIR_DEMO_DIR   where the pictures go (default: <build>/demo)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"

build=${QUENMIR_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target quenmir_octave_module

out=${QUENMIR_DEMO_DIR:-$build/demo}
mkdir -p "$out"
out=$(cd "$out" && pwd)
quoted=${out//\'/\'\'}
exec octave-cli --no-history --norc --path "$build/module" --path "$root/toolbox" --path "$root/examples" \
    --eval "quenmir_demo ('$quoted');"
