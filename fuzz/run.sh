#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs each for a bounded time on its committed seed corpus and the inputs earlier runs kept
# (<build>/fuzz-corpus/<target>/), several targets side by side (one per job), then prints a
# summary: executions and executions per second per target, and every crash, leak, undefined
# behaviour or timeout found.
# Exits non-zero on any finding (or when a target fails to build or run).
#
#   bash fuzz/run.sh [seconds per target]       (default 30)
#
# The seconds per target shrink when the targets would not all run within the wall-time budget
# with the jobs at hand (never below TANDREL_FUZZ_MIN_SECONDS), so that fewer cores do not mean a
# longer run.
# Environment: TANDREL_FUZZ_BUILD_DIR (default build-fuzz), TANDREL_FUZZ_JOBS (build jobs and
# targets run at once, default nproc), TANDREL_FUZZ_PARALLEL (targets run at once, default the
# jobs), TANDREL_FUZZ_BUDGET (wall seconds for all the runs together, default 90),
# TANDREL_FUZZ_MIN_SECONDS (default 3), TANDREL_FUZZ_TARGETS (space-separated names, default
# every fuzz_*.cpp), TANDREL_FUZZ_TMPDIR (the targets' temporary folder, default a fresh folder
# in /dev/shm when it is writable, else the usual one).
# A target may have libFuzzer flags of its own, on one line in fuzz/<target>.flags.
# A target named <kind>_mem reads the input of <kind> (its seeds are fuzz/corpus/<kind>/) and
# hands it to the model from memory instead of through files.
# The last run's findings are kept in <build>/fuzz-findings/<target>/; once mended, each becomes a
# fixture in tests/fuzz_regressions/inputs/<kind>/, which the regression test replays and which
# every run here replays first through both targets of the kind.
set -uo pipefail
cd "$(dirname "$0")/.."

REQUESTED_SECONDS="${1:-30}"
BUILD="${TANDREL_FUZZ_BUILD_DIR:-build-fuzz}"
JOBS="${TANDREL_FUZZ_JOBS:-$(nproc)}"
PARALLEL="${TANDREL_FUZZ_PARALLEL:-$JOBS}"
BUDGET="${TANDREL_FUZZ_BUDGET:-90}"
MIN_SECONDS="${TANDREL_FUZZ_MIN_SECONDS:-3}"
# Executions per second below which the summary names a target as slow.
SLOW_RATE=2000
if [ -n "${TANDREL_FUZZ_TARGETS:-}" ]; then
    read -r -a TARGETS <<< "$TANDREL_FUZZ_TARGETS"
else
    TARGETS=()
    for source in fuzz/fuzz_*.cpp; do
        TARGETS+=("$(basename "$source" .cpp)")
    done
fi

# The runs go in rounds of PARALLEL targets; each round gets an equal share of the budget.
[ "$PARALLEL" -ge 1 ] || PARALLEL=1
rounds=$(( (${#TARGETS[@]} + PARALLEL - 1) / PARALLEL ))
SECONDS_PER_TARGET="$REQUESTED_SECONDS"
if [ "$rounds" -gt 0 ] && [ $((SECONDS_PER_TARGET * rounds)) -gt "$BUDGET" ]; then
    SECONDS_PER_TARGET=$((BUDGET / rounds))
    [ "$SECONDS_PER_TARGET" -ge "$MIN_SECONDS" ] || SECONDS_PER_TARGET="$MIN_SECONDS"
fi

mkdir -p "$BUILD"
# Line tables are all the sanitizers' reports need; full debug information would take a good
# share of the compile time.
# Ninja for a new build folder (an existing one keeps its generator), the layers in unity batches.
GENERATOR=()
[ -f "$BUILD/CMakeCache.txt" ] || GENERATOR=(-G Ninja)
CC=clang CXX=clang++ cmake -S . -B "$BUILD" "${GENERATOR[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANDREL_UNITY_BUILD=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DTANDREL_FUZZ=ON -DTANDREL_BUILD_TESTS=OFF > "$BUILD/configure.log" 2>&1 \
    || { cat "$BUILD/configure.log"; echo "fuzz: configure failed"; exit 2; }
if [ -n "${TANDREL_FUZZ_TARGETS:-}" ]; then BUILD_TARGETS=("${TARGETS[@]}"); else BUILD_TARGETS=(fuzz_all); fi
cmake --build "$BUILD" -j"$JOBS" --target "${BUILD_TARGETS[@]}" > "$BUILD/build.log" 2>&1 \
    || { tail -50 "$BUILD/build.log"; echo "fuzz: build failed"; exit 2; }

# No log configuration in the logger folder: the targets log nothing.
LOGDIR="$(mktemp -d)"
# The targets that go through files write them into their temporary folder. The framework flushes
# every file it writes to the disk (fsync), which made those targets wait for the disk most of
# the time: on a RAM file system, when there is one, the flush costs nothing.
SCRATCH=""
if [ -z "${TANDREL_FUZZ_TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    SCRATCH="$(mktemp -d -p /dev/shm tandrel-fuzz.XXXXXX)"
    export TMPDIR="$SCRATCH"
elif [ -n "${TANDREL_FUZZ_TMPDIR:-}" ]; then
    export TMPDIR="$TANDREL_FUZZ_TMPDIR"
fi
trap 'rm -rf "$LOGDIR" ${SCRATCH:+"$SCRATCH"}' EXIT
export TANDREL_LOG_DIR="$LOGDIR"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# One target: runs it, writes its summary line to <log>.summary and its verdict to <log>.status.
run_target() {
    local target="$1"
    local program="$BUILD/fuzz/$target"
    local kind="${target%_mem}"
    local seeds="fuzz/corpus/$kind"
    local work="$BUILD/fuzz-corpus/$target"
    local sibling="$BUILD/fuzz-corpus/$kind"
    [ "$kind" = "$target" ] && sibling="$BUILD/fuzz-corpus/${target}_mem"
    local findings="$BUILD/fuzz-findings/$target"
    local log="$BUILD/fuzz-logs/$target.log"
    rm -rf "$findings"
    mkdir -p "$work" "$findings" "$(dirname "$log")"
    # New inputs go to the first folder; the other kind of the same input and the seeds are read.
    local corpora=("$work")
    [ -d "$sibling" ] && corpora+=("$sibling")
    [ -d "$seeds" ] && corpora+=("$seeds")

    # The inputs kept from earlier findings of this kind run first, each once, through this
    # target and its sanitizers: the file and the memory target of a kind both replay them.
    local kept="tests/fuzz_regressions/inputs/$kind" replayed=0 replay_rc=0
    if compgen -G "$kept/*" > /dev/null; then
        replayed="$(find "$kept" -maxdepth 1 -type f | wc -l)"
        "$program" -timeout=25 -rss_limit_mb=4096 "$kept"/* > "$log.replay" 2>&1 || replay_rc=$?
    else
        : > "$log.replay"
    fi
    local replay_ub
    replay_ub="$(grep -c 'runtime error:' "$log.replay")"

    # A target's own libFuzzer flags (one line), when it has any: fuzz/<target>.flags.
    local flags=()
    [ -f "fuzz/$target.flags" ] && read -r -a flags < "fuzz/$target.flags"

    # -timeout: one input running this long is a hang (the replies never wait out a timeout).
    "$program" -max_total_time="$SECONDS_PER_TARGET" -timeout=25 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$findings/" "${flags[@]}" "${corpora[@]}" > "$log" 2>&1
    local rc=$?

    local execs rate crashes leaks others ub
    execs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')"
    rate="$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')"
    crashes="$(find "$findings" -maxdepth 1 -type f -name 'crash-*' | wc -l)"
    leaks="$(find "$findings" -maxdepth 1 -type f -name 'leak-*' | wc -l)"
    others="$(find "$findings" -maxdepth 1 -type f \( -name 'timeout-*' -o -name 'oom-*' \) | wc -l)"
    ub="$(grep -c 'runtime error:' "$log")"
    local slow=""
    [ -n "$rate" ] && [ "$rate" -lt "$SLOW_RATE" ] && slow="  (slow)"
    printf '%-24s %9s execs %7s execs/s  crashes %s  leaks %s  undefined behaviour %s  timeouts/oom %s  (exit %s)  kept inputs %s%s%s\n' \
        "$target" "${execs:-?}" "${rate:-?}" "$crashes" "$leaks" "$ub" "$others" "$rc" "$replayed" \
        "$([ "$replay_rc" -ne 0 ] || [ "$replay_ub" -ne 0 ] && echo " FAILED")" "$slow" > "$log.summary"
    if [ "$replay_rc" -ne 0 ] || [ "$replay_ub" -ne 0 ]; then
        {
            echo "fuzz: $target fails on a kept input of $kept; log $log.replay"
            grep -m 20 -E 'ERROR: |runtime error:|SUMMARY:|invariant broken|Running: |#[0-9]+ 0x' "$log.replay" | head -40
        } > "$log.status"
    elif [ "$rc" -ne 0 ] || [ "$crashes" -ne 0 ] || [ "$leaks" -ne 0 ] || [ "$ub" -ne 0 ] || [ -z "$execs" ]; then
        {
            echo "fuzz: $target found something; log $log, inputs in $findings"
            grep -m 20 -E 'ERROR: |runtime error:|SUMMARY:|invariant broken|#[0-9]+ 0x' "$log" | head -40
        } > "$log.status"
    else
        : > "$log.status"
    fi
}

mkdir -p "$BUILD/fuzz-logs"
running=0
for target in "${TARGETS[@]}"; do
    rm -f "$BUILD/fuzz-logs/$target.log.summary" "$BUILD/fuzz-logs/$target.log.status"
    run_target "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$PARALLEL" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait

status=0
summary=()
for target in "${TARGETS[@]}"; do
    log="$BUILD/fuzz-logs/$target.log"
    if [ -f "$log.summary" ]; then
        summary+=("$(cat "$log.summary")")
    else
        summary+=("$target: did not run")
        status=1
    fi
    if [ ! -f "$log.status" ] || [ -s "$log.status" ]; then
        status=1
        [ -f "$log.status" ] && cat "$log.status"
    fi
done

echo
scaled=""
[ "$SECONDS_PER_TARGET" != "$REQUESTED_SECONDS" ] && scaled=" (asked ${REQUESTED_SECONDS}s; ${BUDGET}s budget in $rounds rounds)"
echo "Fuzzing summary (${SECONDS_PER_TARGET}s per target$scaled, $PARALLEL at once; slow: under $SLOW_RATE execs/s):"
printf '  %s\n' "${summary[@]}"
if [ "$status" -eq 0 ]; then
    echo "No crashes, leaks or undefined behaviour."
else
    echo "FINDINGS: see the logs above."
fi
exit "$status"
