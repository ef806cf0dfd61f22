#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on a writable copy of the sample data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target Tandrel -j"$(nproc)"
DATA="${TANDREL_DATA_DIR:-$PWD/build/run-data}"
if [ ! -d "$DATA" ]; then
    mkdir -p "$DATA"
    cp -r data/. "$DATA/"
fi
export TANDREL_DATA_DIR="$DATA"
exec ./build/Tandrel "$@"
