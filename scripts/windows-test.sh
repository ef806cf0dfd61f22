#!/usr/bin/env bash
# Runs the cross-built Windows test binary under Wine, with Wine's debugger off and a time
# limit on every Wine run. Build first with scripts/windows-build.sh.
# Usage: scripts/windows-test.sh [build folder] [test arguments...]   (default build-win)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(realpath -m "${1:-$ROOT/build-win}")"
shift || true
LIMIT="${TANDREL_WINE_TIMEOUT:-600}"

for p in wine64 xvfb xauth; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        SUDO=""
        [ "$(id -u)" -eq 0 ] || SUDO="sudo"
        $SUDO apt-get update
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends wine64 xvfb xauth
        break
    fi
done

# Debian's wine64 package keeps its loader out of PATH (the wine package adds the wrapper).
export PATH="$PATH:/usr/lib/wine"

# A Wine prefix of the build folder's own: the user's is never touched.
export WINEPREFIX="$BUILD/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export WINEARCH=win64
wine_run() { timeout --kill-after=10 "$1" wine64 "${@:2}"; }

if [ ! -f "$WINEPREFIX/.tandrel-ready" ]; then
    mkdir -p "$WINEPREFIX"
    wine_run 300 wineboot --init
    # A crashing program ends with its exit code instead of waiting in Wine's debugger.
    wine_run 60 reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ /d 1 /f
    wine_run 60 reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d 'false' /f
    wine_run 60 reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
    timeout 60 wineserver -w || true
    touch "$WINEPREFIX/.tandrel-ready"
fi

TESTS="$BUILD/tests/tandrel_tests.exe"
[ -f "$TESTS" ] || { echo "No $TESTS: build it with scripts/windows-build.sh" >&2; exit 1; }
set +e
xvfb-run -a timeout --kill-after=10 "$LIMIT" wine64 "$TESTS" "$@"
status=$?
set -e
timeout 60 wineserver -k || true
exit $status
