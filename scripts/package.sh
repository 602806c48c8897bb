#!/usr/bin/env bash
# Makes the Octave package quenmir-<version>.tar.gz from this tree, the
# version being CMake's project version:
#   bash scripts/package.sh        -> build-package/quenmir-<version>.tar.gz
#   QUENMIR_PACKAGE_BUILD_DIR      another build folder
# Install it in Octave with pkg install build-package/quenmir-<version>.tar.gz
# (it compiles there: a C++17 compiler, make and liboctave-dev are needed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUENMIR_PACKAGE_BUILD_DIR:-$root/build-package}
command -v cmake >/dev/null || { echo "package: cmake is missing (apt-get install cmake)" >&2; exit 1; }

# The release date is the last commit's, so that one tree gives one tarball.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && stamp=$(git -C "$root" log -1 --format=%ct 2>/dev/null); then
    export SOURCE_DATE_EPOCH=$stamp
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
      -DQUENMIR_BUILD_TESTS=OFF -DQUENMIR_BUILD_BENCHMARKS=OFF -DQUENMIR_MATLAB=OFF >/dev/null
cmake --build "$build" --target quenmir_package
