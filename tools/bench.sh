#!/usr/bin/env bash
# Builds the benchmarks in Release (build/bench), runs every one of them -- each
# bench/*_bench.cpp program and tools/startup_bench.sh -- with JSON output into
# build/bench/results, and writes the figures of bench/README.md from that output with
# tools/bench_report.py: each figure beside its reference from the same run, their ratio, the
# bound, the machine and the date. Prints the load average before each program, since the
# machine may be shared.
#   tools/bench.sh [repetitions of each case, default 3] [start-up runs, default 9]
# OKUN_BENCH_ROWS (default 1,000,000) sets the generated tables' rows; the README is written
# only for the full size.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
repetitions="${1:-3}"
startup_runs="${2:-9}"
bash "$root/tools/setup.sh"
. "$root/tools/common.sh"
need_packages python3

build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOKUN_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" -j "$(nproc)"

results="$build/results"
rm -rf "$results"
mkdir -p "$results"
load() { echo "load average: $(cut -d" " -f1-3 /proc/loadavg)"; }

for source in "$root"/bench/*_bench.cpp; do
    name="$(basename "$source" .cpp)"
    echo "== $name ($(load))"
    "$build/bench/$name" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
        --benchmark_out="$results/$name.json" --benchmark_out_format=json
done

# Start-up misses a bound with exit code 1 after writing its figures; the table shows it.
startup() {
    local out="$1"
    shift
    echo "== start-up ${OKUN_STARTUP_ROWS:-1000000} rows ($(load))"
    local status=0
    OKUN_BENCH_OUT="$out" OKUN_BENCH_BUILD="$build" bash "$root/tools/startup_bench.sh" "$startup_runs" || status=$?
    if ((status != 0)) && { ((status != 1)) || [ ! -s "$out" ]; }; then
        echo "bench.sh: tools/startup_bench.sh failed" >&2
        exit 1
    fi
}
OKUN_STARTUP_ROWS="${OKUN_BENCH_ROWS:-1000000}" startup "$results/startup_bench.json"
OKUN_STARTUP_ROWS=373 startup "$results/startup_bench_demo.json"

echo "== done ($(load))"
if [ -n "${OKUN_BENCH_ROWS:-}" ] && [ "$OKUN_BENCH_ROWS" != 1000000 ]; then
    echo "bench.sh: $OKUN_BENCH_ROWS rows; the results stay in $results, bench/README.md is left as it is"
    exit 0
fi
python3 "$root/tools/bench_report.py" "$results" "$build" "$root/bench/README.md"
