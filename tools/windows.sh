#!/usr/bin/env bash
# Builds the Windows program with Debian's MinGW-w64 cross compilers and packs it as
# a zip that runs by unpacking: okun.exe (the viewer), okunimport.exe (the import window),
# okunmkdb.exe (the import's command, one file of its own), the Qt and compiler runtime
# libraries they need, the platform and style plugins, BASE\okun.db (the demo),
# BASE\sqlite3.dll and the libraries' licences in licenses\; and beside the zip the setup
# program that installs the same files per user (tools/installer.sh).
# The version in the names is the one project() in CMakeLists.txt gives.
#
#   tools/windows.sh               64-bit: build/windows-x86_64/okun-<version>-windows-x86_64.zip
#                                  and okun-<version>-setup-x86_64.exe
#   tools/windows.sh --arch i686   32-bit: build/windows-i686/okun-<version>-windows-i686.zip
#                                  and okun-<version>-setup-i686.exe
#   tools/windows.sh --qt-only     only build (or find) Qt for Windows in the cache
#   tools/windows.sh --core-tests  only cross-build the core library's tests and run them under Wine
#   tools/windows.sh --check       also run the Wine checks of the zip and the setup program
#   tools/windows.sh --has-qt      exit status 0 when Qt for Windows is in the cache
#
# Building runs no Windows program: the demo classifier is made by this machine's own okunmkdb.
# Only the core tests and --check run under Wine; for i686 they need 32-bit Wine (the script
# adds dpkg's i386 architecture for it, and says so first), and on a machine that cannot run
# 32-bit programs at all they are left out with a line that says so.
#
# Qt for Windows is built once from Debian's own qt6-base source into a cache folder
# outside the clone (OKUN_WINDOWS_CACHE, default /var/cache/okun-windows, for other
# users ~/.cache/okun-windows) and reused while its version and options are unchanged
# (tools/windowsdeps.sh); that first build takes a quarter of an hour or more on two cores.
# Everything else is built in the clone's build/ folder.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
arch=x86_64
mode=all
check=0
while (($#)); do
    case "$1" in
        --arch) arch="$2"; shift 2 ;;
        --arch=*) arch="${1#--arch=}"; shift ;;
        --qt-only) mode=qt; shift ;;
        --core-tests) mode=core; shift ;;
        --has-qt) mode=has-qt; shift ;;
        --check) check=1; shift ;;
        -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
        *) echo "windows.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
case "$arch" in
    x86_64 | i686) ;;
    *) echo "windows.sh: --arch is x86_64 or i686, not $arch" >&2; exit 2 ;;
esac
triple="$arch-w64-mingw32"
jobs="${OKUN_JOBS:-2}"
cache="${OKUN_WINDOWS_CACHE:-/var/cache/okun-windows}"
if [ -z "${OKUN_WINDOWS_CACHE:-}" ] && ! { mkdir -p "$cache" && [ -w "$cache" ]; } 2>/dev/null; then
    cache="${XDG_CACHE_HOME:-$HOME/.cache}/okun-windows" # not root
fi
build="$root/build/windows-$arch"
export OKUN_MINGW_ARCH="$arch"
. "$root/tools/common.sh"

version="$(project_version)"

# The cache, cross_cmake and log.
. "$root/tools/windowsdeps.sh" "$arch" "$cache" "$jobs"

# ---------------------------------------------------------------- Wine
. "$root/tools/wineenv.sh"
wine_setup() {
    wine_env "$arch" "$build"
    [ -f "$WINEPREFIX/.okun-fonts" ] || log "making the Wine prefix $WINEPREFIX"
    wine_prefix
}

# ---------------------------------------------------------------- what both builds take
# The libraries from the cache (tools/windowsdeps.sh), built or found, and the CMake options
# that give them to the build, the same for the core tests and the program: the SQLite engine
# (sqlite3.dll and its header), the workbook writer (a static libxlsxwriter) and the HTML
# parser of saved pages (a static libxml2: lib/libxml2.a and include/libxml2, used with
# LIBXML_STATIC defined).
cross_options=()
sqlite=""
xlsxwriter=""
libxml2=""
deps_options() {
    sqlite="$(build_sqlite)"
    xlsxwriter="$(build_xlsxwriter)"
    libxml2="$(build_libxml2)"
    cross_options=(
        -DCMAKE_BUILD_TYPE=Release
        -DOKUN_SQLITE_INCLUDE_DIR="$sqlite" -DOKUN_SYSTEM_ENGINE="$sqlite/sqlite3.dll"
        -DOKUN_XLSXWRITER_ROOT="$xlsxwriter" -DOKUN_LIBXML2_ROOT="$libxml2"
    )
}

# ---------------------------------------------------------------- core tests
# The core library and its tests, cross-built without Qt and run under Wine, each test
# case in a process of its own as on Linux.
core_tests() {
    local gtest
    deps_options
    gtest="$(build_gtest)"
    wine_setup
    log "building the core tests for $triple"
    cross_cmake -S "$root" -B "$build/core" -DOKUN_MINGW_EXTRA_ROOTS="$gtest" "${cross_options[@]}" \
        -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DOKUN_WIDGETS=OFF -DOKUN_BUILD_BENCH=OFF \
        -DCMAKE_EXE_LINKER_FLAGS=-static -DCMAKE_CROSSCOMPILING_EMULATOR="$root/tools/winetest.sh;$wine" >/dev/null
    nice cmake --build "$build/core" --parallel "$jobs"
    log "running the core tests under Wine"
    # One Wine server for the whole run: test processes that start and stop their own servers
    # side by side were seen to lose a test without a word. A test gets one try: one that fails
    # now and then is a fault to find, not to hide. Only a program that Wine ended before its
    # first line is started again, and says so (tools/winetest.sh). A server still running from
    # the build (which lists each program's tests through Wine) is ended first: "wineserver -p"
    # beside it ends at once with exit code 2.
    wineserver -k 2>/dev/null || true
    wineserver -w
    wineserver -p
    # The first program of a run also brings the prefix up to date, which once took a test's
    # whole time limit; a trivial one does that before the tests start.
    "$wine" cmd /c exit >/dev/null 2>&1 || true
    local status=0
    ctest --test-dir "$build/core" --output-on-failure --no-tests=error -j "$jobs" || status=$?
    wineserver -k || true
    return "$status"
}

# ---------------------------------------------------------------- the program
# The DLLs that a Windows binary imports and that come with the build (not with Windows),
# followed through their own imports.
runtime_dirs=()
bundled_dlls() { # binaries...
    local queue=("$@") seen=() file name dir found
    while ((${#queue[@]})); do
        file="${queue[0]}"; queue=("${queue[@]:1}")
        while read -r name; do
            found=""
            for dir in "${runtime_dirs[@]}"; do
                [ -f "$dir/$name" ] && { found="$dir/$name"; break; }
            done
            [ -n "$found" ] || continue # a system library of Windows
            case " ${seen[*]-} " in *" $found "*) continue ;; esac
            seen+=("$found"); queue+=("$found")
        done < <("$triple-objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p')
    done
    printf '%s\n' "${seen[@]}"
}

# The licences of what the zip holds beside our own programs, as the sources they were built
# from give them: Debian's copyright files of the same source packages, the cached libraries'
# own notices (both static in the programs), and the full texts the Qt licence points to.
licenses() { # folder
    local dir="$1/licenses" from to
    mkdir -p "$dir"
    while read -r from to; do
        [ -f "$from" ] || { echo "windows.sh: no licence file $from" >&2; exit 1; }
        sed 's/\r*$/\r/' "$from" >"$dir/$to" # as Notepad shows it
    done <<EOF
/usr/share/doc/libqt6core6/copyright Qt.txt
/usr/share/common-licenses/LGPL-3 LGPL-3.txt
/usr/share/common-licenses/GPL-3 GPL-3.txt
/usr/share/doc/libsqlite3-0/copyright SQLite.txt
$libxml2/Copyright libxml2.txt
$xlsxwriter/License.txt libxlsxwriter.txt
/usr/share/doc/libz-mingw-w64/copyright zlib.txt
/usr/share/doc/mingw-w64-common/copyright MinGW-w64.txt
/usr/share/doc/gcc-mingw-w64-base/copyright GCC.txt
EOF
    {
        echo "The programs of this folder use these libraries, each under its own licence:"
        echo
        echo "Qt $(qt_version) (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll and the plugins), under the"
        echo "  GNU LGPL version 3: Qt.txt, LGPL-3.txt, GPL-3.txt. Built unchanged from Debian's source"
        echo "  package qt6-base; the DLLs may be replaced by other builds of the same version."
        echo "SQLite (BASE\\sqlite3.dll), in the public domain: SQLite.txt."
        echo "libxml2, which reads saved web pages (inside okunmkdb.exe and okunimport.exe): libxml2.txt."
        echo "libxlsxwriter, which writes workbooks (inside okun.exe), with zlib: libxlsxwriter.txt, zlib.txt."
        echo "The MinGW-w64 runtime and GCC's runtime libraries (libstdc++, libgcc, libwinpthread):"
        echo "  MinGW-w64.txt, GCC.txt."
    } | sed 's/$/\r/' >"$dir/README.txt"
}

# This machine's okunmkdb and engine, which make the demo classifier for the Windows build.
build_host_mkdb() {
    log "building this machine's okunmkdb"
    cmake -S "$root" -B "$build/host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOKUN_WIDGETS=OFF \
        -DOKUN_BUILD_TESTS=OFF -DOKUN_BUILD_BENCH=OFF >/dev/null
    nice cmake --build "$build/host" --parallel "$jobs" --target okunmkdb okun_engine >/dev/null
}

build_program() {
    local qt
    deps_options
    build_qt
    qt="$(qt_prefix)"
    build_host_mkdb
    log "building okun.exe, okunimport.exe and okunmkdb.exe for $triple"
    cross_cmake --qt-host -S "$root" -B "$build/program" -DOKUN_MINGW_EXTRA_ROOTS="$qt" "${cross_options[@]}" \
        -DOKUN_BUILD_TESTS=OFF -DOKUN_BUILD_BENCH=OFF \
        -DOKUN_HOST_MKDB="$build/host/import/okunmkdb" -DOKUN_HOST_ENGINE="$build/host/run/BASE/libsqlite3.so" \
        -UCMAKE_CROSSCOMPILING_EMULATOR >/dev/null
    nice cmake --build "$build/program" --parallel "$jobs" --target okun okunimport okunmkdb okun_engine okun_demo_db

    local name="okun-$version-windows-$arch"
    local stage="$build/$name" run="$build/program/run"
    log "packing $name.zip"
    rm -rf "$stage" "$build/$name.zip"
    mkdir -p "$stage/BASE" "$stage/platforms" "$stage/styles"
    cp "$run/okun.exe" "$run/okunimport.exe" "$build/program/import/okunmkdb.exe" "$stage/"
    cp "$run/BASE/okun.db" "$run/BASE/sqlite3.dll" "$stage/BASE/"
    cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
    cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
    runtime_dirs=("$qt/bin" "$(dirname "$("$triple-g++-posix" -print-libgcc-file-name)")" "/usr/$triple/lib")
    local dll
    while read -r dll; do
        cp "$dll" "$stage/"
    done < <(bundled_dlls "$stage"/*.exe "$stage/platforms/qwindows.dll" "$stage/styles/qwindowsvistastyle.dll")
    "$triple-strip" --strip-unneeded "$stage"/*.dll "$stage"/*/*.dll "$stage"/*.exe
    licenses "$stage"
    (cd "$build" && zip -qr "$name.zip" "$name")
    log "wrote $build/$name.zip"
    ls "$stage" "$stage"/* -d >&2
    bash "$root/tools/installer.sh" "$stage" "$build/program/layout/okunlayout.nsh"
}

# What runs under Wine needs a machine that runs programs of the architecture.
wine_ready() { # what is left out otherwise
    if ! can_run_32bit; then
        echo "windows.sh: $1 left out: this machine cannot run 32-bit programs (Exec format error)"
        return 1
    fi
    install_packages 1
}

if [ "$mode" = has-qt ]; then
    [ -n "$(qt_version)" ] && command -v "$triple-g++-posix" >/dev/null && [ -f "$(qt_prefix)/.okun-complete" ]
    exit
fi
install_packages 0
case "$mode" in
    qt) build_qt; exit 0 ;;
    core)
        wine_ready "the $arch core tests under Wine" || exit 0
        core_tests
        exit 0 ;;
esac
build_program
if ((check)) && wine_ready "the check of the $arch program and its setup program under Wine"; then
    bash "$root/tools/windows_check.sh" "$build/okun-$version-windows-$arch.zip"
    bash "$root/tools/installer_check.sh" "$build/okun-$version-setup-$arch.exe"
fi
