# Sourced by the benchmark scripts, after they set $root:
#   build_benchmarks [target ...]
# installs what is missing, configures the release tree without the test
# suites in QUENMIR_BENCH_BUILD_DIR (default build-bench/), builds the given
# targets (everything when none) and leaves the tree's path in $build.
build_benchmarks() {
    bash "$root/scripts/install-deps.sh"
    build=${QUENMIR_BENCH_BUILD_DIR:-$root/build-bench}
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENMIR_BUILD_TESTS=OFF >/dev/null
    local targets=()
    local target
    for target in "$@"; do
        targets+=(--target "$target")
    done
    cmake --build "$build" -j "$(nproc)" "${targets[@]}"
}
