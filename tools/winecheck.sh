# Sourced by the Wine checks (tools/windows_check.sh, tools/installer_check.sh): the Windows
# programs driven under Wine on the virtual display of tools/common.sh. Expects $wine (from
# tools/wineenv.sh) and check_name (the script's name in its messages).
#
#   fail TEXT / pass TEXT          a line of the check's report; fail ends the check
#   find_window PATTERN            prints the newest visible window whose title matches (60 s)
#   other_window PATTERN WINDOW    the same, other than WINDOW
#   copied KEYS...                 sends the keys and Ctrl+C; prints what came on the clipboard
#   viewer_lands_on WINDOW CODE    types CODE into the viewer's search box and presses Enter;
#                                  prints the code of the grid's current row
#   viewer_check WINDOW CODE WHAT  the same, failing unless the grid lands on CODE; then Exit
#   ended PID WHAT                 waits for the process and fails unless its exit code is 0
#   fail_gone TEXT PID             fails with TEXT and whether the process still runs, or how it
#                                  ended
#   write_published_text FILE      a small published text in box characters, in cp866, with a
#                                  line of its own at 019308; neither 019306 nor 019308 is in
#                                  the demo. Its names hold $text_mark.
#   import_with_window FOLDER PROGRAM INPUT DATABASE [VIEWER_TITLE]
#                                  starts the import window PROGRAM (a Windows path) on INPUT
#                                  in FOLDER, presses «Загрузить» (and «Заменить» when it asks),
#                                  waits until DATABASE (a Unix path) holds the text; with
#                                  VIEWER_TITLE presses «Открыть справочник» and leaves the
#                                  viewer's window whose title matches in $opened_viewer; closes
#                                  the window with Escape and checks its exit code

text_mark="проверка под Wine"

# A failure leaves a picture of the screen as it was beside the build's other files.
fail() {
    echo "$check_name: FAILED: $*" >&2
    if [ -n "${DISPLAY:-}" ] && [ -n "${build:-}" ]; then
        import -window root "$build/$check_name-failure.png" 2>/dev/null \
            && echo "$check_name: the screen at the failure: $build/$check_name-failure.png" >&2
    fi
    exit 1
}
pass() { echo "$check_name: ok: $*"; }

# xdotool's own waiting (--sync) gives up at once when a window goes away under its search, as
# one program's windows do while the next starts: each search is made anew until one finds it.
find_window() {
    local found="" end=$((SECONDS + 60))
    while ((SECONDS < end)); do
        found="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n1 || true)"
        [ -n "$found" ] && break
        sleep 0.3
    done
    printf '%s
' "$found"
}
other_window() {
    local w
    for _ in $(seq 60); do
        for w in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
            [ "$w" = "$2" ] || { printf '%s\n' "$w"; return; }
        done
        sleep 1
    done
}
# Each key held down for a moment, as a person presses it: a message box of a Windows program
# under Wine takes no notice of a key that comes and goes at once.
press() {
    local key
    for key in "$@"; do
        xdotool keydown "$key"
        sleep 0.2
        xdotool keyup "$key"
        sleep 0.2
    done
}
clipboard() { xclip -o -selection clipboard 2>/dev/null || true; }
copied() {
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

# Into the search box, the code (again, should a slow start lose the keys), Enter; then Tab to
# the grid, F2 opens the current cell's text in the grid's editor and Ctrl+C copies it.
viewer_lands_on() {
    local window="$1" code="$2" typed=""
    window_geometry "$window"
    for _ in 1 2 3; do
        click_search_box "$window"
        sleep 0.5
        xdotool key ctrl+a BackSpace
        xdotool type --delay 60 "$code"
        typed="$(copied ctrl+a)"
        [ "$typed" = "$code" ] && break
        sleep 2
    done
    [ "$typed" = "$code" ] || fail "typing into the search box gave \"$typed\""
    xdotool key End Return
    sleep 1
    copied Tab F2
    xdotool key Escape
}
viewer_check() {
    local current
    current="$(viewer_lands_on "$1" "$2")"
    [ "$current" = "$2" ] || fail "$3: the search for $2 is on \"$current\""
    pass "$3: the search for $2 lands on $2"
    click_exit "$1"
}

# A window that did not come: fails, telling whether the program still runs or how it ended.
fail_gone() { # TEXT PID
    local code=0
    if kill -0 "$2" 2>/dev/null; then
        fail "$1 (the program is still running)"
    fi
    wait "$2" || code=$?
    fail "$1 (the program ended with exit code $code)"
}

ended() {
    local code=0
    timeout 30 tail --pid="$1" -f /dev/null || fail "$2: the program did not end"
    wait "$1" || code=$?
    ((code == 0)) || fail "$2: exit code $code"
    pass "$2: exit code 0"
}

write_published_text() {
    iconv -f UTF-8 -t CP866 >"$1" <<'EOF'
ОБЩЕРОССИЙСКИЙ КЛАССИФИКАТОР УСЛУГ НАСЕЛЕНИЮ

┌──────┬──┬──────────────────────────────────────┐
│ Код  │КЧ│         Наименование услуги          │
├──────┼──┼──────────────────────────────────────┤
│  1   │2 │                  3                   │
├──────┼──┼──────────────────────────────────────┤
│010000│ 2│Бытовые услуги (проверка под Wine)    │
│      │  │                                      │
│019000│ 7│Прочие услуги (проверка под Wine)     │
│      │  │                                      │
│019300│ 8│Парикмахерские и косметические услуги │
│      │  │(в ред. Изменения N 5/99, утв.        │
│      │  │Госстандартом РФ 05.03.1999)          │
│      │  │                                      │
│019301│ 3│Стрижка волос простая                 │
│      │  │                                      │
│019306│ 0│Укладка волос феном                   │
│      │  │                                      │
│019308│ 1│Исключение запаха из обуви            │
│      │  │(проверка под Wine)                   │
└──────┴──┴──────────────────────────────────────┘
EOF
}

# The same entries as a page a browser saves: a menu table before the classifier, the table
# split by a page break with its titles repeated, a footer.
write_saved_page() {
    iconv -f UTF-8 -t WINDOWS-1251 >"$1" <<'EOF'
<!DOCTYPE html>
<html><head><meta http-equiv="Content-Type" content="text/html; charset=windows-1251">
<title>Общероссийский классификатор услуг населению</title></head>
<body><table class="menu"><tr><td><a href="/">Главная</a></td><td><a href="/okun">Классификаторы</a></td></tr></table>
<h1>ОБЩЕРОССИЙСКИЙ КЛАССИФИКАТОР УСЛУГ НАСЕЛЕНИЮ</h1>
<table border="1">
<tr><th>Код</th><th>КЧ</th><th>Наименование услуги</th></tr>
<tr><td>1</td><td>2</td><td>3</td></tr>
<tr><td>010000</td><td>2</td><td>Бытовые услуги (проверка под Wine)</td></tr>
<tr><td>019000</td><td>7</td><td>Прочие услуги<br>(проверка под Wine)</td></tr>
<tr><td>019300</td><td>8</td><td>Парикмахерские и косметические услуги</td></tr>
</table>
<table border="1">
<tr><th>Код</th><th>КЧ</th><th>Наименование услуги</th></tr>
<tr><td>019301</td><td>3</td><td>Стрижка волос простая</td></tr>
<tr><td>019306</td><td>0</td><td>Укладка волос феном&nbsp;(проверка под Wine)</td></tr>
<tr><td>019308</td><td>1</td><td>Исключение запаха из обуви</td></tr>
</table>
<table class="footer"><tr><td>&copy; Справочная система</td></tr></table>
</body></html>
EOF
}

import_with_window() {
    local folder="$1" program="$2" input="$3" database="$4" pid window box
    opened_viewer=""
    (cd "$folder" && exec "$wine" "$program" "$input") &
    pid=$!
    window="$(find_window '^Загрузка классификатора ОКУН$')"
    [ -n "$window" ] || fail "import: no window «Загрузка классификатора ОКУН»"
    # «Загрузить» is the default button, enabled once the file is read: Return until the
    # classifier is there. Replacing one asks first, in a box of the same title whose default
    # is «Не заменять»; Shift+Tab goes to «Заменить».
    local written=0
    for _ in $(seq 30); do
        xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
        press Return
        sleep 1
        box="$(xdotool search --onlyvisible --name '^Загрузка классификатора ОКУН$' 2>/dev/null | grep -vx "$window" | tail -n1 || true)"
        if [ -n "$box" ]; then
            xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
            press shift+Tab space
        fi
        for _ in $(seq 20); do
            grep -qF "$text_mark" "$database" 2>/dev/null && { written=1; break; }
            sleep 0.5
        done
        ((written)) && break
    done
    grep -qF "$text_mark" "$database" 2>/dev/null || fail "import: $database does not hold the text's entries"
    pass "import: the window wrote $input into $database"
    if [ -n "${5:-}" ]; then
        sleep 0.5
        xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
        press alt+Cyrillic_es # Открыть &справочник
        opened_viewer="$(find_window "$5")"
        [ -n "$opened_viewer" ] || fail "import: «Открыть справочник» shows no viewer"
        pass "import: «Открыть справочник» started the viewer"
        sleep 2
    fi
    # The keyboard back to the window (a viewer started from it may hold it): a click into the
    # file's name, which only shows it.
    sleep 0.5
    window_geometry "$window"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + 20)) click 1
    press Escape
    ended "$pid" "import: Escape"
}
