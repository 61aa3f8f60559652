#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test,
# then builds the benchmarks in Release and runs each one once, briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

JOBS=$(nproc)
LAUNCHER=()
if command -v ccache >/dev/null; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQEL_SANITIZE=ON "${LAUNCHER[@]}"
cmake --build build/asan -j "$JOBS"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan --output-on-failure -j "$JOBS" --timeout 600

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_TESTS=OFF "${LAUNCHER[@]}"
cmake --build build/release -j "$JOBS"
shopt -s nullglob
for b in build/release/bench/bench_*; do
  echo "== $b"
  "$b" --benchmark_min_time=0.01
done
echo "Tests and benchmarks finished."
