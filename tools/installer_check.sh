#!/usr/bin/env bash
# Checks a Windows setup program under Wine on a virtual display, in a Wine prefix made afresh:
#   tools/installer_check.sh build/windows-x86_64/okun-<version>-setup-x86_64.exe [first-page.png]
#  1. /S installs;
#  2. the Start menu has both shortcuts (the viewer's working folder is the data folder), and the
#     uninstall key holds its values;
#  3. the viewer, started through its shortcut, shows the demo and Exit ends it with 0;
#  4. the installed import window writes a small published text into the data folder, and its
#     «Открыть справочник» starts the viewer there;
#  5. the viewer, through its shortcut again, shows a code of that text;
#  6. installing again keeps that classifier;
#  7. with the viewer running, /S ends with exit code 2 and changes nothing;
#  8. the quiet uninstall string removes the program, the shortcuts and the key, and leaves the
#     user's classifier.
# Then: a copy from the zip (okun-<version>-windows-<arch>.zip beside the setup program) in a
# Cyrillic folder writes beside itself even with an installed copy there; an upgrade replaces a
# demo that an older setup program put and recorded, and the uninstaller takes that away with
# the data folder; a data folder that cannot be made ends /S with exit code 3 and changes nothing.
# With a second argument the setup program's first page is captured there.
set -euo pipefail

tools="$(dirname "${BASH_SOURCE[0]}")"
. "$tools/wineenv.sh"
. "$tools/common.sh"
. "$tools/winecheck.sh"

setup="$(realpath "$1")"
shot="${2:+$(realpath -m "$2")}"
name="$(basename "$setup" .exe)" # okun-<version>-setup-<arch>
arch="${name##*-}"
version="$(project_version)"
check_name=installer_check
[ "$name" = "okun-$version-setup-$arch" ] || fail "$setup is no setup program of version $version"
build="$(dirname "$setup")"
zip="$build/okun-$version-windows-$arch.zip"
wine_env "$arch" "$build"
export WINEPREFIX="$build/wine-setup"

work="$(mktemp -d)"
cleanup() {
    wineserver -k 2>/dev/null || true
    stop_display
    rm -rf "$work"
}
trap cleanup EXIT
start_display || fail "Xvfb did not start"
rm -rf "$WINEPREFIX"
wine_prefix
unset QT_QPA_PLATFORM # the Windows build has only its own platform plugin

unix_path() { realpath -m "$("$wine" winepath -u "$1" 2>/dev/null)"; }
windows_path() { "$wine" winepath -w "$1" 2>/dev/null; }
local_app_data="$(unix_path "$("$wine" cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')")"
texts="$WINEPREFIX/drive_c/Классификаторы" # Documents may be the Linux home
start_menu="$(unix_path "$("$wine" cmd /c 'echo %APPDATA%\Microsoft\Windows\Start Menu\Programs' 2>/dev/null | tr -d '\r')")"
program="$local_app_data/Programs/okun"
data="$local_app_data/okun"
viewer_link="$start_menu/Справочник ОКУН.lnk"
import_link="$start_menu/Загрузка классификатора ОКУН.lnk"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\okun'
title_pattern=" ${version//./\\.}\$"
demo_digest="$(unzip -p "$zip" "okun-$version-windows-$arch/BASE/okun.db" | sha256sum | cut -d' ' -f1)"

# Waits until every program of the prefix has ended: `start /wait` returns with the program's
# exit code while Wine still takes the process down, its files still open for a moment.
settle() { wineserver -w; }
install() { # prints the setup program's exit code
    local code=0
    "$wine" "$setup" /S || code=$?
    echo "$code"
}
uninstall_key() { # the key's values as the registry's export writes them; empty when there is none
    "$wine" reg export "$key" "$work/key.reg" /y >/dev/null 2>&1 || return 0
    iconv -f UTF-16 -t UTF-8 "$work/key.reg" | tr -d '\r' | grep '^"'
}
reg_string() { # name value: the export's line for a string value
    printf '"%s"="%s"\n' "$1" "$(sed 's/\\/\\\\/g;s/"/\\"/g' <<<"$2")"
}
digest() { sha256sum "$1" 2>/dev/null | cut -d' ' -f1; }
# Every file of the program, its data folder and its shortcuts, with their digests, and the key.
state() {
    find "$program" "$data" "$start_menu" -type f -print0 2>/dev/null | sort -z | xargs -0r sha256sum
    uninstall_key
}
# A shortcut's working folder and icon, from its string data (the link format's UTF-16 part).
link_field() { # link, WORKING_DIR | ICON_LOCATION
    python3 - "$1" "$2" <<'EOF'
import struct, sys
data = open(sys.argv[1], 'rb').read()
flags = struct.unpack_from('<I', data, 20)[0]
at = 76
if flags & 0x1:
    at += 2 + struct.unpack_from('<H', data, at)[0]
if flags & 0x2:
    at += struct.unpack_from('<I', data, at)[0]
unicode = flags & 0x80
for bit, field in ((0x4, 'NAME'), (0x8, 'RELATIVE_PATH'), (0x10, 'WORKING_DIR'), (0x20, 'ARGUMENTS'), (0x40, 'ICON_LOCATION')):
    if flags & bit:
        count = struct.unpack_from('<H', data, at)[0]
        size = count * 2 if unicode else count
        text = data[at + 2:at + 2 + size].decode('utf-16-le' if unicode else 'latin-1')
        at += 2 + size
        if field == sys.argv[2]:
            print(text.rstrip('\0'))
EOF
}
# Starts the viewer as its shortcut does; the process waits for the viewer and ends with its code.
start_viewer() {
    "$wine" start /wait /unix "$viewer_link" &
    viewer=$!
    window="$(find_window "$title_pattern")"
    [ -n "$window" ] || fail "$1: no main window with a title ending in $version"
    sleep 2
}

# 0. The first page, for the docs.
if [ -n "$shot" ]; then
    "$wine" "$setup" &
    pid=$!
    page="$(find_window 'Справочник ОКУН')"
    [ -n "$page" ] || fail "the setup program shows no window"
    sleep 2
    window_geometry "$page"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shot"
    xdotool key Escape
    sleep 1
    xdotool key Return # yes, cancel
    timeout 30 tail --pid="$pid" -f /dev/null || fail "the setup program did not end on cancel"
    wineserver -w
    [ ! -e "$program" ] || fail "a cancelled setup left $program"
    pass "first page captured in $shot; cancelling installs nothing"
fi

# 1. A silent install.
code="$(install)"
[ "$code" = 0 ] || fail "1. /S ended with exit code $code"
for file in okun.exe okunimport.exe okunmkdb.exe uninstall.exe okun.ini; do
    [ -f "$program/$file" ] || fail "1. no $file in $program"
done
[ -f "$data/BASE/sqlite3.dll" ] || fail "1. no engine in $data/BASE"
[ "$(digest "$data/BASE/okun.db")" = "$demo_digest" ] || fail "1. $data/BASE/okun.db is not the zip's demo"
note="$(iconv -f UTF-16 -t UTF-8 "$program/okun.ini" | tr -d '\r')"
grep -qx "DataFolder=$(windows_path "$data" | sed 's/\\/\\\\/g')" <<<"$note" || fail "1. the note says: $note"
grep -qx "DemoDigest=$demo_digest" <<<"$note" || fail "1. the note records another demo: $note"
pass "1. /S installed into $program, the demo and the engine into $data/BASE, the note names them"

# 2. The shortcuts and the uninstall key.
[ -f "$viewer_link" ] && [ -f "$import_link" ] || fail "2. the Start menu holds: $(ls "$start_menu")"
[ "$(link_field "$viewer_link" WORKING_DIR)" = "$(windows_path "$data")" ] ||
    fail "2. the viewer's shortcut starts it in «$(link_field "$viewer_link" WORKING_DIR)»"
[ "$(link_field "$import_link" ICON_LOCATION)" = "$(windows_path "$program/okunimport.exe")" ] ||
    fail "2. the import window's shortcut has the icon «$(link_field "$import_link" ICON_LOCATION)»"
values="$(uninstall_key)"
win_program="$(windows_path "$program")"
while IFS= read -r expected; do
    grep -qxF "$expected" <<<"$values" || fail "2. the uninstall key has no $expected; it holds: $values"
done <<EOF
$(reg_string DisplayName "Справочник ОКУН")
$(reg_string DisplayVersion "$version")
$(reg_string Publisher "Команда справочника ОКУН")
$(reg_string DisplayIcon "$win_program\\okun.exe,0")
$(reg_string UninstallString "\"$win_program\\uninstall.exe\"")
$(reg_string QuietUninstallString "\"$win_program\\uninstall.exe\" /S")
"NoModify"=dword:00000001
"NoRepair"=dword:00000001
EOF
grep -q '^"EstimatedSize"=dword:0*[1-9a-f]' <<<"$values" || fail "2. no EstimatedSize in: $values"
pass "2. both shortcuts in the Start menu, the viewer's working folder the data folder; the uninstall key with its values"

# 3. The viewer as its shortcut starts it, on the demo.
start_viewer 3
pass "3. main window \"$(xdotool getwindowname "$window")\""
viewer_check "$window" 094104 "3. demo"
ended "$viewer" "3. Exit"
settle

# 4. The import window writes a published text into the data folder.
mkdir -p "$texts"
text="$texts/ОКУН для проверки.txt"
write_published_text "$text"
import_with_window "$texts" "$(windows_path "$program/okunimport.exe")" "$(windows_path "$text")" "$data/BASE/okun.db" \
    "$title_pattern"
pass "4. the installed import window wrote into $data/BASE/okun.db"
# Its «Открыть справочник» started the viewer beside it in the data folder, on what it wrote.
viewer_check "$opened_viewer" 019308 "4. «Открыть справочник»"
for _ in $(seq 30); do
    [ -z "$(xdotool search --onlyvisible --name "$title_pattern" 2>/dev/null)" ] && break
    sleep 1
done
[ -z "$(xdotool search --onlyvisible --name "$title_pattern" 2>/dev/null)" ] || fail "4. Exit left the viewer open"
settle
own="$(digest "$data/BASE/okun.db")"

# 5. The viewer shows a code of that text, which the demo lacks.
start_viewer 5
viewer_check "$window" 019308 "5. the imported classifier"
ended "$viewer" "5. Exit"
settle

# 6. Installing again keeps that classifier.
code="$(install)"
[ "$code" = 0 ] || fail "6. /S over the installed copy ended with exit code $code"
[ "$(digest "$data/BASE/okun.db")" = "$own" ] || fail "6. installing again replaced the user's classifier"
pass "6. installing again keeps the user's classifier"

# 7. With the viewer running (it holds okun.exe and the engine it loaded), /S changes nothing.
start_viewer 7
before="$(state)"
code="$(install)"
[ "$code" = 2 ] || fail "7. /S with the viewer running ended with exit code $code, not 2"
[ "$(state)" = "$before" ] || fail "7. /S with the viewer running changed: $(diff <(echo "$before") <(state) || true)"
pass "7. with the viewer running (the real okun.exe), /S ends with exit code 2 and changes nothing"
click_exit "$window"
ended "$viewer" "7. Exit"
settle

# 8. The quiet uninstall string as Apps and Features runs it.
quiet="$(uninstall_key | sed -n 's/^"QuietUninstallString"="\(.*\)"$/\1/p' | sed 's/\\"/"/g;s/\\\\/\\/g')"
[[ "$quiet" == '"'*'" /S' ]] || fail "8. the quiet uninstall string is «$quiet»"
uninstaller="${quiet#\"}"
"$wine" "${uninstaller%%\"*}" /S
wineserver -w # the uninstaller goes on in a copy of itself
[ ! -e "$program" ] || fail "8. the uninstaller left $(find "$program")"
[ ! -e "$viewer_link" ] && [ ! -e "$import_link" ] || fail "8. the shortcuts are still there"
[ -z "$(uninstall_key)" ] || fail "8. the uninstall key is still there"
[ "$(digest "$data/BASE/okun.db")" = "$own" ] || fail "8. the user's classifier is gone or changed"
[ ! -e "$data/BASE/sqlite3.dll" ] || fail "8. the engine the installer put is still there"
pass "8. /S uninstalled the program, its shortcuts and its key, and left the user's classifier"

# A copy from the zip in a Cyrillic folder, with an installed copy there too, writes beside itself.
code="$(install)"
[ "$code" = 0 ] || fail "zip beside: /S ended with exit code $code"
portable="$WINEPREFIX/drive_c/Справочник из архива"
mkdir -p "$portable"
unzip -q "$zip" -d "$portable"
portable="$portable/okun-$version-windows-$arch"
import_with_window "$portable" "$(windows_path "$portable/okunimport.exe")" "$(windows_path "$text")" "$portable/BASE/okun.db"
[ "$(digest "$data/BASE/okun.db")" = "$own" ] || fail "zip beside: the copy from the zip wrote into the data folder"
pass "zip beside: the copy from the zip wrote beside itself, not into the installed copy's data folder"
settle

# An upgrade: a demo that an older setup program put and recorded is replaced by this one's;
# the uninstaller then takes the demo, the engine and the data folder away.
old_demo="$work/old-demo.db"
unzip -p "$zip" "okun-$version-windows-$arch/BASE/okun.db" >"$old_demo"
printf 'an older demo' >>"$old_demo"
cp "$old_demo" "$data/BASE/okun.db"
printf '[okun]\r\nDataFolder=%s\r\nDemoDigest=%s\r\n' "$(windows_path "$data")" "$(digest "$old_demo")" |
    iconv -f UTF-8 -t UTF-16 >"$program/okun.ini"
code="$(install)"
[ "$code" = 0 ] || fail "upgrade: /S ended with exit code $code"
[ "$(digest "$data/BASE/okun.db")" = "$demo_digest" ] || fail "upgrade: the older demo was not replaced by this one"
"$wine" "$(windows_path "$program/uninstall.exe")" /S
wineserver -w
[ ! -e "$data" ] || fail "upgrade: uninstalling left $(find "$data")"
pass "upgrade: an older recorded demo is replaced; uninstalling takes the demo and the data folder away"

# A data folder that cannot be made: told by the exit code, and nothing installed.
printf 'not a folder' >"$data"
code="$(install)"
[ "$code" = 3 ] || fail "data folder: /S ended with exit code $code, not 3"
[ ! -e "$program" ] && [ ! -e "$viewer_link" ] && [ -z "$(uninstall_key)" ] ||
    fail "data folder: /S installed although the data folder cannot be written"
rm -f "$data"
pass "data folder: one that cannot be written ends /S with exit code 3 before anything is installed"
