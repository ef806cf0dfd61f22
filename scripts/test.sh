#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (under a virtual X server).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
JOBS="$(nproc)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$JOBS"
(cd build && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$JOBS")

# --- AddressSanitizer + UndefinedBehaviorSanitizer: the whole suite again, every finding fatal.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANDREL_SANITIZE=address
cmake --build build-asan -j"$JOBS" --target tandrel_tests
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$JOBS")

# --- ThreadSanitizer: the threaded tests (logger, catalogue, USB watcher, MIDI communication,
# simulated devices and protocol transfers), every report fatal.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANDREL_SANITIZE=thread
cmake --build build-tsan -j"$JOBS" --target tandrel_tests
TSAN_OPTIONS=halt_on_error=1 xvfb-run -a -s "-screen 0 1280x1024x24" build-tsan/tests/tandrel_tests \
    --gtest_filter='CLog*:LinuxDeviceManager*:UsbMidiDeviceManager*:AlsaMidiPortDirectory*:DevicesInfo*:MidiCommunication*:IProtocolIdentity*:Sim*:*/Sim*:VexorProtocol*:DialogsSeam*'

# --- Fuzzing: every target briefly (fuzz/run.sh alone runs them longer).
bash fuzz/run.sh 10
