# shellcheck shell=bash
# Sourced by tools/windows.sh with the architecture, the cache folder and the number of jobs:
#   . tools/windowsdeps.sh x86_64|i686 CACHE JOBS
# The cache of what the Windows build takes from Debian's sources, built once for each
# architecture and reused while its version and options are unchanged:
#   install_packages [0|1]  the cross compilers, makensis and the rest (1: Wine and the display
#                           tools too)
#   can_run_32bit           whether this machine runs 32-bit x86 programs (true for x86_64)
#   build_qt, qt_prefix     Qt for Windows, from Debian's qt6-base source
#   build_sqlite            sqlite3.dll and sqlite3.h, from Debian's sqlite3 source
#   build_xlsxwriter        libxlsxwriter as a static library, from Debian's libxlsxwriter
#                           source, against the static zlib of libz-mingw-w64-dev
#   build_libxml2           libxml2 as a static library (its HTML parser), from Debian's
#                           libxml2 source
#   build_gtest             GoogleTest, from the source Debian's googletest package installs
# and what the Windows build does the same way as the cache:
#   cross_cmake [--qt-host] CMAKE-ARGUMENTS...
#                           configures a build with the architecture's MinGW-w64 compilers
#                           (cmake/mingw-w64.cmake) and Ninja; --qt-host: with this machine's Qt
#                           tools for a Qt built for Windows
#   log MESSAGE...          a line of progress on the standard error
# Needs common.sh's need_packages and as_admin.

deps_arch="${1:?windowsdeps.sh: no architecture}"
deps_cache="${2:?windowsdeps.sh: no cache folder}"
deps_jobs="${3:?windowsdeps.sh: no number of jobs}"
deps_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps_triple="$deps_arch-w64-mingw32"
case "$deps_arch" in
    x86_64) deps_debarch=x86-64 ;;
    i686) deps_debarch=i686 ;;
    *) echo "windowsdeps.sh: the architecture is x86_64 or i686, not $deps_arch" >&2; return 2 ;;
esac

log() { printf '== %s\n' "$*" >&2; }

cross_cmake() { # [--qt-host] cmake arguments...
    local host=()
    if [ "${1-}" = --qt-host ]; then
        host=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake")
        shift
    fi
    cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$deps_root/cmake/mingw-w64.cmake" -DOKUN_MINGW_ARCH="$deps_arch" \
        "${host[@]}" "$@"
}

# ---------------------------------------------------------------- packages
# Everything the Windows build needs, installed before anything reads an installed version.
# 32-bit Wine only where the checks of a 32-bit build can run (see can_run_32bit).
install_packages() { # with_wine (1 or 0)
    local packages=(
        "g++-mingw-w64-$deps_debarch-posix" "gcc-mingw-w64-$deps_debarch-posix"
        "binutils-mingw-w64-$deps_debarch" mingw-w64-common
        g++ cmake ninja-build dpkg-dev tcl zip unzip
        qt6-base-dev qt6-base-dev-tools libsqlite3-0 libsqlite3-dev googletest
        libz-mingw-w64-dev # zlib for libxlsxwriter (build_xlsxwriter)
        nsis imagemagick # the setup program (tools/installer.sh)
    )
    need_packages "${packages[@]}"
    [ "${1:-1}" = 1 ] || return 0
    packages=(wine fonts-liberation fonts-dejavu-core xvfb xauth xdotool xclip imagemagick x11-utils python3)
    if [ "$deps_arch" = i686 ]; then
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
    [ "$deps_arch" != i686 ] && return 0
    need_packages libc6-i386
    /lib/ld-linux.so.2 --version >/dev/null 2>&1
}

# ---------------------------------------------------------------- Debian sources
# The machine's own apt entries for binary packages, as entries for their sources: from
# /etc/apt/sources.list and sources.list.d/*.list (one line each) into $1, from
# sources.list.d/*.sources (deb822 stanzas; disabled ones left out) into $2.
source_entries() { # one-line file, deb822 file
    local etc=/etc/apt lists=() stanzas=() file
    [ -f "$etc/sources.list" ] && lists+=("$etc/sources.list")
    for file in "$etc"/sources.list.d/*.list; do [ -f "$file" ] && lists+=("$file"); done
    for file in "$etc"/sources.list.d/*.sources; do [ -f "$file" ] && stanzas+=("$file"); done
    : >"$1"
    : >"$2"
    if ((${#lists[@]})); then
        sed -n 's/[[:space:]]*#.*$//; s/^[[:space:]]*deb[[:space:]]\{1,\}/deb-src /p' "${lists[@]}" >"$1"
    fi
    if ((${#stanzas[@]})); then
        awk 'BEGIN { RS = ""; FS = "\n" }
        {
            out = ""; deb = 0; enabled = 1
            for (i = 1; i <= NF; i++) {
                line = $i
                if (line ~ /^#/)
                    continue
                if (tolower(line) ~ /^types:/) {
                    n = split(substr(line, 7), types, /[[:space:]]+/)
                    for (t = 1; t <= n; t++)
                        if (types[t] == "deb")
                            deb = 1
                    line = "Types: deb-src"
                } else if (tolower(line) ~ /^enabled:[[:space:]]*no[[:space:]]*$/) {
                    enabled = 0
                }
                out = out line "\n"
            }
            if (deb && enabled)
                printf "%s\n", out
        }' "${stanzas[@]}" >"$2"
    fi
    [ -s "$1" ] || [ -s "$2" ]
}

# Fetches a source package into $deps_cache/src with source entries given to apt for this call
# only, made from the machine's own (source_entries): its apt configuration and lists are left
# as they were.
fetch_source() { # package, prints the unpacked folder
    local package="$1" dir
    mkdir -p "$deps_cache/src"
    dir="$(find "$deps_cache/src" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | sort | tail -n1)"
    if [ -n "$dir" ] && [ -f "$dir/.okun-complete" ]; then
        printf '%s\n' "$dir"; return
    fi
    local apt="$deps_cache/apt"
    mkdir -p "$apt/lists/partial" "$apt/parts"
    rm -f "$apt/parts"/*
    source_entries "$apt/sources.list" "$apt/parts/okun.sources" ||
        { echo "windowsdeps.sh: the apt configuration in /etc/apt names no package source" >&2; exit 1; }
    local opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
                -o "Dir::State::Lists=$apt/lists" -o DPkg::Lock::Timeout=900)
    if ! ls "$apt/lists/"*Sources* >/dev/null 2>&1; then
        log "reading the source index (for this call only)"
        apt-get "${opts[@]}" update -qq >&2
    fi
    log "fetching the source of $package"
    (cd "$deps_cache/src" && rm -rf "$package"-* "$package"_* \
        && apt-get "${opts[@]}" source -qq "$package" >&2)
    dir="$(find "$deps_cache/src" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | sort | tail -n1)"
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
    id="$( { printf '%s\n' "$(qt_version)" "$deps_arch" "${qt_options[@]}"; \
             "$deps_triple-g++-posix" -dumpfullversion 2>/dev/null || true; } | sha256sum | cut -c1-12)"
    printf '%s/qt-%s-%s-%s\n' "$deps_cache" "$(qt_version)" "$deps_arch" "$id"
}

build_qt() {
    local prefix; prefix="$(qt_prefix)"
    # One Qt build at a time in a cache folder; a second run waits for the first.
    mkdir -p "$deps_cache"
    exec 9>"$prefix.lock"
    flock 9
    if [ -f "$prefix/.okun-complete" ]; then
        log "Qt $(qt_version) for $deps_triple: reusing $prefix"
        return
    fi
    local src; src="$(fetch_source qt6-base)"
    local qtbuild="$prefix.build"
    log "building Qt $(qt_version) for $deps_triple into $prefix (a quarter of an hour or more)"
    rm -rf "$prefix"
    # An interrupted build goes on where it stopped.
    if [ ! -f "$qtbuild/build.ninja" ]; then
        rm -rf "$qtbuild"
        cross_cmake --qt-host -S "$src" -B "$qtbuild" -DCMAKE_INSTALL_PREFIX="$prefix" \
            "${qt_options[@]}" >"$prefix.configure.log" 2>&1 \
            || { tail -n 40 "$prefix.configure.log" >&2; rm -rf "$qtbuild"; exit 1; }
    fi
    nice cmake --build "$qtbuild" --parallel "$deps_jobs"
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
    out="$deps_cache/$version-$deps_arch"
    if [ ! -f "$out/sqlite3.dll" ]; then
        local amalgamation="$deps_cache/$version-amalgamation"
        if [ ! -f "$amalgamation/sqlite3.c" ]; then
            log "making the SQLite amalgamation from $version"
            rm -rf "$amalgamation" && mkdir -p "$amalgamation"
            (cd "$amalgamation" && "$src/configure" --disable-tcl >configure.log 2>&1 \
                && make -j"$deps_jobs" sqlite3.c >make.log 2>&1) \
                || { tail -n 30 "$amalgamation"/*.log >&2; exit 1; }
        fi
        log "building sqlite3.dll for $deps_triple"
        rm -rf "$out" && mkdir -p "$out.tmp"
        "$deps_triple-gcc-posix" -O2 -shared -static-libgcc -o "$out.tmp/sqlite3.dll" "$amalgamation/sqlite3.c"
        cp "$amalgamation/sqlite3.h" "$out.tmp/"
        mv "$out.tmp" "$out"
    fi
    printf '%s\n' "$out"
}

# Configures SOURCE for the target into PREFIX.build, builds it and installs it into PREFIX, the
# output in PREFIX.log, whose end is shown when a step fails.
cmake_install() { # source prefix cmake-arguments...
    local source="$1" prefix="$2"
    shift 2
    cross_cmake -S "$source" -B "$prefix.build" -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$prefix.log" 2>&1 \
        && nice cmake --build "$prefix.build" --parallel "$deps_jobs" >>"$prefix.log" 2>&1 \
        && cmake --install "$prefix.build" >>"$prefix.log" 2>&1 \
        || { tail -n 40 "$prefix.log" >&2; exit 1; }
}

# ---------------------------------------------------------------- the workbook writer
# libxlsxwriter from Debian's source, built as a static library (so no DLL goes with the
# program) with the zip and MD5 code it carries, since MinGW-w64 has no minizip or OpenSSL of
# Debian's; its zlib is libz-mingw-w64-dev's, whose libz.a the program links beside it.
# The library opens the workbook's file through the wide-character calls of Windows, taking the
# name as UTF-8, only when built by Microsoft's compiler: a MinGW build hands the name to fopen,
# which reads it in the system's 8-bit code page and cannot open a folder such as "Выгрузка" on
# a system whose code page has no Cyrillic. The build here takes the library's own Windows code
# for MinGW too (xlsxwriter_utf8_names, on a copy of the source).
xlsxwriter_options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
    -DUSE_SYSTEM_MINIZIP=OFF -DUSE_OPENSSL_MD5=OFF -DUSE_NO_MD5=OFF -DUSE_STANDARD_TMPFILE=OFF
    -DCMAKE_INSTALL_LIBDIR=lib
)
xlsxwriter_utf8_names() { # source folder (a copy)
    local file
    for file in src/packager.c src/utility.c; do
        grep -q '^#undef _WIN32$' "$1/$file" \
            || { echo "windowsdeps.sh: libxlsxwriter's $file no longer leaves MinGW out of its Windows code" >&2; exit 1; }
        perl -0pi -e 's/#ifdef __MINGW32__\n#undef _WIN32\n#endif\n//g' "$1/$file"
    done
    perl -0pi -e 's/if\(MSVC\)(\n\s*list\(APPEND LXW_SOURCES third_party\/minizip\/iowin32\.c\))/if(MSVC OR MINGW)$1/' \
        "$1/CMakeLists.txt"
    grep -q 'if(MSVC OR MINGW)' "$1/CMakeLists.txt" \
        || { echo "windowsdeps.sh: libxlsxwriter's CMakeLists.txt no longer builds iowin32.c for Windows" >&2; exit 1; }
}
build_xlsxwriter() { # prints the folder with lib/libxlsxwriter.a and include/xlsxwriter.h
    local src version id prefix
    src="$(fetch_source libxlsxwriter)"
    version="$(dpkg-parsechangelog -l "$src/debian/changelog" -SVersion)"
    id="$( { printf '%s\n' "$version" "$deps_arch" "${xlsxwriter_options[@]}" utf8-names; \
             dpkg-query -W -f='${Version}\n' libz-mingw-w64-dev; \
             "$deps_triple-gcc-posix" -dumpfullversion; } | sha256sum | cut -c1-12)"
    prefix="$deps_cache/libxlsxwriter-$version-$deps_arch-$id"
    if [ ! -f "$prefix/.okun-complete" ]; then
        log "building libxlsxwriter $version for $deps_triple"
        rm -rf "$prefix" "$prefix.build" "$prefix.src"
        cp -a "$src" "$prefix.src"
        xlsxwriter_utf8_names "$prefix.src"
        cmake_install "$prefix.src" "$prefix" "${xlsxwriter_options[@]}"
        [ -f "$prefix/lib/libxlsxwriter.a" ] && [ -f "$prefix/include/xlsxwriter.h" ] \
            || { echo "windowsdeps.sh: libxlsxwriter installed no lib/libxlsxwriter.a" >&2; exit 1; }
        cp "$src/License.txt" "$prefix/License.txt"
        rm -rf "$prefix.build" "$prefix.src" "$prefix.log"
        touch "$prefix/.okun-complete"
    fi
    printf '%s\n' "$prefix"
}

# ---------------------------------------------------------------- the HTML parser
# libxml2 from Debian's source, built as a static library with its own CMake build: its HTML
# parser, push parser and SAX2 interface, and none of iconv, ICU, zlib, lzma, Python, HTTP or
# FTP. Without iconv the library itself decodes only UTF-8, UTF-16, ASCII and the ISO-8859
# family: a page in windows-1251 or KOI8-R reaches it already turned into UTF-8. Without its
# thread support (which MinGW's pthread.h would turn into winpthreads) one parse runs at a
# time, from any one thread; its threads.c takes pthread.h for thread support whenever the
# header is there, even with threads off, and fails to compile, so the build is told there is
# none (HAVE_PTHREAD_H). No module loading either.
# For the CMake side, the imported target made from OKUN_LIBXML2_ROOT needs:
#   IMPORTED_LOCATION              <root>/lib/libxml2.a
#   INTERFACE_INCLUDE_DIRECTORIES  <root>/include/libxml2
#   INTERFACE_COMPILE_DEFINITIONS  LIBXML_STATIC (else the headers declare every function and
#                                  global as imported from a DLL, and the link fails)
# and no system library beyond those every MinGW program links: without HTTP and FTP the
# library calls no socket function, so the ws2_32 that its own CMake package names is not needed.
# The package files it installs beside them (lib/cmake, lib/pkgconfig) are removed: the imported
# target is made from the folder alone.
libxml2_options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_LIBDIR=lib
    -DLIBXML2_WITH_HTML=ON -DLIBXML2_WITH_PUSH=ON -DLIBXML2_WITH_SAX1=ON
    -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_LZMA=OFF
    -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF
    -DLIBXML2_WITH_THREADS=OFF -DHAVE_PTHREAD_H=0 -DLIBXML2_WITH_MODULES=OFF
    -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF
)
# The "#if 1" or "#if 0" before a feature's #define in xmlversion.h.
libxml2_feature() { # xmlversion.h, LIBXML_..._ENABLED
    awk -v name="$2" '$1 == "#define" && $2 == name { print prev; exit } { prev = $0 }' "$1"
}
build_libxml2() { # prints the folder with lib/libxml2.a and include/libxml2/libxml/*.h
    local src version id prefix
    src="$(fetch_source libxml2)"
    version="$(dpkg-parsechangelog -l "$src/debian/changelog" -SVersion)"
    id="$( { printf '%s\n' "$version" "$deps_arch" "${libxml2_options[@]}"; \
             "$deps_triple-gcc-posix" -dumpfullversion; } | sha256sum | cut -c1-12)"
    prefix="$deps_cache/libxml2-$version-$deps_arch-$id"
    if [ ! -f "$prefix/.okun-complete" ]; then
        log "building libxml2 $version for $deps_triple"
        rm -rf "$prefix" "$prefix.build"
        cmake_install "$src" "$prefix" "${libxml2_options[@]}"
        [ -f "$prefix/lib/libxml2.a" ] && [ -f "$prefix/include/libxml2/libxml/HTMLparser.h" ] \
            || { echo "windowsdeps.sh: libxml2 installed no lib/libxml2.a" >&2; exit 1; }
        # The headers say what the library has: the HTML and push parsers and SAX2, no iconv.
        local features="$prefix/include/libxml2/libxml/xmlversion.h" feature
        for feature in HTML=1 PUSH=1 SAX1=1 ICONV=0 ICU=0 ZLIB=0 LZMA=0 HTTP=0 FTP=0 THREAD=0; do
            [ "$(libxml2_feature "$features" "LIBXML_${feature%=*}_ENABLED")" = "#if ${feature#*=}" ] \
                || { echo "windowsdeps.sh: libxml2's xmlversion.h does not say LIBXML_${feature%=*}_ENABLED is ${feature#*=}" >&2; exit 1; }
        done
        rm -rf "$prefix/share" "$prefix/bin" "$prefix/lib/cmake" "$prefix/lib/pkgconfig" "$prefix/lib/xml2Conf.sh"
        cp "$src/Copyright" "$prefix/Copyright"
        rm -rf "$prefix.build" "$prefix.log"
        touch "$prefix/.okun-complete"
    fi
    printf '%s\n' "$prefix"
}

# ---------------------------------------------------------------- GoogleTest
# From Debian's googletest source, which the googletest package puts in /usr/src.
build_gtest() { # prints the install prefix
    local src=/usr/src/googletest version prefix
    version="$(dpkg-query -W -f='${Version}' googletest)"
    prefix="$deps_cache/googletest-$version-$deps_arch"
    if [ ! -f "$prefix/.okun-complete" ]; then
        log "building GoogleTest $version for $deps_triple"
        rm -rf "$prefix" "$prefix.build"
        cmake_install "$src" "$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
        rm -rf "$prefix.build" "$prefix.log"
        touch "$prefix/.okun-complete"
    fi
    printf '%s\n' "$prefix"
}
