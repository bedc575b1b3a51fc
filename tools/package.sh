#!/usr/bin/env bash
# Sets up, builds in Release and makes the Debian package build/release/package/okun_*.deb.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/setup.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOKUN_BUILD_TESTS=OFF -DOKUN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target okun okun_demo_db okun_package_files
cd "$build"
cpack -G DEB
ls "$build"/package/okun_*.deb
