#!/usr/bin/env bash
# Builds everything in Release and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
LAUNCHER=()
if command -v ccache >/dev/null; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release "${LAUNCHER[@]}"
cmake --build build/release -j "$(nproc)"
