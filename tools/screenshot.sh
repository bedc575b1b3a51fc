#!/usr/bin/env bash
# Builds the viewer in Release, starts it on the demo classifier on a virtual display, captures
# its main window into docs/screenshot.png and ends it with the Exit menu item.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/tools/releasebuild.sh"
release_build okun okun_engine okun_demo_db

out="$root/docs/screenshot.png"
mkdir -p "$(dirname "$out")"
cd "$build/run"
unset QT_QPA_PLATFORM
. "$root/tools/common.sh"
start_display
trap stop_display EXIT
./okun &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "Справочник ОКУН" | head -1)
sleep 1
# The caret in the search box, as at start on a desktop that gives the window the focus.
click_search_box "$window"
xdotool mousemove $((X + 500)) $((Y + 560))
sleep 0.5
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out"
click_exit "$window"
code=0
wait "$pid" || code=$?
echo "okun ended with exit code $code"
[ "$code" -eq 0 ]
echo "Wrote $out"
