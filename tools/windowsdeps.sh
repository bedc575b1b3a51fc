# Sourced by tools/windows.sh: the cache of what the Windows build takes from Debian's sources,
# built once for each architecture and reused while its version and options are unchanged:
#   install_packages [0|1]  the cross compilers, makensis and the rest (1: Wine and the display
#                           tools too)
#   can_run_32bit           whether this machine runs 32-bit x86 programs (true for x86_64)
#   build_qt, qt_prefix     Qt for Windows, from Debian's qt6-base source
#   build_sqlite            sqlite3.dll and sqlite3.h, from Debian's sqlite3 source
#   build_gtest             GoogleTest, from the source Debian's googletest package installs
# Expects root, arch, debarch, triple, jobs, cache and toolchain to be set, and log().

# ---------------------------------------------------------------- packages
# Everything the Windows build needs, installed before anything reads an installed version.
# 32-bit Wine only where the checks of a 32-bit build can run (see can_run_32bit).
install_packages() { # with_wine (1 or 0)
    local packages=(
        "g++-mingw-w64-$debarch-posix" "gcc-mingw-w64-$debarch-posix"
        "binutils-mingw-w64-$debarch" mingw-w64-common
        g++ cmake ninja-build dpkg-dev tcl zip unzip
        qt6-base-dev qt6-base-dev-tools libsqlite3-0 libsqlite3-dev googletest
        nsis imagemagick # the setup program (tools/installer.sh)
    )
    need_packages "${packages[@]}"
    [ "${1:-1}" = 1 ] || return 0
    packages=(wine fonts-liberation fonts-dejavu-core xvfb xauth xdotool xclip imagemagick x11-utils python3)
    if [ "$arch" = i686 ]; then
        if ! dpkg --print-foreign-architectures | grep -qx i386; then
            log "32-bit Wine needs dpkg's i386 architecture: adding it (dpkg --add-architecture i386)"
            as_admin dpkg --add-architecture i386
            as_admin apt-get -o DPkg::Lock::Timeout=900 update -qq
        fi
        packages+=(wine32:i386)
    else
        packages+=(wine64)
    fi
    need_packages "${packages[@]}"
}

# Some machines of this kind refuse every 32-bit x86 program (the kernel answers "Exec format
# error"). The 32-bit loader of the C library tells, without 32-bit Wine installed.
can_run_32bit() {
    [ "$arch" != i686 ] && return 0
    need_packages libc6-i386
    /lib/ld-linux.so.2 --version >/dev/null 2>&1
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
# The version of the host's Qt, which the cross-built one matches (its tools run on the host).
qt_version() {
    dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null | sed 's/+.*//;s/-.*//'
}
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
    id="$( { printf '%s\n' "$(qt_version)" "$arch" "${qt_options[@]}"; \
             "$triple-g++-posix" -dumpfullversion 2>/dev/null || true; } | sha256sum | cut -c1-12)"
    printf '%s/qt-%s-%s-%s\n' "$cache" "$(qt_version)" "$arch" "$id"
}

build_qt() {
    local prefix; prefix="$(qt_prefix)"
    # One Qt build at a time in a cache folder; a second run waits for the first.
    mkdir -p "$cache"
    exec 9>"$prefix.lock"
    flock 9
    if [ -f "$prefix/.okun-complete" ]; then
        log "Qt $(qt_version) for $triple: reusing $prefix"
        return
    fi
    local src; src="$(fetch_source qt6-base)"
    local qtbuild="$prefix.build"
    log "building Qt $(qt_version) for $triple into $prefix (a quarter of an hour or more)"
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
