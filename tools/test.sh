#!/usr/bin/env bash
# Sets up, builds everything and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/setup.sh"

# Widget tests draw offscreen; test discovery at build time runs them too.
export QT_QPA_PLATFORM=offscreen

jobs="$(nproc)"
build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs"

# Then the tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer (no
# benchmarks). Any finding fails its test; LeakSanitizer ignores only the leaks that the
# suppressions file names, all of them memory of system libraries.
asan="$root/build/asan"
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOKUN_SANITIZE=ON -DOKUN_BUILD_BENCH=OFF
cmake --build "$asan" -j "$jobs"
ctest --test-dir "$asan" --output-on-failure --no-tests=error -j "$jobs"

# The fuzz targets build with Clang and replay their corpora once; tools/fuzz.sh runs them for
# long by hand. tools/setup.sh installs Clang and libFuzzer, so a missing toolchain fails here.
bash "$root/tools/fuzz.sh" 0

# Windows: the core library and its tests cross-built with MinGW-w64 and run under Wine, for
# both architectures (a machine that cannot run 32-bit programs leaves i686 out, in one line); the
# whole program is packed and checked under Wine as well, for each architecture whose Qt for
# Windows is in the cache (tools/windows.sh builds it once).
export OKUN_JOBS="${OKUN_JOBS:-$jobs}"
for arch in x86_64 i686; do
    bash "$root/tools/windows.sh" --arch "$arch" --core-tests
done
for arch in x86_64 i686; do
    if bash "$root/tools/windows.sh" --arch "$arch" --has-qt; then
        bash "$root/tools/windows.sh" --arch "$arch" --check
    else
        echo "test.sh: the $arch Windows program is not checked (no Qt for Windows in the cache; see tools/windows.sh)"
    fi
done
