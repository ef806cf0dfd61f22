#!/usr/bin/env bash
# Starts the cross-built Tandrel.exe under Wine and a virtual X server on the simulated MIDI
# service with every sample device plugged in, on a copy of the sample data, takes a screenshot
# of the screen once the window has painted (<build folder>/tandrel-windows.png), asks the
# window to close the way a window manager does, and checks that the program stopped in order:
# exit code 0 and a log that ends with the closing line. Build first with
# scripts/windows-build.sh. There is no window manager: with one, Wine's new windows wait for
# their placement.
# Usage: scripts/windows-program.sh [build folder]   (default build-win)
set -Eeuo pipefail
# A step that fails says which, even when the command itself printed nothing.
trap 'failed_with=$?; echo "${0##*/}: line $LINENO failed: $BASH_COMMAND (exit $failed_with)" >&2' ERR
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${1:-}" = "--inside-x" ]; then BUILD="$2"; else BUILD="$(realpath -m "${1:-$ROOT/build-win}")"; fi
source "$ROOT/scripts/windows-wine.sh"
RUN="$BUILD/program-run"
SHOT="$BUILD/tandrel-windows.png"

# Wine's drive Z: is the root of this machine's file system.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

if [ "${1:-}" != "--inside-x" ]; then
    PROGRAM="$BUILD/Tandrel.exe"
    [ -f "$PROGRAM" ] || { echo "No $PROGRAM: build it with scripts/windows-build.sh" >&2; exit 1; }
    for tool in xdotool import python3; do
        command -v "$tool" > /dev/null || { echo "$tool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
    done
    wine_install
    wine_prefix "$BUILD"
    rm -rf "$RUN" "$SHOT"
    mkdir -p "$RUN/log"
    cp -r "$ROOT/data" "$RUN/data"
    printf 'Tandrel under Wine\n%s\n0\ncommon notice\n' "$(windows_path "$RUN/log/tandrel.log")" > "$RUN/log/log.conf"
    set +e
    xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --inside-x "$BUILD"
    status=$?
    set -e
    wine_stop
    exit $status
fi

# --- Under the virtual X server.
wine_prefix "$BUILD"
LOG="$RUN/log/tandrel.log"
fail() { echo "windows-program: $*" >&2; [ -f "$LOG" ] && tail -n 20 "$LOG" >&2; exit 1; }

TANDREL_DATA_DIR="$(windows_path "$RUN/data")" TANDREL_LOG_DIR="$(windows_path "$RUN/log")" TANDREL_SIMULATED_DEVICES='*' \
    timeout --kill-after=10 300 wine64 "$BUILD/Tandrel.exe" > "$RUN/output.txt" 2>&1 &
program=$!

# The main window: the visible top-level window whose name begins with the program's.
window=""
for _ in $(seq 1 240); do
    window="$(xdotool search --onlyvisible --name '^Tandrel' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    kill -0 "$program" 2> /dev/null || fail "the program ended before showing its window"
    sleep 0.5
done
[ -n "$window" ] || fail "no window after two minutes"

# Painted once the screen holds many colours: a blank window has a handful, the window before
# the first device's picture and panels are in about a thousand, the loaded device some four
# thousand.
colours=0
for _ in $(seq 1 120); do
    import -window root "$SHOT" 2> /dev/null || true
    colours="$(identify -format '%k' "$SHOT" 2> /dev/null || echo 0)"
    [ "$colours" -ge 2500 ] && break
    sleep 0.5
done
[ "$colours" -ge 2500 ] || fail "the window did not paint (screenshot with $colours colours)"
echo "Screenshot: $SHOT ($colours colours)"

python3 "$ROOT/scripts/x11-close-request.py" "$window" || fail "the close request could not be sent"
set +e
wait "$program"
status=$?
set -e
[ "$status" -eq 0 ] || fail "the program ended with $status after the close request"
# After the closing record the logger only reports its own end.
last_line="$(tr -d '\r' < "$LOG" | grep -v '^[[:space:]]*$' | tail -n 1)"
last_record="$(grep -v -e '^[[:space:]]*$' -e '^LOG FLUSH DONE' -e '^#### Log engine destruction\.' "$LOG" | tail -n 1)"
case "$last_record" in
    *"Tandrel closed."*) ;;
    *) fail "the last record of the log is not the closing line" ;;
esac
[ "$last_line" = "#### Log engine destruction." ] || fail "the logger did not end in order"
echo "The program closed in order: $last_record"
