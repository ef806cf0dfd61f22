#!/usr/bin/env bash
# Installs what is missing, builds what each stage needs and runs every test (under a virtual X
# server): the check that each of our files compiles on its own, the normal suite, the whole
# suite under AddressSanitizer + UndefinedBehaviorSanitizer, the threaded tests under
# ThreadSanitizer, every fuzz target briefly, the end-to-end sessions under Xvfb, and the Windows
# cross-build with its tests and the program under Wine. Prints each stage's time at the end (also
# when a stage fails).
#
# Environment: TANDREL_JOBS (build and test jobs, default nproc: the processors this process may
# run on, so `taskset -c 0,1` gives 2), TANDREL_FUZZ_SECONDS (seconds
# per fuzz target, default 10; the targets run side by side, one per core), TANDREL_WINDOWS_STAGE
# (0 leaves the Windows stage out, for a quicker run while working on the Linux side).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
JOBS="${TANDREL_JOBS:-$(nproc)}"
XVFB=(xvfb-run -a -s "-screen 0 1280x1024x24")

# Every build: Ninja, the program's sources in unity batches (the framework's headers parsed
# once per batch, not once per file) and line tables only, which the reports and backtraces
# need; full debug information takes a good share of the compile time.
BUILD_FLAGS=(-DTANDREL_UNITY_BUILD=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
             -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")

# Configures a build folder; a new one uses Ninja (an existing one keeps its generator).
configure() {
    local dir="$1"; shift
    local generator=()
    [ -f "$dir/CMakeCache.txt" ] || generator=(-G Ninja)
    cmake -S . -B "$dir" "${generator[@]}" "${BUILD_FLAGS[@]}" "$@"
}

STAGES=()
stage_start=0
stage_cpu=0
stage_open=0
# Sets CPU to the processor seconds (user + system) of every finished child process so far. It
# must run in this shell, not in a subshell: a subshell's children are not this shell's.
TIMES_FILE="$(mktemp)"
cpu_seconds() {
    times > "$TIMES_FILE"
    CPU="$(tail -1 "$TIMES_FILE" | awk '{ t = 0; for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] } printf "%d", t }')"
}
stage_line() {
    cpu_seconds
    printf -v LINE '%-24s %3dm%02ds  %6d cpu-s%s' "$stage_name" $(((SECONDS - stage_start) / 60)) \
        $(((SECONDS - stage_start) % 60)) $((CPU - stage_cpu)) "$1"
}
begin_stage() { stage_name="$1"; stage_start=$SECONDS; cpu_seconds; stage_cpu=$CPU; stage_open=1; echo "=== $stage_name"; }
end_stage() { stage_line ""; STAGES+=("$LINE"); stage_open=0; }
report() {
    local rc=$?
    if [ "$stage_open" -eq 1 ]; then
        stage_line "  (failed)"
        STAGES+=("$LINE")
    fi
    cpu_seconds
    echo
    echo "Stage times ($JOBS jobs):"
    printf '  %s\n' "${STAGES[@]}"
    printf '  %-24s %3dm%02ds  %6d cpu-s\n' "total" $((SECONDS / 60)) $((SECONDS % 60)) "$CPU"
    local retried
    retried="$(passed_on_retry "${RETRY_LOGS[@]}")"
    echo
    if [ -n "$retried" ]; then
        echo "Passed only on their retry:"
        printf '  %s\n' "$retried"
    else
        echo "Passed only on their retry: none"
    fi
    rm -f "$TIMES_FILE"
    exit $rc
}
trap report EXIT

# Only the tests that drive a real window (labelled "program": the program started as a child
# process and driven through the X server; "e2e": the end-to-end sessions) are run a second time
# when they fail, and fail the stage only when they fail again. Every other test runs once: a
# test that fails only sometimes fails the stage. The output of the runs with a retry is kept,
# and the report at the end lists every test that passed only on its retry.
WINDOW_LABELS="program|e2e"
RETRY_LOGS=()
# Prints, one a line, the tests that failed and then passed in these ctest outputs.
passed_on_retry() {
    local logs=()
    for log in "$@"; do [ -f "$log" ] && logs+=("$log"); done
    [ ${#logs[@]} -gt 0 ] || return 0
    awk 'match($0, /Test +#[0-9]+: /) {
             number = substr($0, RSTART, RLENGTH); gsub(/[^0-9]/, "", number)
             rest = substr($0, RSTART + RLENGTH); name = rest
             sub(/ *\.* *(\*\*\*|Passed).*$/, "", name)
             key = FILENAME SUBSEP number
             if (rest ~ /\*\*\*(Failed|Exception|Timeout)/) failed[key] = 1
             else if (rest ~ /Passed/ && key in failed) print name
         }' "${logs[@]}"
}
# Runs the tests of a build folder: the window tests with a retry (output kept in
# <folder>/ctest-program.log), the others once.
run_tests() {
    local dir="$1"; shift
    RETRY_LOGS+=("$dir/ctest-program.log")
    rm -f "$dir/ctest-program.log"
    (cd "$dir" && "$@" ctest --output-on-failure -LE "$WINDOW_LABELS" -j"$JOBS")
    (cd "$dir" && "$@" ctest --output-on-failure --repeat until-pass:2 -L program -j"$JOBS" | tee ctest-program.log)
}

# --- Each source file and header of ours compiles on its own, as in a build without batches:
# the builds here compile in batches, where a file may lean on what an earlier file of its batch
# included. Syntax only, with the compile commands of a folder configured without batches.
begin_stage "compile alone"
TANDREL_JOBS="$JOBS" bash scripts/compile-alone.sh build-alone
end_stage

# --- Normal build: the test program (and the program it starts); the whole suite.
begin_stage "normal build"
configure build
cmake --build build -j"$JOBS" --target tandrel_tests
end_stage
begin_stage "normal tests"
run_tests build "${XVFB[@]}"
end_stage

# --- End-to-end sessions: the real program (normal build) driven with the mouse and keyboard
# against simulated devices, each session on an X server of its own; screenshots and contact
# sheets in build/e2e-shots.
begin_stage "e2e sessions"
RETRY_LOGS+=(build/ctest-e2e.log)
TANDREL_JOBS="$JOBS" bash scripts/e2e.sh build
end_stage

# --- AddressSanitizer + UndefinedBehaviorSanitizer: the whole suite again, every finding fatal.
# The framework's library is the normal build's (same flags), not compiled again: AddressSanitizer
# checks our code and runs beside uninstrumented code.
begin_stage "asan+ubsan build"
configure build-asan -DTANDREL_SANITIZE=address -DTANDREL_JUCE_PREBUILT="$PWD/build/libtandrel_juce.a"
cmake --build build-asan -j"$JOBS" --target tandrel_tests
end_stage
begin_stage "asan+ubsan tests"
run_tests build-asan env ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "${XVFB[@]}"
end_stage

# --- ThreadSanitizer: the suites that start real threads, every report fatal. A test file marks
# each such suite with TANDREL_THREADED_SUITE (tests/support/ThreadedSuites.h): the build takes
# the files with the mark (TANDREL_THREADED_TESTS_ONLY) and --threaded-only runs the marked
# suites. The normal run fails a test that starts threads in an unmarked suite, so none is left out.
begin_stage "tsan build"
configure build-tsan -DTANDREL_SANITIZE=thread -DTANDREL_THREADED_TESTS_ONLY=ON -DTANDREL_TEST_SUITES=
cmake --build build-tsan -j"$JOBS" --target tandrel_tests
end_stage
# The tests run in one shard per job, side by side.
begin_stage "tsan tests"
rm -f build-tsan/shard-*.log
pids=()
for ((shard = 0; shard < JOBS; shard++)); do
    TSAN_OPTIONS=halt_on_error=1 GTEST_TOTAL_SHARDS="$JOBS" GTEST_SHARD_INDEX="$shard" \
        "${XVFB[@]}" build-tsan/tests/tandrel_tests --threaded-only > "build-tsan/shard-$shard.log" 2>&1 &
    pids+=($!)
done
tsan_failed=0
for ((shard = 0; shard < JOBS; shard++)); do
    if ! wait "${pids[$shard]}"; then
        tsan_failed=1
        cat "build-tsan/shard-$shard.log"
    fi
done
grep -h '^\[  PASSED  \]' build-tsan/shard-*.log
[ "$tsan_failed" -eq 0 ]
end_stage

# --- Fuzzing: every target briefly, side by side (fuzz/run.sh alone runs them longer).
begin_stage "fuzz build and runs"
TANDREL_FUZZ_JOBS="$JOBS" bash fuzz/run.sh "${TANDREL_FUZZ_SECONDS:-10}"
end_stage

# --- Windows: the same sources cross-built with MinGW-w64, the test binary run under Wine, and
# the program started under Wine on the simulated devices (screenshot in build-win).
if [ "${TANDREL_WINDOWS_STAGE:-1}" != 0 ]; then
    begin_stage "windows"
    TANDREL_JOBS="$JOBS" bash scripts/windows-stage.sh build-win
    end_stage
fi
