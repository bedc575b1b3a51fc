#!/usr/bin/env bash
# Builds the Windows setup program from the folder that tools/windows.sh packs into the zip:
#   tools/installer.sh build/windows-x86_64/okun-<version>-windows-x86_64 [okunlayout.nsh]
# writes build/windows-x86_64/okun-<version>-setup-x86_64.exe beside the zip, with Debian's
# makensis and packaging/windows/okun.nsi (what the setup program does is said there). The
# version is the project's, the architecture the folder's; for i686 the setup program is 32-bit
# too. okunlayout.nsh, the layout the Windows build configured, is by default the one of the
# build beside the folder (program/layout/okunlayout.nsh).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/tools/common.sh"
stage="$(realpath "$1")"
layout="$(realpath -m "${2:-$(dirname "$stage")/program/layout/okunlayout.nsh}")"
name="$(basename "$stage")" # okun-<version>-windows-<arch>
arch="${name##*-}"
version="$(project_version)"
case "$name" in
    "okun-$version-windows-x86_64" | "okun-$version-windows-i686") ;;
    *) echo "installer.sh: $stage is no folder of the Windows zip (okun-$version-windows-<arch>)" >&2; exit 2 ;;
esac
[ -f "$layout" ] || { echo "installer.sh: no layout $layout (the Windows build configures it)" >&2; exit 1; }
for file in okun.exe okunimport.exe okunmkdb.exe BASE/okun.db BASE/sqlite3.dll; do
    [ -f "$stage/$file" ] || { echo "installer.sh: $stage has no $file" >&2; exit 1; }
done
out="$(dirname "$stage")/okun-$version-setup-$arch.exe"

need_packages nsis imagemagick

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Every file of the program but BASE\, which goes to the data folder: the lines that put them
# in and take them away again, so that the uninstaller removes only what was installed.
nsis_path() { printf '%s' "${1//\//\\}"; }
{
    while IFS= read -r dir; do
        printf 'SetOutPath "$INSTDIR%s"\n' "$(nsis_path "${dir#.}")"
        find "$stage/$dir" -mindepth 1 -maxdepth 1 -type f | LC_ALL=C sort | while IFS= read -r file; do
            printf 'File "%s"\n' "$file"
        done
    done < <(cd "$stage" && find . -type d ! -path ./BASE ! -path './BASE/*' | LC_ALL=C sort)
    printf 'SetOutPath "$INSTDIR"\n'
} >"$work/files.nsh"
{
    (cd "$stage" && find . -type f ! -path './BASE/*' | LC_ALL=C sort) | while IFS= read -r file; do
        printf 'Delete "$INSTDIR%s"\n' "$(nsis_path "${file#.}")"
    done
    (cd "$stage" && find . -mindepth 1 -type d ! -path ./BASE ! -path './BASE/*' | LC_ALL=C sort -r) | while IFS= read -r dir; do
        printf 'RMDir "$INSTDIR%s"\n' "$(nsis_path "${dir#.}")"
    done
} >"$work/unfiles.nsh"

# The welcome and finish pages' picture: the About window's logo on its own light background.
convert -size 164x314 'xc:#eef2f8' \( "$root/resources/logo.bmp" -resize 140x140 \) -gravity north \
    -geometry +0+40 -composite -type TrueColor BMP3:"$work/welcome.bmp"

size_kb="$(du -sk --exclude=BASE "$stage" | cut -f1)"
digest="$(sha256sum "$stage/BASE/okun.db" | cut -d' ' -f1)"
version4="$(cut -d. -f1-4 <<<"$version.0.0.0")" # Windows' version has four numbers
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DVERSION4="$version4" -DARCH="$arch" -DSTAGE="$stage" \
    -DFILES="$work/files.nsh" -DUNFILES="$work/unfiles.nsh" -DDEMO_DIGEST="$digest" -DSIZE_KB="$size_kb" \
    -DICON="$root/resources/mainicon.ico" -DWELCOME="$work/welcome.bmp" -DOUTFILE="$out" -DLAYOUT="$layout" \
    "$root/packaging/windows/okun.nsi" >&2
echo "installer.sh: wrote $out" >&2
