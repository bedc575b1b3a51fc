#!/usr/bin/env bash
# Builds the Windows program with Debian's MinGW-w64 cross compilers and packs it as
# a zip that runs by unpacking: okun.exe, the Qt and compiler runtime libraries it
# needs, the platform and style plugins, BASE\okun.db (the demo) and BASE\sqlite3.dll.
#
#   tools/windows.sh               64-bit: build/windows-x86_64/okun-1.0-windows-x86_64.zip
#   tools/windows.sh --arch i686   32-bit: build/windows-i686/okun-1.0-windows-i686.zip (adds
#                                  dpkg's i386 architecture for 32-bit Wine, and says so first)
#   tools/windows.sh --qt-only     only build (or find) Qt for Windows in the cache
#   tools/windows.sh --core-tests  only cross-build the core library's tests and run them under Wine
#   tools/windows.sh --check       also run the Wine check of the program after building it
#   tools/windows.sh --has-qt      exit status 0 when Qt for Windows is in the cache
#
# Qt for Windows is built once from Debian's own qt6-base source into a cache folder
# outside the clone (OKUN_WINDOWS_CACHE, default /var/cache/okun-windows, for other
# users ~/.cache/okun-windows) and reused
# while its version and options are unchanged; that first build takes a quarter of an
# hour or more on two cores. Everything else is built in the clone's build/ folder.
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
    x86_64) debarch=x86-64 ;;
    i686) debarch=i686 ;;
    *) echo "windows.sh: --arch is x86_64 or i686, not $arch" >&2; exit 2 ;;
esac
triple="$arch-w64-mingw32"
jobs="${OKUN_JOBS:-2}"
cache="${OKUN_WINDOWS_CACHE:-/var/cache/okun-windows}"
if [ -z "${OKUN_WINDOWS_CACHE:-}" ] && ! { mkdir -p "$cache" && [ -w "$cache" ]; } 2>/dev/null; then
    cache="${XDG_CACHE_HOME:-$HOME/.cache}/okun-windows" # not root
fi
build="$root/build/windows-$arch"
toolchain="$root/cmake/mingw-w64.cmake"
export OKUN_MINGW_ARCH="$arch"

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

log() { printf '== %s\n' "$*" >&2; }

# ---------------------------------------------------------------- packages
install_packages() {
    local packages=(
        "g++-mingw-w64-$debarch-posix" "gcc-mingw-w64-$debarch-posix"
        "binutils-mingw-w64-$debarch" mingw-w64-common
        cmake ninja-build dpkg-dev tcl zip unzip
        qt6-base-dev qt6-base-dev-tools libsqlite3-dev googletest
        wine fonts-liberation fonts-dejavu-core
        xvfb xauth xdotool xclip imagemagick x11-utils
    )
    if [ "$arch" = i686 ]; then
        if ! dpkg --print-foreign-architectures | grep -qx i386; then
            log "32-bit Wine needs dpkg's i386 architecture: adding it (dpkg --add-architecture i386)"
            "${sudo[@]}" dpkg --add-architecture i386
            "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
        fi
        packages+=(wine32:i386)
    else
        packages+=(wine64)
    fi
    local missing=() package
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$package")
    done
    if ((${#missing[@]})); then
        log "installing: ${missing[*]}"
        if ! DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 \
                install -y -qq --no-install-recommends "${missing[@]}"; then
            "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
            DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 \
                install -y -qq --no-install-recommends "${missing[@]}"
        fi
    fi
}

# ---------------------------------------------------------------- Debian sources
# Fetches a source package into $cache/src with a source entry given to apt for this
# call only: the machine's own apt configuration and lists are left as they were.
fetch_source() { # package, prints the unpacked folder
    local package="$1" dir
    mkdir -p "$cache/src"
    dir="$(find "$cache/src" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | sort | tail -n1)"
    if [ -n "$dir" ] && [ -f "$dir/.okun-complete" ]; then
        printf '%s\n' "$dir"; return
    fi
    local apt="$cache/apt"
    mkdir -p "$apt/lists/partial" "$apt/parts"
    local suite
    suite="$(. /etc/os-release && printf '%s' "${VERSION_CODENAME:-bookworm}")"
    printf 'deb-src http://deb.debian.org/debian %s main\n' "$suite" >"$apt/sources.list"
    local opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
                -o "Dir::State::Lists=$apt/lists" -o DPkg::Lock::Timeout=900)
    if ! ls "$apt/lists/"*Sources* >/dev/null 2>&1; then
        log "reading the source index (for this call only)"
        apt-get "${opts[@]}" update -qq >&2
    fi
    log "fetching the source of $package"
    (cd "$cache/src" && rm -rf "$package"-* "$package"_* \
        && apt-get "${opts[@]}" source -qq "$package" >&2)
    dir="$(find "$cache/src" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | sort | tail -n1)"
    [ -n "$dir" ] || { echo "windows.sh: no source folder for $package" >&2; exit 1; }
    touch "$dir/.okun-complete"
    printf '%s\n' "$dir"
}

# ---------------------------------------------------------------- Qt for Windows
qt_version="$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null | sed 's/+.*//;s/-.*//')"
qt_options=(
    -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_testlib=OFF
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    -DFEATURE_vulkan=OFF -DFEATURE_zstd=OFF -DFEATURE_tabletevent=OFF
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_opengl_dynamic=OFF -DFEATURE_dynamicgl=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_doubleconversion=OFF
    -DFEATURE_icu=OFF
)
qt_prefix() {
    local id
    id="$( { printf '%s\n' "$qt_version" "$arch" "${qt_options[@]}"; \
             "$triple-g++-posix" -dumpfullversion 2>/dev/null || true; } | sha256sum | cut -c1-12)"
    printf '%s/qt-%s-%s-%s\n' "$cache" "$qt_version" "$arch" "$id"
}

build_qt() {
    local prefix; prefix="$(qt_prefix)"
    # One Qt build at a time in a cache folder; a second run waits for the first.
    mkdir -p "$cache"
    exec 9>"$prefix.lock"
    flock 9
    if [ -f "$prefix/.okun-complete" ]; then
        log "Qt $qt_version for $triple: reusing $prefix"
        return
    fi
    local src; src="$(fetch_source qt6-base)"
    local qtbuild="$prefix.build"
    log "building Qt $qt_version for $triple into $prefix (a quarter of an hour or more)"
    rm -rf "$prefix"
    # An interrupted build goes on where it stopped.
    if [ ! -f "$qtbuild/build.ninja" ]; then
        rm -rf "$qtbuild"
        cmake -S "$src" -B "$qtbuild" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DOKUN_MINGW_ARCH="$arch" \
            -DCMAKE_INSTALL_PREFIX="$prefix" \
            -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
            "${qt_options[@]}" >"$prefix.configure.log" 2>&1 \
            || { tail -n 40 "$prefix.configure.log" >&2; rm -rf "$qtbuild"; exit 1; }
    fi
    nice cmake --build "$qtbuild" --parallel "$jobs"
    cmake --install "$qtbuild" >/dev/null
    rm -rf "$qtbuild"
    touch "$prefix/.okun-complete"
}

# ---------------------------------------------------------------- SQLite engine
# sqlite3.dll from Debian's sqlite3 source: the amalgamation once, then one compiler call.
build_sqlite() { # prints the folder with sqlite3.dll and sqlite3.h
    local src version out
    src="$(fetch_source sqlite3)"
    version="$(basename "$src")"
    out="$cache/$version-$arch"
    if [ ! -f "$out/sqlite3.dll" ]; then
        local amalgamation="$cache/$version-amalgamation"
        if [ ! -f "$amalgamation/sqlite3.c" ]; then
            log "making the SQLite amalgamation from $version"
            rm -rf "$amalgamation" && mkdir -p "$amalgamation"
            (cd "$amalgamation" && "$src/configure" --disable-tcl >configure.log 2>&1 \
                && make -j"$jobs" sqlite3.c >make.log 2>&1) \
                || { tail -n 30 "$amalgamation"/*.log >&2; exit 1; }
        fi
        log "building sqlite3.dll for $triple"
        rm -rf "$out" && mkdir -p "$out.tmp"
        "$triple-gcc-posix" -O2 -shared -static-libgcc -o "$out.tmp/sqlite3.dll" "$amalgamation/sqlite3.c"
        cp "$amalgamation/sqlite3.h" "$out.tmp/"
        mv "$out.tmp" "$out"
    fi
    printf '%s\n' "$out"
}

# ---------------------------------------------------------------- GoogleTest
# From Debian's googletest source, which the googletest package puts in /usr/src.
build_gtest() { # prints the install prefix
    local src=/usr/src/googletest version prefix
    version="$(dpkg-query -W -f='${Version}' googletest)"
    prefix="$cache/googletest-$version-$arch"
    if [ ! -f "$prefix/.okun-complete" ]; then
        log "building GoogleTest $version for $triple"
        rm -rf "$prefix" "$prefix.build"
        cmake -S "$src" -B "$prefix.build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DOKUN_MINGW_ARCH="$arch" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
            -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON >/dev/null
        nice cmake --build "$prefix.build" --parallel "$jobs" >/dev/null
        cmake --install "$prefix.build" >/dev/null
        rm -rf "$prefix.build"
        touch "$prefix/.okun-complete"
    fi
    printf '%s\n' "$prefix"
}

# ---------------------------------------------------------------- Wine
. "$root/tools/wineenv.sh"
wine_setup() {
    wine_env "$arch" "$build"
    [ -f "$WINEPREFIX/.okun-fonts" ] || log "making the Wine prefix $WINEPREFIX"
    wine_prefix
}

# ---------------------------------------------------------------- core tests
# The core library and its tests, cross-built without Qt and run under Wine, each test
# case in a process of its own as on Linux.
core_tests() {
    local sqlite gtest
    sqlite="$(build_sqlite)"
    gtest="$(build_gtest)"
    wine_setup
    log "building the core tests for $triple"
    cmake -S "$root" -B "$build/core" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DOKUN_MINGW_ARCH="$arch" -DOKUN_MINGW_EXTRA_ROOTS="$gtest" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DOKUN_WIDGETS=OFF -DOKUN_BUILD_BENCH=OFF \
        -DOKUN_SQLITE_INCLUDE_DIR="$sqlite" -DOKUN_SYSTEM_ENGINE="$sqlite/sqlite3.dll" \
        -DCMAKE_EXE_LINKER_FLAGS=-static -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" >/dev/null
    nice cmake --build "$build/core" --parallel "$jobs"
    log "running the core tests under Wine"
    # One Wine server for the whole run: test processes that start and stop their own servers
    # side by side were seen to lose a test without a word. A test gets one try: one that fails
    # now and then is a fault to find, not to hide.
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

build_program() {
    local sqlite qt
    sqlite="$(build_sqlite)"
    build_qt
    qt="$(qt_prefix)"
    wine_setup
    log "building okun.exe for $triple"
    cmake -S "$root" -B "$build/program" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DOKUN_MINGW_ARCH="$arch" -DOKUN_MINGW_EXTRA_ROOTS="$qt" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
        -DCMAKE_BUILD_TYPE=Release -DOKUN_BUILD_TESTS=OFF -DOKUN_BUILD_BENCH=OFF \
        -DOKUN_SQLITE_INCLUDE_DIR="$sqlite" -DOKUN_SYSTEM_ENGINE="$sqlite/sqlite3.dll" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" >/dev/null
    nice cmake --build "$build/program" --parallel "$jobs" --target okun okun_engine okun_demo_db

    local name="okun-1.0-windows-$arch"
    local stage="$build/$name" run="$build/program/run"
    log "packing $name.zip"
    rm -rf "$stage" "$build/$name.zip"
    mkdir -p "$stage/BASE" "$stage/platforms" "$stage/styles"
    cp "$run/okun.exe" "$stage/"
    cp "$run/BASE/okun.db" "$run/BASE/sqlite3.dll" "$stage/BASE/"
    cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
    cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
    runtime_dirs=("$qt/bin" "$(dirname "$("$triple-g++-posix" -print-libgcc-file-name)")" "/usr/$triple/lib")
    local dll
    while read -r dll; do
        cp "$dll" "$stage/"
    done < <(bundled_dlls "$stage/okun.exe" "$stage/platforms/qwindows.dll" "$stage/styles/qwindowsvistastyle.dll")
    "$triple-strip" --strip-unneeded "$stage"/*.dll "$stage"/*/*.dll "$stage/okun.exe"
    (cd "$build" && zip -qr "$name.zip" "$name")
    log "wrote $build/$name.zip"
    ls "$stage" "$stage"/* -d >&2
}

if [ "$mode" = has-qt ]; then
    command -v "$triple-g++-posix" >/dev/null && [ -f "$(qt_prefix)/.okun-complete" ]
    exit
fi
install_packages
case "$mode" in
    qt) build_qt; exit 0 ;;
    core) core_tests; exit 0 ;;
esac
build_program
if ((check)); then
    bash "$root/tools/windows_check.sh" "$build/okun-1.0-windows-$arch.zip"
fi
