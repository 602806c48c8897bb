#!/usr/bin/env bash
# pip builds and installs the package from the source folder offline, with
# Debian's setuptools, pybind11 and NumPy (no build isolation, no index), into
# a throwaway target; the installed package is then imported from elsewhere
# and called, and the recorded cases are replayed through it bit for bit (pip
# compiles with its own flags around ours). Usage:
#   pip_install_check.sh PYTHON SOURCE_DIR TARGET_DIR [REFERENCE_CASES]
set -euo pipefail
python=$1
source=$2
target=$3
cases=${4:-}
rm -rf "$target" "$target-source"
# A clean copy of the tree, as a fresh clone has it: the files git knows of,
# none of the build folders (setuptools would reuse objects in build-python/).
mkdir -p "$target-source"
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
        xargs -0 cp --parents -t "$target-source")
else
    (cd "$source" && find . -path './build*' -prune -o -type f -print0 | xargs -0 cp --parents -t "$target-source")
fi
"$python" -m pip install --quiet --no-build-isolation --no-deps --no-index --target "$target" "$target-source" 2>&1 \
    | grep -v "Running pip as the 'root' user" || true
test -f "$target"/quenmir/__init__.py
cd "$target"
PYTHONPATH="$target" "$python" -c "
import quenmir, os
assert os.path.dirname(quenmir.__file__) == os.path.join('$target', 'quenmir'), quenmir.__file__
chain = quenmir.Chain.build(4)
c, G, g = chain.constraints()
assert G.nnz == 42 * 4 - 9 and abs(c).max() < 1e-12
print('installed quenmir', quenmir.__version__, 'in', '$target')
"
if [ -n "$cases" ]; then
    PYTHONPATH="$target" QUENMIR_SOURCE_DIR="$source" QUENMIR_REFERENCE_CASES="$cases" PYTHONDONTWRITEBYTECODE=1 \
        "$python" -m pytest -q -p no:cacheprovider "$source/tests/python/test_replay.py"
fi
