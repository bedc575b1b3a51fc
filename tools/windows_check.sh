#!/usr/bin/env bash
# Checks a Windows zip of the program under Wine on a virtual display:
#   tools/windows_check.sh build/windows-x86_64/okun-1.0-windows-x86_64.zip [screenshot.png]
# From the unpacked zip, okun.exe shows its main window with the title ending in "1.0", a
# search typed into the search box lands on the right code, and Exit ends it with code 0;
# without BASE\sqlite3.dll the error box names BASE\sqlite3.dll, and after OK, Exit still
# ends the program with code 0. With a second argument the main window is captured there.
set -euo pipefail

zip="$(realpath "$1")"
shot="${2:+$(realpath -m "$2")}"
name="$(basename "$zip" .zip)"
arch="${name##*-}"
build="$(dirname "$zip")"

export WINEPREFIX="$build/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ "$arch" = i686 ]; then export WINEARCH=win32; else export WINEARCH=win64; fi

work="$(mktemp -d)"
xvfb=""
cleanup() {
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "windows_check: FAILED: $*" >&2; exit 1; }
pass() { echo "windows_check: ok: $*"; }

# A display of our own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

unzip -q "$zip" -d "$work"
app="$work/$name"
title_pattern=' 1\.0$'

# Starts okun.exe from the folder given (its current directory) and prints the main
# window's id; the process id is left in $okun.
start_okun() {
    (cd "$1" && exec wine okun.exe) &
    okun=$!
}
find_window() { # pattern, prints the newest visible window whose title matches
    timeout 60 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | tail -n1
}
clipboard() { xclip -o -selection clipboard 2>/dev/null || true; }
finish() { # what: waits for the program and checks its exit code
    local code=0
    timeout 30 tail --pid="$okun" -f /dev/null || fail "$1: okun.exe did not end"
    wait "$okun" || code=$?
    ((code == 0)) || fail "$1: exit code $code"
    pass "$1: exit code 0"
}
