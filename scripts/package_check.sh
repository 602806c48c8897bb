#!/usr/bin/env bash
# Builds the Octave package from this tree (scripts/package.sh), installs it
# with pkg into a throwaway prefix, with HOME in the same place so that no
# package list of the user's is read or written, and checks it in Octave
# (tests/package/check_installed_package.m): pkg load adds only the package,
# the three modules answer with their help and return the C++ core's bits
# (the reference cases of the Octave suite), the toolbox's Newton solver
# converges; then pkg uninstall, and nothing may be left in the prefix.
# Twice: compiled files in a folder of their own (as a global install lays
# them out) and inside the package folder (as a user's install does).
# Before that, three installs that must be refused with a clear message.
#   QUENMIR_PACKAGE_BUILD_DIR   build folder (default: build-package/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUENMIR_PACKAGE_BUILD_DIR:-$root/build-package}
export QUENMIR_PACKAGE_BUILD_DIR=$build
start=$SECONDS
bash "$root/scripts/install-deps.sh"
fail() { echo "package check: $*" >&2; exit 1; }
quote() { printf '%s' "${1//\'/\'\'}"; }

tarball=$(bash "$root/scripts/package.sh" | sed -n 's/^package: //p')
[ -f "$tarball" ] || fail "scripts/package.sh made no tarball"
version=$(basename "$tarball" .tar.gz)
version=${version#quenmir-}

# The core's results for random calls of all three functions, bit patterns
# in hex, from the writer of the Octave suite.
check=$build/check
mkdir -p "$check"
{ cmake -S "$root" -B "$check/core" -DCMAKE_BUILD_TYPE=Release -DQUENMIR_BUILD_BENCHMARKS=OFF -DQUENMIR_MATLAB=OFF &&
  cmake --build "$check/core" -j "$(nproc)" --target quenmir_write_reference_cases; } >"$check/core.log" 2>&1 ||
    { tail -n 40 "$check/core.log" >&2; fail "building the reference writer failed (log: $check/core.log)"; }
reference=$check/reference_cases.txt
"$check/core/tests/octave/quenmir_write_reference_cases" "$reference"

rm -rf "$check"/run.*
scratch=$(mktemp -d "$check/run.XXXXXX")
mkdir "$scratch/share" "$scratch/lib" "$scratch/lists" "$scratch/home"
s=$(quote "$scratch")
octave() { HOME=$scratch/home octave-cli --no-history --norc --no-window-system "$@"; }

# pkg install TARBALL into PREFIX (compiled files into ARCHPREFIX), output to
# LOG; further arguments are environment settings for the install.
install_package() {
    local tarball=$1 prefix=$2 archprefix=$3 log=$4
    shift 4
    env "$@" HOME="$scratch/home" octave-cli --no-history --norc --no-window-system --eval "
        pkg('prefix', '$(quote "$prefix")', '$(quote "$archprefix")');
        pkg('local_list', '$s/lists/local_packages'); pkg('global_list', '$s/lists/global_packages');
        pkg('install', '-local', '-verbose', '$(quote "$tarball")');" >"$log" 2>&1
}
nothing_left() { [ -z "$(find "$scratch/share" "$scratch/lib" -mindepth 1)" ]; }

# Refusals: each install stops with a message that names what is missing
# and how to get it, and leaves nothing in the prefix.
refused() {
    local what=$1 expected=$2 tarball=$3
    shift 3
    local log=$check/refusal.log
    if install_package "$tarball" "$scratch/share" "$scratch/lib" "$log" "$@"; then
        fail "pkg install succeeded $what"
    fi
    grep -qF "$expected" "$log" || { cat "$log" >&2; fail "pkg install $what does not say \"$expected\""; }
    nothing_left || fail "pkg install $what left files behind"
    echo "package check: refused $what:"
    grep -E "^quenmir: |needs octave" "$log" | sed "s/^ */    /"
}
refused "without a C++ compiler" "apt-get install g++" "$tarball" CXX=quenmir-no-such-compiler
refused "without Octave's mex.h" "apt-get install liboctave-dev" "$tarball" INCFLAGS=-I/quenmir-no-such-folder
mkdir "$scratch/newer"
tar xzf "$tarball" -C "$scratch/newer"
sed -i 's/^Depends: .*/Depends: octave (>= 99.0.0)/' "$scratch/newer/quenmir/DESCRIPTION"
tar czf "$scratch/newer.tar.gz" -C "$scratch/newer" quenmir
refused "on an Octave older than required" "quenmir needs octave >= 99.0.0" "$scratch/newer.tar.gz"

for layout in "$scratch/share $scratch/lib" "$scratch/share $scratch/share"; do
    set -- $layout
    log=$check/install.log
    install_package "$tarball" "$1" "$2" "$log" || {
        tail -n 40 "$log" >&2
        fail "pkg install failed (log: $log; prefix kept in $scratch)"
    }
    echo "package check: installed $(basename "$tarball") into ${1#$scratch/}, compiled files into ${2#$scratch/}; the log ends:"
    tail -n 3 "$log" | cut -c 1-200 | sed 's/^/    /'
    octave --path "$root/tests/octave" --path "$root/tests/package" --eval \
        "check_installed_package('$(quote "$1")', '$(quote "$2")', '$s/lists', '$version', '$(quote "$reference")', '$(quote "$root")')" ||
        fail "the installed package failed its check (prefix kept in $scratch)"
    nothing_left || fail "pkg uninstall left files behind: $(find "$scratch/share" "$scratch/lib" -mindepth 1)"
done
rm -rf "$scratch"
echo "package check: quenmir $version passed in $((SECONDS - start)) s"
