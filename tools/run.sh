#!/usr/bin/env bash
# Sets up, builds in Release and starts the viewer on the demo classifier.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/setup.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOKUN_BUILD_TESTS=OFF -DOKUN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target okun okun_engine okun_demo_db

cd "$build/run"
exec ./okun "$@"
