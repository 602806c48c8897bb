#!/usr/bin/env bash
# Assembles the Octave package quenmir-<version>.tar.gz from the tree:
#   assemble_package.sh SOURCE_DIR CONFIGURED_DIR VERSION OUTPUT_DIR
# CONFIGURED_DIR holds what CMake generated from the project version
# (DESCRIPTION, quenmir_version.m). Called by the quenmir_package target.
#
# Layout (Octave's package format):
#   quenmir/DESCRIPTION, COPYING (the license), NEWS, INDEX, pre_install.m
#   quenmir/inst/  the toolbox (toolbox/*.m, toolbox/private/), the help
#                  files of the compiled functions, quenmir_version.m
#   quenmir/src/   Makefile, check_toolchain.sh and the sources, in their
#                  include layout (chain/, geometry/, solver/, gateway/ with the
#                  flag set host_build.mk)
set -euo pipefail
root=$1 configured=$2 version=$3 output=$4
here=$root/packaging

fail() { echo "package: $*" >&2; exit 1; }

# The compiled functions: the one list, beside the flags every build reads.
modules=$(sed -n 's/^QUENMIR_HOST_FUNCTIONS *:= *//p' "$root/gateway/host_build.mk")
[ -n "$modules" ] || fail "no QUENMIR_HOST_FUNCTIONS line in $root/gateway/host_build.mk"
for module in $modules; do
    [ -f "$root/gateway/${module}_mex.cpp" ] || fail "gateway/${module}_mex.cpp is missing"
    [ -f "$root/gateway/$module.m" ] || fail "gateway/$module.m (the help of $module) is missing"
done

# NEWS must say what this version brings.
head -n 1 "$root/NEWS" | grep -qx "quenmir $version" ||
    fail "NEWS does not begin with an entry for quenmir $version"
grep -q "^Version: $version\$" "$configured/DESCRIPTION" ||
    fail "$configured/DESCRIPTION is not of version $version (reconfigure)"

# The README's install line names the tarball; say when it is behind.
grep -qF "quenmir-$version.tar.gz" "$root/README.md" ||
    echo "package: warning: README.md does not name quenmir-$version.tar.gz (its Install section is behind)" >&2

shopt -s nullglob
toolbox=("$root"/toolbox/*.m)
[ ${#toolbox[@]} -gt 0 ] || fail "toolbox/ holds no functions"

stage=$output/package-stage
package=$stage/quenmir
rm -rf "$stage"
mkdir -p "$package/inst" "$package/src/chain" "$package/src/solver" "$package/src/geometry" "$package/src/gateway"

cp "$configured/DESCRIPTION" "$package/DESCRIPTION"
cp "$root/LICENSE" "$package/COPYING"
cp "$root/NEWS" "$package/NEWS"
cp "$here/pre_install.m" "$package/pre_install.m"

cp "${toolbox[@]}" "$package/inst/"
if [ -d "$root/toolbox/private" ]; then
    private=("$root"/toolbox/private/*.m)
    if [ ${#private[@]} -gt 0 ]; then
        mkdir -p "$package/inst/private"
        cp "${private[@]}" "$package/inst/private/"
    fi
fi
for module in $modules; do
    cp "$root/gateway/$module.m" "$package/inst/"
done
cp "$configured/quenmir_version.m" "$package/inst/"

cp "$here/src/Makefile" "$here/src/check_toolchain.sh" "$package/src/"
cp "$root"/chain/*.cpp "$root"/chain/*.h "$package/src/chain/"
cp "$root"/solver/*.cpp "$root"/solver/*.h "$package/src/solver/"
cp "$root"/geometry/*.h "$package/src/geometry/"
cp "$root"/gateway/*.cpp "$root"/gateway/*.h "$root"/gateway/host_build.mk "$package/src/gateway/"

# INDEX: the compiled functions, the solvers, the rest of the toolbox.
names() { for file in "$@"; do basename "$file" .m; done | sort; }
solvers=$(names "$root"/toolbox/solve_*.m)
chains=$(names "${toolbox[@]}" | grep -vxF -f <(printf '%s\n' $solvers) || true)
title=$(sed -n 's/^Title: *//p' "$configured/DESCRIPTION")
{
    echo "quenmir >> $title"
    echo "Compiled functions"
    printf '  %s\n' $modules
    echo "Chains"
    printf '  %s\n' $chains
    if [ -n "$solvers" ]; then
        echo "Solvers"
        printf '  %s\n' $solvers
    fi
    echo "Version"
    echo "  quenmir_version"
} >"$package/INDEX"

# One tree gives one tarball: names sorted, times and owners fixed.
tarball=$output/quenmir-$version.tar.gz
stamp=${SOURCE_DATE_EPOCH:-$(date +%s)}
tar --sort=name --mtime="@$stamp" --owner=0 --group=0 --numeric-owner --mode='u+rw,go+r,go-w' \
    -C "$stage" -cf - quenmir | gzip -n -9 >"$tarball"
echo "package: $tarball"
