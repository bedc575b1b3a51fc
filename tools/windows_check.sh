#!/usr/bin/env bash
# Checks a Windows zip of the program under Wine on a virtual display:
#   tools/windows_check.sh build/windows-x86_64/okun-<version>-windows-x86_64.zip [screenshot.png]
# From the unpacked zip, okun.exe shows its main window with the title ending in the version, a
# search typed into the search box lands on the right code, and Exit ends it with code 0;
# without BASE\sqlite3.dll the error box names BASE\sqlite3.dll, and after OK, Exit still
# ends the program with code 0. With a second argument the main window is captured there.
set -euo pipefail

zip="$(realpath "$1")"
shot="${2:+$(realpath -m "$2")}"
name="$(basename "$zip" .zip)"
arch="${name##*-}"
build="$(dirname "$zip")"

. "$(dirname "${BASH_SOURCE[0]}")/wineenv.sh"
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
wine_env "$arch" "$build"
wine_prefix

work="$(mktemp -d)"
cleanup() {
    stop_display
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "windows_check: FAILED: $*" >&2; exit 1; }
pass() { echo "windows_check: ok: $*"; }

start_display || fail "Xvfb did not start"

unzip -q "$zip" -d "$work"
app="$work/$name"
version="$(project_version)"
title_pattern=" ${version//./\\.}\$"

# Starts okun.exe from the folder given (its current directory) and prints the main
# window's id; the process id is left in $okun.
start_okun() {
    (cd "$1" && exec "$wine" okun.exe) &
    okun=$!
}
find_window() { # pattern, prints the newest visible window whose title matches
    timeout 60 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | tail -n1
}
clipboard() { xclip -o -selection clipboard 2>/dev/null || true; }
copied() { # keys...: sends the keys and Ctrl+C, and prints what the program put on the clipboard
    local text=""
    printf 'nothing copied' | xclip -selection clipboard
    xdotool key "$@" ctrl+c
    for _ in $(seq 50); do
        text="$(clipboard)"
        [ "$text" = 'nothing copied' ] || break
        sleep 0.2
    done
    printf '%s' "$text"
}
finish() { # what: waits for the program and checks its exit code
    local code=0
    timeout 30 tail --pid="$okun" -f /dev/null || fail "$1: okun.exe did not end"
    wait "$okun" || code=$?
    ((code == 0)) || fail "$1: exit code $code"
    pass "$1: exit code 0"
}
other_window() { # pattern, window: a visible window whose title matches, other than the one given
    local w
    for _ in $(seq 60); do
        for w in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
            [ "$w" = "$2" ] || { printf '%s\n' "$w"; return; }
        done
        sleep 1
    done
}

unset QT_QPA_PLATFORM # the Windows build has only its own platform plugin

# 1. The demo classifier: the title, a search for a code, Exit.
start_okun "$app"
window="$(find_window "$title_pattern")"
[ -n "$window" ] || fail "no main window with a title ending in $version"
title="$(xdotool getwindowname "$window")"
pass "main window \"$title\""
sleep 2
window_geometry "$window"
# Into the search box, type the code (again, should a slow start lose the keys), Enter;
# then Tab to the grid, F2 opens the current cell's text in the grid's editor and Ctrl+C
# copies it.
typed=""
for _ in 1 2 3; do
    click_search_box "$window"
    sleep 0.5
    xdotool key ctrl+a BackSpace
    xdotool type --delay 60 094104
    typed="$(copied ctrl+a)"
    [ "$typed" = 094104 ] && break
    sleep 2
done
[ "$typed" = 094104 ] || fail "typing into the search box gave \"$typed\""
xdotool key End Return
sleep 1
[ -z "$shot" ] || import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shot"
current="$(copied Tab F2)"
xdotool key Escape
[ "$current" = 094104 ] || fail "the search for 094104 is on \"$current\""
pass "the search for 094104 lands on 094104"
click_exit "$window"
finish "Exit"

# 2. Without BASE\sqlite3.dll: the error box, which comes up before the main window shows,
# names it; OK, then the main window and Exit.
rm "$app/BASE/sqlite3.dll"
start_okun "$app"
box="$(find_window "$title_pattern")"
[ -n "$box" ] || fail "no error box without the engine"
window_geometry "$box"
# The box copies its caption and text on Ctrl+C.
xdotool mousemove $((X + WIDTH / 2)) $((Y + 20)) click 1
sleep 0.5
text="$(copied)"
case "$text" in
    *'BASE\sqlite3.dll'*) pass "the error box names BASE\\sqlite3.dll" ;;
    *) fail "the error box says: $text" ;;
esac
xdotool key Return
window="$(other_window "$title_pattern" "$box")"
[ -n "$window" ] || fail "no main window after OK on the error box"
sleep 1
click_exit "$window"
finish "Exit after the error box"
