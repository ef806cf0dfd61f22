#!/usr/bin/env bash
# Checks that every source file of ours (the program's layers, the tests, the end-to-end sessions,
# the benchmarks and the generators) compiles on its own, as in a build without unity batches,
# and every header of ours too: configures a build folder without batches and compiles each file
# alone, syntax only, with that folder's own compile commands (scripts/compile_alone.py). Nothing
# is built but the generated headers. Lists the files that do not compile alone and fails then.
#
# Usage: scripts/compile-alone.sh [build folder, default build-alone]
# Environment: TANDREL_JOBS (compile jobs, default nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
TANDREL_EXTRA_PACKAGES="python3 ${TANDREL_EXTRA_PACKAGES:-}" bash scripts/deps.sh
JOBS="${TANDREL_JOBS:-$(nproc)}"
BUILD="${1:-build-alone}"

GENERATOR=()
[ -f "$BUILD/CMakeCache.txt" ] || GENERATOR=(-G Ninja)
cmake -S . -B "$BUILD" "${GENERATOR[@]}" -DTANDREL_UNITY_BUILD=OFF -DTANDREL_E2E_TESTS=ON \
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
python3 scripts/compile_alone.py "$BUILD" "$JOBS"
