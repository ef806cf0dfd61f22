#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs each for a bounded time on its committed seed corpus and the inputs earlier runs kept
# (<build>/fuzz-corpus/<target>/), then prints a
# summary: executions per target and every crash, leak, undefined behaviour or timeout found.
# Exits non-zero on any finding (or when a target fails to build or run).
#
#   bash fuzz/run.sh [seconds per target]       (default 30: about four minutes for all targets)
#
# Environment: TANDREL_FUZZ_BUILD_DIR (default build-fuzz), TANDREL_FUZZ_JOBS (build jobs,
# default nproc), TANDREL_FUZZ_TARGETS (space-separated names, default every fuzz_*.cpp).
# The last run's findings are kept in <build>/fuzz-findings/<target>/; each becomes a fixture in
# tests/fuzz_regressions/inputs/<target>/ (listed in the test's AwaitingMend table until mended).
set -uo pipefail
cd "$(dirname "$0")/.."

SECONDS_PER_TARGET="${1:-30}"
BUILD="${TANDREL_FUZZ_BUILD_DIR:-build-fuzz}"
JOBS="${TANDREL_FUZZ_JOBS:-$(nproc)}"
if [ -n "${TANDREL_FUZZ_TARGETS:-}" ]; then
    read -r -a TARGETS <<< "$TANDREL_FUZZ_TARGETS"
else
    TARGETS=()
    for source in fuzz/fuzz_*.cpp; do
        TARGETS+=("$(basename "$source" .cpp)")
    done
fi

mkdir -p "$BUILD"
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTANDREL_FUZZ=ON -DTANDREL_BUILD_TESTS=OFF > "$BUILD/configure.log" 2>&1 \
    || { cat "$BUILD/configure.log"; echo "fuzz: configure failed"; exit 2; }
if [ -n "${TANDREL_FUZZ_TARGETS:-}" ]; then BUILD_TARGETS=("${TARGETS[@]}"); else BUILD_TARGETS=(fuzz_all); fi
cmake --build "$BUILD" -j"$JOBS" --target "${BUILD_TARGETS[@]}" > "$BUILD/build.log" 2>&1 \
    || { tail -50 "$BUILD/build.log"; echo "fuzz: build failed"; exit 2; }

# No log configuration in the logger folder: the targets log nothing.
LOGDIR="$(mktemp -d)"
trap 'rm -rf "$LOGDIR"' EXIT
export TANDREL_LOG_DIR="$LOGDIR"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

status=0
summary=()
for target in "${TARGETS[@]}"; do
    program="$BUILD/fuzz/$target"
    seeds="fuzz/corpus/$target"
    work="$BUILD/fuzz-corpus/$target"
    findings="$BUILD/fuzz-findings/$target"
    log="$BUILD/fuzz-logs/$target.log"
    rm -rf "$findings"
    mkdir -p "$work" "$findings" "$(dirname "$log")"
    corpora=("$work")
    [ -d "$seeds" ] && corpora+=("$seeds")

    # -timeout: one input running this long is a hang (the replies never wait out a timeout).
    "$program" -max_total_time="$SECONDS_PER_TARGET" -timeout=25 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$findings/" "${corpora[@]}" > "$log" 2>&1
    rc=$?

    execs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')"
    crashes="$(find "$findings" -maxdepth 1 -type f -name 'crash-*' | wc -l)"
    leaks="$(find "$findings" -maxdepth 1 -type f -name 'leak-*' | wc -l)"
    others="$(find "$findings" -maxdepth 1 -type f \( -name 'timeout-*' -o -name 'oom-*' \) | wc -l)"
    ub="$(grep -c 'runtime error:' "$log")"
    line="$(printf '%-22s executions %-9s crashes %s  leaks %s  undefined behaviour %s  timeouts/oom %s  (exit %s)' \
        "$target" "${execs:-?}" "$crashes" "$leaks" "$ub" "$others" "$rc")"
    summary+=("$line")
    if [ "$rc" -ne 0 ] || [ "$crashes" -ne 0 ] || [ "$leaks" -ne 0 ] || [ "$ub" -ne 0 ] || [ -z "$execs" ]; then
        status=1
        echo "fuzz: $target found something; log $log, inputs in $findings"
        grep -m 20 -E 'ERROR: |runtime error:|SUMMARY:|invariant broken|#[0-9]+ 0x' "$log" | head -40
    fi
done

echo
echo "Fuzzing summary (${SECONDS_PER_TARGET}s per target):"
printf '  %s\n' "${summary[@]}"
if [ "$status" -eq 0 ]; then
    echo "No crashes, leaks or undefined behaviour."
else
    echo "FINDINGS: see the logs above."
fi
exit "$status"
