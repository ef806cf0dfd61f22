#!/usr/bin/env bash
# Builds the program and the end-to-end sessions and runs the sessions side by side, each on an
# X server of its own (Xvfb), driven with xdotool. Screenshots of every step and one contact sheet
# per session land in <build>/e2e-shots/<session>/.
#
# Usage: scripts/e2e.sh [build folder, default build]
# Environment: TANDREL_JOBS (build jobs, default nproc), TANDREL_E2E_JOBS (sessions at once,
# default the build jobs). A session that fails is run once more and fails the stage only when it
# fails again; ctest's output is kept in <build>/ctest-e2e.log, from which scripts/test.sh lists
# the sessions that passed only on their retry.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
JOBS="${TANDREL_JOBS:-$(nproc)}"
SESSIONS="${TANDREL_E2E_JOBS:-$JOBS}"
BUILD="${1:-build}"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANDREL_E2E_TESTS=ON
cmake --build "$BUILD" -j"$JOBS" --target Tandrel tandrel_e2e_tests
rm -f "$BUILD/ctest-e2e.log"
(cd "$BUILD" && ctest --output-on-failure --repeat until-pass:2 -L e2e -j"$SESSIONS" | tee ctest-e2e.log)
