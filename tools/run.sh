#!/usr/bin/env bash
# Sets up, builds in Release the viewer, the import window and okunmkdb, and starts the viewer
# on the demo classifier.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/tools/releasebuild.sh"
release_build okun okunimport okunmkdb okun_engine okun_demo_db

cd "$build/run"
exec ./okun "$@"
