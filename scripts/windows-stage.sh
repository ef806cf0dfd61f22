#!/usr/bin/env bash
# The Windows stage of CI: installs what it needs (MinGW-w64, Wine, only what is missing),
# builds the static MinGW libraries (kept in the build folder), cross-builds Tandrel.exe and
# tandrel_tests.exe, runs the test binary under Wine, then starts the program under Wine on the
# simulated MIDI service, takes a screenshot (<build folder>/tandrel-windows.png) and closes it.
# Usage: scripts/windows-stage.sh [build folder]   (default build-win; jobs: TANDREL_JOBS, nproc)
set -Eeuo pipefail
# A step that fails says which, even when the command itself printed nothing.
trap 'failed_with=$?; echo "${0##*/}: line $LINENO failed: $BASH_COMMAND (exit $failed_with)" >&2' ERR
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(realpath -m "${1:-$ROOT/build-win}")"
export TANDREL_JOBS="${TANDREL_JOBS:-$(nproc)}"

step() { echo "=== windows: $1 ($((SECONDS / 60))m$((SECONDS % 60))s)"; }
step "build"
TANDREL_EXTRA_PACKAGES="wine64 python3" bash "$ROOT/scripts/windows-build.sh" "$BUILD"
step "tests under Wine"
bash "$ROOT/scripts/windows-test.sh" "$BUILD"
step "program under Wine"
bash "$ROOT/scripts/windows-program.sh" "$BUILD"
step "done"
