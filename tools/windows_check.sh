#!/usr/bin/env bash
# Checks a Windows zip of the program under Wine on a virtual display:
#   tools/windows_check.sh build/windows-x86_64/okun-<version>-windows-x86_64.zip [screenshot.png]
# From the unpacked zip, okun.exe shows its main window with the title ending in the version, a
# search typed into the search box lands on a code of the demo (which this machine's okunmkdb
# made), and Exit ends it with code 0; without BASE\sqlite3.dll the error box names
# BASE\sqlite3.dll, and after OK, Exit still ends the program with code 0. Then the zip unpacked
# into a Cyrillic folder: okunmkdb.exe checks a small published text with a Cyrillic name,
# okunimport.exe FILE writes it into BASE\ beside itself over the demo, and okun.exe there shows
# a code of that text. Then a web page saved in windows-1251 the same way. Ctrl+C in the grid
# copies the current code. With a second argument the main window is captured there.
set -euo pipefail

zip="$(realpath "$1")"
shot="${2:+$(realpath -m "$2")}"
name="$(basename "$zip" .zip)"
arch="${name##*-}"
build="$(dirname "$zip")"
check_name=windows_check

tools="$(dirname "${BASH_SOURCE[0]}")"
. "$tools/wineenv.sh"
. "$tools/common.sh"
. "$tools/winecheck.sh"
wine_env "$arch" "$build"
wine_prefix

work="$(mktemp -d)"
cleanup() {
    stop_display
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_display || fail "Xvfb did not start"

unzip -q "$zip" -d "$work"
app="$work/$name"
for file in README.txt Qt.txt LGPL-3.txt SQLite.txt libxml2.txt libxlsxwriter.txt zlib.txt MinGW-w64.txt GCC.txt; do
    [ -s "$app/licenses/$file" ] || fail "the zip has no licenses\\$file"
done
pass "the zip holds the libraries' licences"
if [ "$arch" = i686 ]; then
    for exe in okun.exe okunimport.exe okunmkdb.exe; do
        i686-w64-mingw32-objdump -p "$app/$exe" | grep 'large address aware' >/dev/null || fail "$exe is not large address aware"
    done
    pass "the 32-bit programs may use 4 GiB on 64-bit Windows (large address aware)"
fi
version="$(project_version)"
title_pattern=" ${version//./\\.}\$"

# Starts okun.exe from the folder given (its current directory); the process id is left in $okun.
start_okun() {
    (cd "$1" && exec "$wine" okun.exe) &
    okun=$!
}

unset QT_QPA_PLATFORM # the Windows build has only its own platform plugin

# 1. The demo classifier: the title, a search for a code, Exit.
start_okun "$app"
window="$(find_window "$title_pattern")"
[ -n "$window" ] || fail_gone "no main window with a title ending in $version" "$okun"
title="$(xdotool getwindowname "$window")"
pass "main window \"$title\""
sleep 2
current="$(viewer_lands_on "$window" 094104)"
[ -z "$shot" ] || { window_geometry "$window"; import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shot"; }
[ "$current" = 094104 ] || fail "the search for 094104 is on \"$current\""
pass "the search for 094104 lands on 094104"
# Ctrl+C in the grid copies the current cell, the code the search landed on.
text="$(copied)"
[ "$text" = 094104 ] || fail "Ctrl+C in the grid copied \"$text\""
pass "Ctrl+C in the grid copies 094104"
# The grid's menu from the keyboard (Shift+F10), its third item «Копировать показанные записи»:
# the titles, then every record of the demo, one a line, fields split by tabs.
printf 'nothing copied' | xclip -selection clipboard
press shift+F10
sleep 1
press Down Down Down Return
for _ in $(seq 50); do
    [ "$(clipboard)" = 'nothing copied' ] || break
    sleep 0.2
done
shown="$(clipboard | tr -d '\r')"
[ "$(printf '%s\n' "$shown" | head -n1)" = "$(printf 'Код\tКонтр. число\tНаименование')" ] \
    || fail "«Копировать показанные записи» copied: $(printf '%s' "$shown" | head -c 200)"
printf '%s\n' "$shown" | grep -q "^094104"$'\t' || fail "«Копировать показанные записи» copied no 094104"
pass "«Копировать показанные записи» copies the titles and $(($(printf '%s\n' "$shown" | wc -l) - 1)) records"
click_exit "$window"
ended "$okun" "Exit"

# 2. Without BASE\sqlite3.dll: the error box, which comes up before the main window shows,
# names it; OK, then the main window and Exit.
mv "$app/BASE/sqlite3.dll" "$work/sqlite3.dll"
start_okun "$app"
box="$(find_window "$title_pattern")"
[ -n "$box" ] || fail_gone "no error box without the engine" "$okun"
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
[ -n "$window" ] || fail_gone "no main window after OK on the error box" "$okun"
sleep 1
click_exit "$window"
ended "$okun" "Exit after the error box"

# The zip unpacked into FOLDER and INPUT written by WRITE: okunmkdb.exe --check reads it with
# REPORT in what it says, okunimport.exe INPUT writes it over the demo beside itself, and okun.exe
# there lands on CODE. WHAT names the input in the lines.
import_and_view() { # folder input write report code what
    local folder="$1" input="$2" write="$3" expected="$4" code="$5" what="$6" app input_windows report
    mkdir -p "$folder" "$(dirname "$input")"
    unzip -q "$zip" -d "$folder"
    app="$folder/$name"
    "$write" "$input"
    input_windows="$("$wine" winepath -w "$input" 2>/dev/null)"
    report="$(cd "$app" && "$wine" okunmkdb.exe --check "$input_windows" 'BASE\okun.db' 2>&1)" \
        || fail "okunmkdb.exe --check on $what: $report"
    case "$report" in
        *"$expected"*) pass "okunmkdb.exe --check reads $what: ${report//$'\r'/}" ;;
        *) fail "okunmkdb.exe --check on $what says: $report" ;;
    esac
    import_with_window "$app" okunimport.exe "$input_windows" "$app/BASE/okun.db"
    start_okun "$app"
    window="$(find_window "$title_pattern")"
    [ -n "$window" ] || fail_gone "no main window on $what" "$okun"
    sleep 2
    viewer_check "$window" "$code" "$what"
    ended "$okun" "Exit on $what"
}

# 3. The zip in a Cyrillic folder with blanks, a published text with a Cyrillic name in another.
import_and_view "$work/Программы ОКУН" "$work/Мои документы/Классификатор ОКУН.txt" write_published_text \
    "published text in cp866, 6 entries, 0 problems" 019308 "the published text"

# 4. A web page saved from the browser, in windows-1251, into a fresh copy of the zip.
import_and_view "$work/Страница ОКУН" "$work/Мои документы/ОКУН — классификатор.html" write_saved_page \
    "web page in windows-1251, 6 entries, 0 problems" 019306 "the saved page"
