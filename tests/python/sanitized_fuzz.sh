#!/usr/bin/env bash
# The Python layer under ASan and UBSan: the extension built with g++ (the
# compiler Debian's python3 is built with) and both sanitizers, their runtimes
# preloaded into /usr/bin/python3, then fuzz_calls.py for a bounded time.
# A finding aborts the interpreter and fails the run. (Bits are not compared
# here: instrumented code may give NaNs another sign.)
#   sanitized_fuzz.sh BUILD_DIR [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1/python-sanitize
seconds=${2:-20}
python=/usr/bin/python3
if ! "$python" -c "import numpy, scipy, pybind11" 2>/dev/null; then
    echo "python fuzz: skipped (needs python3-numpy, python3-scipy, python3-pybind11)"
    exit 0
fi
package=$build/quenmir
rm -rf "$build/objects"
mkdir -p "$package" "$build/objects"
cp "$root"/python/quenmir/*.py "$package"/
version=$(sed -n 's/^project(quenmir VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
flags=(-fPIC -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -std=c++17
       -ffp-contract=off -fno-fast-math -I"$root" $("$python" -c "import sysconfig; print('-I' + sysconfig.get_paths()['include'])")
       -I"$("$python" -c "import numpy; print(numpy.get_include())")"
       -I"$("$python" -c "import pybind11; print(pybind11.get_include())")" -DQUENMIR_VERSION="\"$version\"")
# The sources setup.py builds: the core, the solver layer, the argument
# layer (gateway/*.cpp but the host modules' own) and the binding.
sources=("$root"/chain/*.cpp "$root"/solver/*.cpp "$root"/gateway/python/*.cpp)
for source in "$root"/gateway/*.cpp; do
    case $source in *_mex.cpp) ;; *) sources+=("$source") ;; esac
done
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -I{} sh -c \
    'g++ "$@" -c {} -o "'"$build"'/objects/$(basename $(dirname {}))_$(basename {} .cpp).o"' sh "${flags[@]}"
suffix=$("$python" -c "import sysconfig; print(sysconfig.get_config_var('EXT_SUFFIX'))")
g++ -shared -fsanitize=address,undefined "$build"/objects/*.o -o "$package/_quenmir$suffix"

LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)" \
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
PYTHONPATH="$build" PYTHONDONTWRITEBYTECODE=1 \
    "$python" "$root/tests/python/fuzz_calls.py" --seconds "$seconds"
