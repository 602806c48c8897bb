#!/usr/bin/env bash
# Installs the Debian packages that building and testing quenmir need, when
# missing. As root it installs them; otherwise it prints the one line to run.
set -euo pipefail

packages=(cmake g++ make libgtest-dev libbenchmark-dev octave liboctave-dev gnuplot-nox fonts-freefont-otf)
# The safety nets of .ci/run: clang with its sanitizer and fuzzer runtimes
# (only recommended by clang, so named here), valgrind for the module in Octave.
packages+=(clang libclang-rt-14-dev valgrind)
# The Python module and its suites, for Debian's own /usr/bin/python3: headers,
# NumPy, SciPy, pybind11 (CMake files and setup helpers), pytest, matplotlib
# for the example, pip, setuptools and venv for `pip install .`.
packages+=(python3-dev python3-numpy python3-scipy pybind11-dev python3-pybind11 python3-pytest python3-matplotlib
           python3-pip python3-setuptools python3-venv)
# The solver's progress bar (tqdm) and the parallel example's Dask cluster
# (docs/parallel.md; its test is skipped where Dask is missing).
packages+=(python3-tqdm python3-distributed)
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "quenmir needs these packages; install them as root with:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
fi
echo "Installing ${missing[*]}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
