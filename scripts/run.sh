#!/usr/bin/env bash
# Builds everything in Release and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
LAUNCHER=()
if command -v ccache >/dev/null; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_TESTS=ON "${LAUNCHER[@]}"
cmake --build build/release -j "$(nproc)"

# The main job: the command-line host renders its demo signal (a drum-like pulse plus a sweep)
# through the plug-in into a WAV file and says what it did.
build/release/tools/vsthost/vsthost build/release/Plugin/Module/Corvantis.so \
  -o build/release/demo.wav

# Then the benchmark programs. Each case runs five times and is reported as mean, median,
# standard deviation and coefficient of variation, so a ratio of two cases is read from their
# medians rather than from one noisy run.
shopt -s nullglob
for b in build/release/bench/bench_*; do
  echo "== $b"
  "$b" --benchmark_min_time=0.05 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
done
