#!/usr/bin/env bash
# Installs what is missing, builds what each stage needs and runs every test (under a virtual X
# server): the normal suite, the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer,
# the threaded tests under ThreadSanitizer, and every fuzz target briefly. Prints each stage's
# time at the end (also when a stage fails).
#
# Environment: TANDREL_JOBS (build and test jobs, default nproc), TANDREL_FUZZ_SECONDS (seconds
# per fuzz target, default 10; the targets run side by side, one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
JOBS="${TANDREL_JOBS:-$(nproc)}"
XVFB=(xvfb-run -a -s "-screen 0 1280x1024x24")

# The sanitizer builds need line tables for their reports, not full debug information, which
# takes a good share of their compile time.
SANITIZER_FLAGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
                 -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")

STAGES=()
stage_start=0
stage_open=0
stage_line() { printf '%-24s %3dm%02ds%s' "$stage_name" $(((SECONDS - stage_start) / 60)) $(((SECONDS - stage_start) % 60)) "$1"; }
begin_stage() { stage_name="$1"; stage_start=$SECONDS; stage_open=1; echo "=== $stage_name"; }
end_stage() { STAGES+=("$(stage_line "")"); stage_open=0; }
report() {
    local rc=$?
    [ "$stage_open" -eq 1 ] && STAGES+=("$(stage_line "  (failed)")")
    echo
    echo "Stage times ($JOBS jobs):"
    printf '  %s\n' "${STAGES[@]}"
    printf '  %-24s %3dm%02ds\n' "total" $((SECONDS / 60)) $((SECONDS % 60))
    exit $rc
}
trap report EXIT

# --- Normal build: the test program (and the program it starts); the whole suite.
begin_stage "normal build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$JOBS" --target tandrel_tests
end_stage
begin_stage "normal tests"
(cd build && "${XVFB[@]}" ctest --output-on-failure -j"$JOBS")
end_stage

# --- AddressSanitizer + UndefinedBehaviorSanitizer: the whole suite again, every finding fatal.
begin_stage "asan+ubsan build"
cmake -S . -B build-asan "${SANITIZER_FLAGS[@]}" -DTANDREL_SANITIZE=address
cmake --build build-asan -j"$JOBS" --target tandrel_tests
end_stage
begin_stage "asan+ubsan tests"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "${XVFB[@]}" ctest --output-on-failure -j"$JOBS")
end_stage

# --- ThreadSanitizer: the threaded tests (logger, catalogue, USB watcher, MIDI communication,
# simulated devices and protocol transfers), every report fatal.
begin_stage "tsan build"
cmake -S . -B build-tsan "${SANITIZER_FLAGS[@]}" -DTANDREL_SANITIZE=thread
cmake --build build-tsan -j"$JOBS" --target tandrel_tests
end_stage
# The tests run in one shard per job, side by side.
begin_stage "tsan tests"
TSAN_FILTER='CLog*:CSeam*:LinuxDeviceManager*:UsbMidiDeviceManager*:AlsaMidiPortDirectory*:DevicesInfo*:MidiCommunication*:IProtocolIdentity*:Sim*:*/Sim*:VexorProtocol*:DialogsSeam*:CommunicationController*:MacDeviceManager*:WinDeviceManager*:MainController*:*/MainController*'
rm -f build-tsan/shard-*.log
pids=()
for ((shard = 0; shard < JOBS; shard++)); do
    TSAN_OPTIONS=halt_on_error=1 GTEST_TOTAL_SHARDS="$JOBS" GTEST_SHARD_INDEX="$shard" \
        "${XVFB[@]}" build-tsan/tests/tandrel_tests --gtest_filter="$TSAN_FILTER" > "build-tsan/shard-$shard.log" 2>&1 &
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
