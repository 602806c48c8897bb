#!/bin/sh
# Checks what compiling quenmir needs before the first compilation, so that
# a missing piece is reported by name with the Debian package that provides
# it, not as a compiler error halfway through.
#   sh check_toolchain.sh MKOCTFILE
mkoctfile=${1:-mkoctfile}

fail() {
    echo "" >&2
    echo "quenmir: $1" >&2
    echo "quenmir: $2" >&2
    echo "" >&2
    exit 1
}

if ! cxx=$($mkoctfile -p CXX 2>/dev/null) || ! incflags=$($mkoctfile -p INCFLAGS 2>/dev/null); then
    fail "cannot run '$mkoctfile', which compiles Octave modules." \
         "Install Octave's development files; on Debian or Ubuntu: apt-get install liboctave-dev"
fi

compiler=${cxx%% *}
if [ -z "$compiler" ] || ! command -v "$compiler" >/dev/null 2>&1; then
    fail "no C++ compiler: mkoctfile compiles with '$cxx', which is not found." \
         "Install one; on Debian or Ubuntu: apt-get install g++ (or set CXX to a C++17 compiler)"
fi

probe() {
    printf '%s\n' "$1" | $cxx $2 -std=c++17 -x c++ -fsyntax-only - >/dev/null 2>&1
}

if ! probe 'int main() { if constexpr (sizeof(int) > 0) { return 0; } }' ''; then
    fail "the C++ compiler '$cxx' does not compile C++17." \
         "Install a newer one; on Debian or Ubuntu: apt-get install g++ (g++ 8 or later)"
fi

if ! probe '#include "mex.h"' "$incflags"; then
    fail "Octave's mex.h is not found (mkoctfile includes: $incflags)." \
         "Install Octave's development files; on Debian or Ubuntu: apt-get install liboctave-dev"
fi
