#!/usr/bin/env bash
# Runs a Windows test program under Wine for CTest (its cross-compiling emulator):
#   tools/winetest.sh WINE PROGRAM.exe [ARGUMENTS...]
# Now and then (about once in a few thousand starts, on a busy machine) Wine ends a program
# before its first line, with a failing exit code and not a word on either stream. A test program
# always writes a line first, so such an end is Wine's, not the test's: the program is started
# once more, with Wine's errors shown, and the output says so. A program that wrote anything
# ends as it ended; a test that ran and failed is never run again.
set -uo pipefail
wine="$1"
shift
out="$(mktemp)"
err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
status=0
"$wine" "$@" >"$out" 2>"$err" || status=$?
if ((status != 0)) && [ ! -s "$out" ] && [ ! -s "$err" ]; then
    echo "winetest.sh: Wine ended $(basename "$1") with exit code $status before it wrote a line; started once more" >&2
    status=0
    WINEDEBUG=err+all "$wine" "$@" >"$out" 2>"$err" || status=$?
fi
cat "$out"
cat "$err" >&2
exit "$status"
