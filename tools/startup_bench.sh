#!/usr/bin/env bash
# Start-up on a large classifier, measured from outside the program: the time from starting
# okun in its run folder to its main window being mapped on a virtual display, beside a bare
# engine scan of the same table (tests/support/scan.cpp: prepare, step and column texts of every
# row), and the program's peak resident memory and page faults with the table open. In the same
# runs, each a process of its own: the table's open alone (tests/support/tableopen.cpp, the
# table's memory new to the process as at start-up), and an empty Qt window of the main
# window's size (tests/support/emptywindow.cpp), from its start to its mapping: what any Qt
# program pays before its window appears. Each run ends the program with its Exit menu item.
# Prints every run, the medians and the ratios; exits with 1 when a bound is missed.
#   tools/startup_bench.sh [runs]          (7 runs by default; OKUN_STARTUP_ROWS sets the rows)
# OKUN_BENCH_OUT names a file for the figures as JSON (tools/bench.sh reads it);
# OKUN_BENCH_BUILD an existing build folder to take the programs from instead of building them
# in build/bench; OKUN_BENCH_SMOKE=1 checks only that the runs work, not the bounds (the test
# command's smoke run).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
smoke="${OKUN_BENCH_SMOKE:-0}"

runs="${1:-7}"
rows="${OKUN_STARTUP_ROWS:-1000000}"
max_ratio=2
max_open_ratio=1.4
max_rss_mb=250

if [ -n "${OKUN_BENCH_BUILD:-}" ]; then
    # Absolute, since the runs take place in the run folder.
    build="$(cd "$OKUN_BENCH_BUILD" && pwd)"
else
    bash "$root/tools/setup.sh"
    build="$root/build/bench"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOKUN_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" --target okun scan tableopen emptywindow okungen okun_engine >/dev/null
fi

# A run folder of its own: the program and the scan find BASE/ in their current directory.
run="$build/startup-$rows"
mkdir -p "$run/BASE"
cp -u "$build/run/BASE/libsqlite3.so" "$run/BASE/libsqlite3.so"
if [ "$(cat "$run/BASE/okun.db.ready" 2>/dev/null)" != "$rows" ]; then
    echo "Generating $rows rows into $run/BASE/okun.db"
    rm -f "$run/BASE/okun.db" "$run/BASE/okun.db.ready"
    "$build/tests/support/okungen" "$run/BASE/libsqlite3.so" "$run/BASE/okun.db" "$rows" --seed 20261215
    echo "$rows" > "$run/BASE/okun.db.ready"
fi

results="$(mktemp -d /tmp/okun-startup-XXXXXX)"
trap 'rm -rf "$results"' EXIT
export XDG_RUNTIME_DIR="$results/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

cd "$run"
unset QT_QPA_PLATFORM
. "$root/tools/common.sh"
start_display
trap 'stop_display; rm -rf "$results"' EXIT
bash -c '
    set -euo pipefail
    . "$4"
    runs=$1 results=$2 build=$3
    xdotool getdisplaygeometry > /dev/null || { echo "no virtual display at $DISPLAY" >&2; exit 1; }
    # The moment a window is mapped, taken as the server reports it rather than by polling,
    # which would take processor time from the program on a busy machine.
    mkfifo "$results/maps"
    exec 3<> "$results/maps"
    xev -root -event substructure > >(while IFS= read -r line; do
        if [[ $line == MapNotify* ]]; then date +%s%N >&3; fi
    done) &
    watcher=$!
    sleep 0.5
    cat BASE/okun.db > /dev/null # every side starts from a warm page cache
    "$build/tests/support/scan" > /dev/null
    faults() { sed -n "s/.*Minor (reclaiming a frame) page faults: //p" "$1"; }
    for ((i = 1; i <= runs; ++i)); do
        "$build/tests/support/scan" | cut -d" " -f1 >> "$results/scan"
        /usr/bin/time -v -o "$results/opentime.$i" "$build/tests/support/tableopen" | cut -d" " -f1 >> "$results/open"
        faults "$results/opentime.$i" >> "$results/open_faults"

        start=$(date +%s%N)
        /usr/bin/time -v -o "$results/time.$i" "$build/run/okun" &
        pid=$!
        if ! read -r -t 60 mapped <&3; then echo "no window after 60 s" >&2; kill "$pid"; exit 1; fi
        echo "$(( (mapped - start) / 1000 ))" >> "$results/startup_us"

        sleep 0.3
        window=$(xdotool search --onlyvisible --name "Справочник ОКУН" | head -1)
        window_geometry "$window"
        click_exit "$window"
        code=0
        wait "$pid" || code=$?
        if [ "$code" -ne 0 ]; then echo "okun ended with exit code $code" >&2; exit 1; fi
        sed -n "s/.*Maximum resident set size (kbytes): //p" "$results/time.$i" >> "$results/rss_kb"
        faults "$results/time.$i" >> "$results/faults"

        while read -r -t 0.2 _ <&3; do :; done # no map of the program left over
        start=$(date +%s%N)
        "$build/tests/support/emptywindow" "$WIDTH" "$HEIGHT" &
        pid=$!
        if ! read -r -t 60 mapped <&3; then echo "no empty window after 60 s" >&2; kill "$pid"; exit 1; fi
        echo "$(( (mapped - start) / 1000 ))" >> "$results/empty_us"
        wait "$pid"
    done
    kill "$watcher"
' startup "$runs" "$results" "$build" "$root/tools/common.sh"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "rows: $rows, runs: $runs, load average: $(cut -d" " -f1-3 /proc/loadavg)"
paste -d" " "$results/scan" "$results/open" "$results/open_faults" "$results/startup_us" "$results/faults" \
    "$results/rss_kb" "$results/empty_us" |
    awk '{ printf "run %d: scan %.1f ms; table open %.1f ms, %d page faults; start-up to mapped window %.1f ms, %d page faults, peak RSS %.1f MB; empty window %.1f ms\n", NR, $1, $2, $3, $4 / 1000, $5, $6 * 1024 / 1e6, $7 / 1000 }'
scan_ms=$(median < "$results/scan")
open_ms=$(median < "$results/open")
open_faults=$(median < "$results/open_faults")
startup_ms=$(awk '{ print $1 / 1000 }' "$results/startup_us" | median)
faults=$(median < "$results/faults")
empty_ms=$(awk '{ print $1 / 1000 }' "$results/empty_us" | median)
rss_mb=$(sort -n "$results/rss_kb" | tail -1 | awk '{ printf "%.1f", $1 * 1024 / 1e6 }')
paired=$(paste -d" " "$results/scan" "$results/startup_us" | awk '{ print $2 / 1000 / $1 }' | median)
if [ -n "${OKUN_BENCH_OUT:-}" ]; then
    awk -v s="$scan_ms" -v t="$startup_ms" -v p="$paired" -v r="$rss_mb" -v rows="$rows" -v runs="$runs" \
        -v o="$open_ms" -v of="$open_faults" -v f="$faults" -v e="$empty_ms" \
        -v load="$(cut -d" " -f1-3 /proc/loadavg)" 'BEGIN {
        split(load, l, " ")
        printf "{\n  \"context\": {\"load_avg\": [%s, %s, %s]},\n", l[1], l[2], l[3]
        printf "  \"benchmarks\": [{\"name\": \"startup/rows:%d_median\", \"run_name\": \"startup/rows:%d\",", rows, rows
        printf " \"run_type\": \"aggregate\", \"aggregate_name\": \"median\", \"repetitions\": %d,", runs
        printf " \"scan_ms\": %s, \"startup_ms\": %s, \"startup_to_scan\": %s, \"runs_own_ratio\": %s,", s, t, t / s, p
        printf " \"open_ms\": %s, \"open_to_scan\": %s, \"open_page_faults\": %s, \"page_faults\": %s,", o, o / s, of, f
        printf " \"empty_window_ms\": %s, \"startup_to_empty_window\": %s,", e, t / e
        printf " \"peak_rss_mb\": %s}]\n}\n", r
    }' > "$OKUN_BENCH_OUT"
fi
if [ "$smoke" = 1 ]; then
    echo "smoke run: the bounds are not checked"
    exit 0
fi
awk -v s="$scan_ms" -v t="$startup_ms" -v p="$paired" -v r="$rss_mb" -v maxr="$max_ratio" -v maxm="$max_rss_mb" \
    -v o="$open_ms" -v maxo="$max_open_ratio" -v of="$open_faults" -v f="$faults" -v e="$empty_ms" 'BEGIN {
    ratio = t / s
    open_ratio = o / s
    printf "median bare scan:        %8.1f ms\n", s
    printf "median table open:       %8.1f ms  (%.2f x scan, bound %s x)  %s; %d page faults\n", o, open_ratio, maxo, open_ratio <= maxo ? "ok" : "MISSED", of
    printf "median start-up:         %8.1f ms  (%.2f x scan, bound %s x)  %s; %d page faults\n", t, ratio, maxr, ratio <= maxr ? "ok" : "MISSED", f
    printf "median of the runs'"'"' own start-up to scan ratios: %.2f\n", p
    printf "median empty window:     %8.1f ms  (start-up %.2f x this)\n", e, t / e
    printf "highest peak RSS:        %8.1f MB  (bound %s MB)  %s\n", r, maxm, r <= maxm ? "ok" : "MISSED"
    exit !(ratio <= maxr && open_ratio <= maxo && r <= maxm)
}'
