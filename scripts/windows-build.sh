#!/usr/bin/env bash
# Cross-builds the Windows program (Tandrel.exe) and its test binary on Debian with MinGW-w64.
# Usage: scripts/windows-build.sh [build folder]   (default: build-win; jobs: TANDREL_JOBS, 2)
# Installs the Debian packages it needs (only what is missing), builds the static libraries
# Debian lacks for MinGW (scripts/build-mingw-deps.sh, cached in the build folder), then
# configures and builds the two programs. The build is made to run under Wine in CI: light
# optimisation and no debug information keep it short.
# TANDREL_WINDOWS_PROGRAM_ONLY=1 builds the program alone.
set -Eeuo pipefail
# A step that fails says which, even when the command itself printed nothing.
trap 'failed_with=$?; echo "${0##*/}: line $LINENO failed: $BASH_COMMAND (exit $failed_with)" >&2' ERR
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(realpath -m "${1:-$ROOT/build-win}")"
JOBS="${TANDREL_JOBS:-2}"

TANDREL_EXTRA_PACKAGES="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    libz-mingw-w64-dev googletest dpkg-dev autoconf automake libtool ${TANDREL_EXTRA_PACKAGES:-}" bash "$ROOT/scripts/deps.sh"

TANDREL_JOBS="$JOBS" bash "$ROOT/scripts/build-mingw-deps.sh" "$BUILD"

FLAGS="-O1 -g0 -DNDEBUG"
# Ninja for a new build folder (an existing one keeps its generator); the program's sources and
# the tests in unity batches, as in the Linux builds.
GENERATOR=()
[ -f "$BUILD/CMakeCache.txt" ] || GENERATOR=(-G Ninja)
cmake -S "$ROOT" -B "$BUILD" "${GENERATOR[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANDREL_UNITY_BUILD=ON \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$FLAGS" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$FLAGS" \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
      -DTANDREL_MINGW_DEPS="$BUILD/mingw-deps/prefix"
if [ "${TANDREL_WINDOWS_PROGRAM_ONLY:-0}" = 1 ]; then
    cmake --build "$BUILD" -j"$JOBS" --target Tandrel
else
    cmake --build "$BUILD" -j"$JOBS" --target Tandrel tandrel_tests
fi
