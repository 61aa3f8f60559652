#!/usr/bin/env bash
# Builds everything in Release and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
LAUNCHER=()
if command -v ccache >/dev/null; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_TESTS=OFF "${LAUNCHER[@]}"
cmake --build build/release -j "$(nproc)"

# The plug-in module and its command-line host do not exist yet: until they do, the main job
# runs what exists, the benchmark programs of the framework and kernels. Each case runs five
# times and is reported as mean, median, standard deviation and coefficient of variation, so a
# ratio of two cases is read from their medians rather than from one noisy run.
shopt -s nullglob
for b in build/release/bench/bench_*; do
  echo "== $b"
  "$b" --benchmark_min_time=0.05 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
done
