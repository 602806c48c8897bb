#!/usr/bin/env bash
# Builds the core, the argument layer, every C++ test and the fuzzers with
# AddressSanitizer and UndefinedBehaviorSanitizer (preset "sanitize", clang,
# build-sanitize/) and runs the C++ suites there; any finding fails the run.
# The Octave suites run only in the plain build (scripts/test.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$(nproc)"
ctest --preset sanitize -j "$(nproc)"
