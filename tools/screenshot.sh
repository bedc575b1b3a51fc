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
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    ./okun &
    pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "Справочник ОКУН" | head -1)
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # The caret in the search box, as at start on a desktop that gives the window the focus.
    xdotool mousemove $((X + 177)) $((Y + 60)) click 1 mousemove $((X + 500)) $((Y + 560))
    sleep 0.5
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
    # Exit sits at the left of the menu bar.
    xdotool mousemove $((X + 20)) $((Y + 8)) click 1
    code=0
    wait "$pid" || code=$?
    echo "okun ended with exit code $code"
    exit "$code"
' screenshot "$out"
echo "Wrote $out"
