#!/usr/bin/env bash
# Builds the Debian package from a built tree, checks it with the packaging linters, unpacks it
# into a scratch root (never into the system) and starts the unpacked launcher on a virtual
# display with a scratch home, once on the demo classifier (as the user nobody, to whom the
# unpacked tree is read-only) and twice on a user's own one; each
# run must show the main window on the expected classifier and end with exit code 0 after Exit.
# The import window is started from its menu entry on a small classifier, writes it into a
# scratch home's own folder, and the viewer's menu entry then opens what it wrote; okunmkdb
# makes a first classifier's folder with the engine linked in.
# The package, its changelog, its AppStream release, its manual pages and the window's title all
# name the project's version, which tests/CMakeLists.txt hands over as OKUN_VERSION.
#   OKUN_VERSION=<version> package_test.sh <build folder>
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../../tools/common.sh"

program_pid=""
fail() {
    echo "FAIL: $*" >&2
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    exit 1
}

# --- One run of the launcher, on the virtual display -------------------------------------
# run_case <name> <launcher> <home> <XDG_DATA_HOME or ""> <expected folder> [<user>]
# With a user, the program runs as that user (nobody), not as root.
run_case() {
    local name=$1 launcher=$2 home=$3 xdg=$4 folder=$5 user=${6-}
    echo "-- run: $name${user:+ as $user}"
    local -a environment=(env -u QT_QPA_PLATFORM -u XDG_DATA_HOME "HOME=$home")
    [ -n "$xdg" ] && environment+=("XDG_DATA_HOME=$xdg")
    [ -n "$user" ] && environment=(setpriv "--reuid=$user" --regid=nogroup --clear-groups -- "${environment[@]}")
    "${environment[@]}" "$launcher" >"$home/okun.log" 2>&1 &
    local pid=$!  # the launcher ends by exec-ing the program, so this is the program's id
    program_pid=$pid

    local window
    window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" | head -1) ||
        fail "$name: no window appeared; the program says: $(cat "$home/okun.log")"
    local title
    title=$(xdotool getwindowname "$window")
    [ "$title" = "Справочник ОКУН $OKUN_VERSION" ] || fail "$name: the window is «$title», not the main window"

    # The program runs in the chosen folder and holds that folder's classifier open, with the
    # engine that the folder's link leads to.
    local database=$folder/BASE/okun.db opened=""
    for _ in $(seq 100); do
        if opened=$(find "/proc/$pid/fd" -lname "$database" -print -quit 2>/dev/null) && [ -n "$opened" ]; then
            break
        fi
        sleep 0.1
    done
    [ -n "$opened" ] || fail "$name: $database is not open; the program has: $(find "/proc/$pid/fd" -type l -printf '%l ' 2>/dev/null)"
    [ "$(readlink "/proc/$pid/cwd")" = "$folder" ] || fail "$name: runs in $(readlink "/proc/$pid/cwd"), not $folder"
    grep -q " ${system_engine_real}\$" "/proc/$pid/maps" || fail "$name: the system's engine $system_engine_real is not loaded"

    sleep 0.3
    click_exit "$window"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    local code=0
    kill -0 "$pid" 2>/dev/null && fail "$name: Exit did not end the program"
    wait "$pid" || code=$?
    program_pid=""
    [ "$code" -eq 0 ] || fail "$name: exit code $code; the program says: $(cat "$home/okun.log")"
}

# A menu entry's command line as the menu runs it, one word per element of the array
# menu_words, with %f (the file the entry is asked to open) replaced by <file>.
# menu_command <desktop file> <file>
menu_command() {
    local words word
    read -ra words <<<"$(sed -n 's/^Exec=//p' "$1")"
    menu_words=()
    for word in "${words[@]}"; do
        if [ "$word" = %f ]; then menu_words+=("$2"); else menu_words+=("$word"); fi
    done
}

# --- The import window, from its menu entry -----------------------------------------------
# import_case <home> <classifier file>: writes <home>/.local/share/okun/BASE/okun.db
import_case() {
    local home=$1 input=$2
    local entry=$root/usr/share/applications/org.example.okun.import.desktop
    local database=$home/.local/share/okun/BASE/okun.db
    echo "-- run: import"
    menu_command "$entry" "$input"
    [ "$(PATH=$root/usr/bin:$PATH command -v "${menu_words[0]}")" = "$root/usr/bin/okunimport" ] ||
        fail "the import window's menu entry runs «${menu_words[0]}», not okunimport"
    [ "${menu_words[*]:1}" = "$input" ] || fail "the import window's menu entry passes «${menu_words[*]:1}», not the file"
    env -u QT_QPA_PLATFORM -u XDG_DATA_HOME -u OKUN_IMPORT_TARGET "HOME=$home" "PATH=$root/usr/bin:$PATH" \
        "${menu_words[@]}" >"$home/okunimport.log" 2>&1 &
    local pid=$!
    program_pid=$pid

    local window
    window=$(timeout 30 xdotool search --sync --onlyvisible --all --pid "$pid" --name '^Загрузка классификатора ОКУН$' | head -1) ||
        fail "import: no window appeared; the program says: $(cat "$home/okunimport.log")"
    # The menu ties its entry to the window by the window's class.
    local class
    class=$(sed -n 's/^StartupWMClass=//p' "$entry")
    xdotool search --onlyvisible --class "^$class\$" | grep -qx "$window" ||
        fail "import: the window's class is not the menu entry's StartupWMClass «$class»"

    # «Загрузить» is the window's default button, so Return presses it; it is enabled only once
    # the file has been read, and Return does nothing before that. So Return is pressed once a
    # second until the classifier is there: a press while the write runs finds the button
    # disabled too, and none follows once the file has been renamed into place.
    timeout 10 xdotool windowfocus --sync "$window" || fail "import: the window does not take the keyboard"
    local written=""
    for _ in $(seq 30); do
        xdotool key Return
        for _ in $(seq 10); do
            [ -f "$database" ] && { written=1; break 2; }
            sleep 0.1
        done
    done
    [ -n "$written" ] || fail "import: $database was not written; the program says: $(cat "$home/okunimport.log")"
    # The window made the folder and linked the engine that the installed demo links to.
    [ "$(readlink "${database%/*}/libsqlite3.so")" = "$system_engine" ] ||
        fail "import: the engine link beside $database leads to «$(readlink "${database%/*}/libsqlite3.so")», not $system_engine"
    grep -qF "$import_mark" "$database" || fail "import: $database does not hold the entries of $input"

    # Escape closes the window once nothing runs; the program then ends.
    sleep 0.3
    xdotool key Escape
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "import: Escape did not close the window"
    local code=0
    wait "$pid" || code=$?
    program_pid=""
    [ "$code" -eq 0 ] || fail "import: exit code $code; the program says: $(cat "$home/okunimport.log")"
}

if [ "${1-}" = --runs ]; then
    scratch=$2 root=$2/root
    system_engine=$(readlink "$root/usr/share/okun/BASE/libsqlite3.so")
    system_engine_real=$(readlink -f "$system_engine")
    launcher=$root/usr/bin/okun
    demo=$root/usr/share/okun

    # A small classifier without problems, as a delimited file: codes and control numbers of the
    # demo's first entries, with names of its own that tell its entries from the demo's.
    import_mark="(проверка пакета)"
    classifier=$scratch/classifier.csv
    printf '%s\n' "010000;2;Бытовые услуги $import_mark" "011000;5;Ремонт, окраска и пошив обуви $import_mark" \
        "011100;9;Ремонт обуви $import_mark" "011101;4;Замена подошвы $import_mark" >"$classifier"

    # okunmkdb writing the user's own classifier makes its folder and links the engine in, as
    # the launcher would.
    echo "-- okunmkdb"
    mkdb_xdg=$scratch/xdg-mkdb
    env -u OKUN_IMPORT_TARGET "XDG_DATA_HOME=$mkdb_xdg" "$root/usr/bin/okunmkdb" "$classifier" "$mkdb_xdg/okun/BASE/okun.db" ||
        fail "okunmkdb did not write the user's classifier"
    [ "$(readlink "$mkdb_xdg/okun/BASE/libsqlite3.so")" = "$system_engine" ] ||
        fail "okunmkdb linked the engine to «$(readlink "$mkdb_xdg/okun/BASE/libsqlite3.so")», not $system_engine"

    # No classifier of the user's: the demo. Started as the menu starts it, by the entry's Exec
    # line with the unpacked package's programs first on the PATH, by an ordinary user to whom
    # the unpacked tree, root's, is read-only as /usr is.
    mkdir -p "$scratch/home-demo"
    chmod 0755 "$scratch"
    chown nobody:nogroup "$scratch/home-demo"
    menu_command "$root/usr/share/applications/org.example.okun.desktop" ""
    [ "${#menu_words[@]}" -eq 1 ] && [ "$(PATH=$root/usr/bin:$PATH command -v "${menu_words[0]}")" = "$launcher" ] ||
        fail "the menu entry runs «${menu_words[*]}», not the launcher"
    viewer_command=${menu_words[0]}
    PATH=$root/usr/bin:$PATH run_case demo "$viewer_command" "$scratch/home-demo" "" "$demo" nobody

    # Only okun.db put into ~/.local/share/okun/BASE: the launcher links the engine beside it.
    user=$scratch/home-user/.local/share/okun
    mkdir -p "$user/BASE"
    cp "$demo/BASE/okun.db" "$user/BASE/okun.db"
    run_case user-default "$launcher" "$scratch/home-user" "" "$user"
    [ "$(readlink "$user/BASE/libsqlite3.so")" = "$system_engine" ] ||
        fail "the user's engine link leads to «$(readlink "$user/BASE/libsqlite3.so")», not $system_engine"

    # XDG_DATA_HOME wins over the default folder; a link there that leads nowhere is made anew;
    # the launcher is started through a link of its own elsewhere.
    xdg=$scratch/xdg
    mkdir -p "$xdg/okun/BASE" "$scratch/bin"
    cp "$demo/BASE/okun.db" "$xdg/okun/BASE/okun.db"
    ln -s "$scratch/nowhere/libsqlite3.so" "$xdg/okun/BASE/libsqlite3.so"
    ln -s "$launcher" "$scratch/bin/okun"
    run_case user-xdg "$scratch/bin/okun" "$scratch/home-user" "$xdg" "$xdg/okun"
    [ "$(readlink "$xdg/okun/BASE/libsqlite3.so")" = "$system_engine" ] ||
        fail "the dangling engine link in XDG_DATA_HOME was not made anew"

    # The import window writes into a home that has no folder of the program's yet; the viewer,
    # started from its menu entry, then opens what it wrote.
    mkdir -p "$scratch/home-import"
    import_case "$scratch/home-import" "$classifier"
    PATH=$root/usr/bin:$PATH run_case imported "$viewer_command" "$scratch/home-import" "" \
        "$scratch/home-import/.local/share/okun"
    exit 0
fi

# --- The package --------------------------------------------------------------------------
build=$(cd "${1:?usage: package_test.sh <build folder>}" && pwd)
: "${OKUN_VERSION:?usage: OKUN_VERSION=<version> package_test.sh <build folder>}"
for tool in cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli Xvfb xdotool setpriv; do
    command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh installs it)"
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "-- cpack"
(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack"; }
debs=("$scratch"/out/okun_*.deb)
{ [ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ]; } || fail "cpack made no okun_*.deb: $(ls "$scratch/out")"
deb=${debs[0]}
echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"

# The dependencies: the linked libraries' packages as dpkg-shlibdeps computes them (the workbook
# writer's libxlsxwriter among them), and the engine's package.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libsqlite3-0 libxlsxwriter4 libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6; do
    [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends lacks $package: $depends"
done

echo "-- lintian"
lintian --fail-on error,warning "$deb" | tee "$scratch/lintian.log" ||
    fail "lintian"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
demo=$root/usr/share/okun
for file in usr/bin/okun usr/bin/okunimport usr/bin/okunmkdb usr/libexec/okun/okun usr/share/okun/BASE/okun.db \
    usr/share/applications/org.example.okun.desktop usr/share/applications/org.example.okun.import.desktop \
    usr/share/metainfo/org.example.okun.metainfo.xml \
    usr/share/doc/okun/copyright usr/share/doc/okun/changelog.Debian.gz \
    usr/share/man/man1/{okun,okunimport,okunmkdb}.1.gz \
    usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64}/apps/okun.png; do
    [ -f "$root/$file" ] || fail "the package lacks /$file"
done
engine=$(readlink "$demo/BASE/libsqlite3.so") || fail "the package's engine is not a link"
[ "$(dpkg -S "$engine" 2>/dev/null | cut -d: -f1)" = libsqlite3-0 ] ||
    fail "the package's engine link leads to $engine, which libsqlite3-0 does not hold"
package_version=$(dpkg-deb -f "$deb" Version)
[ "${package_version%-*}" = "$OKUN_VERSION" ] || fail "the package is at $package_version, the project at $OKUN_VERSION"
changelog_version=$(zcat "$root/usr/share/doc/okun/changelog.Debian.gz" | sed -n '1s/^okun (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$package_version" ] ||
    fail "the changelog's last entry is at «$changelog_version», the package at $package_version"
grep -qF "<release version=\"$OKUN_VERSION\"" "$root/usr/share/metainfo/org.example.okun.metainfo.xml" ||
    fail "the AppStream description has no release $OKUN_VERSION"
for page in okun okunimport okunmkdb; do
    [ "$(zcat "$root/usr/share/man/man1/$page.1.gz" | sed -n 1p | cut -d'"' -f4)" = "okun $OKUN_VERSION" ] ||
        fail "the manual page of $page is not of okun $OKUN_VERSION"
done

echo "-- desktop-file-validate, appstreamcli validate"
for entry in "$root"/usr/share/applications/*.desktop; do
    desktop-file-validate "$entry" || fail "desktop-file-validate ${entry##*/}"
done
metainfo=$root/usr/share/metainfo/org.example.okun.metainfo.xml
appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"
# validate-tree does not look for the launchables' menu entries: each must be in the package,
# and each entry in the package must be a launchable.
launchables=$(sed -n 's|.*<launchable type="desktop-id">\([^<]*\)</launchable>.*|\1|p' "$metainfo" | LC_ALL=C sort)
entries=$(cd "$root/usr/share/applications" && ls -- *.desktop | LC_ALL=C sort)
[ "$launchables" = "$entries" ] ||
    fail "the AppStream launchables ($(echo $launchables)) are not the package's menu entries ($(echo $entries))"

# The runs must leave the unpacked package as it was.
snapshot() { (cd "$root" && find . -printf '%p %y %m %s %T@ %l\n' | LC_ALL=C sort); }
before=$(snapshot)
start_display || fail "no virtual display"
trap 'stop_display; rm -rf "$scratch"' EXIT
bash "${BASH_SOURCE[0]}" --runs "$scratch"
[ "$(snapshot)" = "$before" ] || fail "the runs changed the installed files: $(diff <(echo "$before") <(snapshot))"
echo "package test passed"
