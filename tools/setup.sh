#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, if any are missing.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libsqlite3-0 libsqlite3-dev
    googletest libgtest-dev libbenchmark-dev
    fonts-liberation fonts-liberation2
    xvfb xauth imagemagick xdotool
    time
    libxlsxwriter-dev python3-openpyxl
    libxml2-dev
    clang-14 libclang-rt-14-dev
    libx11-dev x11-utils
)
# Making the Debian package and checking it.
packages+=(dpkg-dev file lintian desktop-file-utils appstream)

. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
need_packages "${packages[@]}"
