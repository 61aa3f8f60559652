#!/usr/bin/env bash
# Builds what the main job needs in Release (the module, the command-line host and the
# benchmark programs; no tests) and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
source scripts/ccache.sh
# The module runs in a private home with stand-in dialog programs (scripts/private-home.sh): the
# user's own settings stay as they were and play no part in what is measured.
source scripts/private-home.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_TESTS=OFF \
  -DQEL_BUILD_BENCH=ON "${LAUNCHER[@]}"
cached_build build/release -j "$(nproc)" --target Corvantis vsthost bench_all

# The main job: the command-line host renders its demo signal (a drum-like pulse plus a sweep)
# through the plug-in into a WAV file and says what it did.
in_private_home build/release/tools/vsthost/vsthost build/release/Plugin/Module/Corvantis.so \
  -o build/release/demo.wav

# Then the benchmark programs. Each case runs five times and is reported as mean, median,
# standard deviation and coefficient of variation, so a ratio of two cases is read from their
# medians rather than from one noisy run.
shopt -s nullglob
for b in build/release/bench/bench_*; do
  echo "== $b"
  in_private_home "$b" --benchmark_min_time=0.05 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
done
