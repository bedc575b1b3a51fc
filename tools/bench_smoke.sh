#!/usr/bin/env bash
# Runs one benchmark program in smoke mode: every case once on a small generated table (the
# caller sets OKUN_BENCH_ROWS) and for the least time, with no bounds. It checks that the cases
# run, not their figures: fails when the program fails, reports no case, or a case reports an
# error (Google Benchmark ends with 0 after a case's SkipWithError).
#   tools/bench_smoke.sh <benchmark program> [more arguments for it]
set -euo pipefail
program="$1"
shift
out="$(mktemp /tmp/okun-bench-smoke-XXXXXX)"
trap 'rm -f "$out"' EXIT
"$program" --benchmark_min_time=0.001 --benchmark_out="$out" --benchmark_out_format=json "$@"
if ! grep -q '"run_name": ' "$out"; then
    echo "bench_smoke.sh: $program reported no case" >&2
    exit 1
fi
if grep -q '"error_occurred": true' "$out"; then
    echo "bench_smoke.sh: cases of $program reported errors:" >&2
    grep -E '"(run_name|error_message)": ' "$out" | grep -B1 '"error_message"' >&2
    exit 1
fi
