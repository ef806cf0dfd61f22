#!/usr/bin/env bash
# Runs the cross-built Windows test binary under Wine (scripts/windows-wine.sh: a prefix in the
# build folder, Wine's debugger off, a time limit of TANDREL_WINE_TIMEOUT seconds, 600 by
# default), under a virtual X server, since Wine delivers window messages only with a display.
# Build first with scripts/windows-build.sh.
# Usage: scripts/windows-test.sh [build folder] [test arguments...]   (default build-win)
set -Eeuo pipefail
# A step that fails says which, even when the command itself printed nothing.
trap 'failed_with=$?; echo "${0##*/}: line $LINENO failed: $BASH_COMMAND (exit $failed_with)" >&2' ERR
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(realpath -m "${1:-$ROOT/build-win}")"
shift || true
LIMIT="${TANDREL_WINE_TIMEOUT:-600}"
source "$ROOT/scripts/windows-wine.sh"

# Without test arguments every test runs but the longest firmware burn: its 130,560 messages
# between real threads take minutes under Wine, whose thread wake-ups go through its server; the
# shorter burns of the same boot loader run the same code.
[ $# -gt 0 ] || set -- --gtest_filter='-WorldeLongBurn.*'

TESTS="$BUILD/tests/tandrel_tests.exe"
[ -f "$TESTS" ] || { echo "No $TESTS: build it with scripts/windows-build.sh" >&2; exit 1; }
wine_install
wine_prefix "$BUILD"
set +e
xvfb-run -a -s "-screen 0 1280x1024x24" timeout --kill-after=10 "$LIMIT" wine64 "$TESTS" "$@"
status=$?
set -e
wine_stop
exit $status
