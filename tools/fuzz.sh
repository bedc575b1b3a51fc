#!/usr/bin/env bash
# Builds the fuzz targets with Clang in build/fuzz and runs each in turn for a number of
# seconds on its seed corpus. New inputs go to build/fuzz/corpus/<target>, findings to
# build/fuzz/findings/<target>; the committed seeds stay as they are. With 0 seconds each
# target only replays its corpus once. Exits with 77 where Clang or libFuzzer is missing.
# OKUN_FUZZ_BUILD names another build folder.
#
#   tools/fuzz.sh [seconds per target, default 600] [target ...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-600}"
shift || true

targets=("$@")
if ((${#targets[@]} == 0)); then
    for source in "$root"/tests/fuzz/fuzz_*.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

compiler="$(command -v clang++-14 || command -v clang++ || true)"
if [ -z "$compiler" ]; then
    echo "fuzz.sh: clang++ is needed for libFuzzer" >&2
    exit 77
fi

if [ ! -e "$("$compiler" -print-runtime-dir)/libclang_rt.fuzzer-$(uname -m).a" ]; then
    echo "fuzz.sh: libFuzzer's runtime is missing (Debian: apt-get install libclang-rt-14-dev)" >&2
    exit 77
fi

build="${OKUN_FUZZ_BUILD:-$root/build/fuzz}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$compiler" \
    -DOKUN_FUZZ=ON -DOKUN_BUILD_TESTS=OFF -DOKUN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

failed=()
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    findings="$build/findings/$target"
    mkdir -p "$corpus" "$findings"
    echo "== $target: ${seconds}s"
    if ((seconds > 0)); then limit=(-max_total_time="$seconds"); else limit=(-runs=0); fi
    if ! "$build/tests/fuzz/$target" "${limit[@]}" -print_final_stats=1 -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="$findings/" "$corpus" "$root/tests/fuzz/corpus/$target"; then
        failed+=("$target")
    fi
done

if ((${#failed[@]})); then
    echo "fuzz.sh: findings in ${failed[*]} (see $build/findings)" >&2
    exit 1
fi
