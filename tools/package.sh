#!/usr/bin/env bash
# Sets up, builds in Release and makes the Debian package build/release/package/okun_*.deb.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/tools/releasebuild.sh"
release_build okun okunimport okunmkdb okun_demo_db okun_package_files
cd "$build"
cpack -G DEB
ls "$build"/package/okun_*.deb
