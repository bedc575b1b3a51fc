# Sourced by the scripts that work from the Release build in build/release:
#   release_build TARGET...   installs what is missing, configures build/release (no tests, no
#                             benchmarks) and builds the targets; leaves the folder in $build
release_build() {
    bash "$root/tools/setup.sh"
    build="$root/build/release"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOKUN_BUILD_TESTS=OFF -DOKUN_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" --target "$@"
}
