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
DEMO=build/release/demo.wav
RENDER=$(in_private_home build/release/tools/vsthost/vsthost build/release/Plugin/Module/Corvantis.so \
  -o "$DEMO")
echo "$RENDER"

# Then the benchmark programs. Each case runs five times and is reported as mean, median,
# standard deviation and coefficient of variation, so a ratio of two cases is read from their
# medians rather than from one noisy run. What this machine cannot run is left out, each with
# one line: the editor cases that open an X window when there is no display, and the cases of a
# baseline module when QEL_BENCH_BASELINE_MODULE names none.
LEFT_OUT=()
left_out() {  # left_out <program> <filter of its cases left out> <why>
  if [[ $b == */$1 ]]; then
    FILTER=(--benchmark_filter="-($2)")
    LEFT_OUT+=("$1: $3")
    echo "   left out: $3"
  fi
}
shopt -s nullglob
PROGRAMS=0
for b in build/release/bench/bench_*; do
  echo "== $b"
  FILTER=()
  if [[ -z ${DISPLAY:-} ]]; then
    left_out bench_editor 'BM_Editor(OpenToFirstFrame|IdleCpu|AnimatingCpu)_|/x11:1' \
      "the cases that open an X window (no display: DISPLAY is not set)"
  fi
  if [[ -z ${QEL_BENCH_BASELINE_MODULE:-} ]]; then
    left_out bench_plugin '_Baseline' "the baseline module's cases (QEL_BENCH_BASELINE_MODULE is not set)"
  fi
  in_private_home "$b" --benchmark_min_time=0.05 --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true "${FILTER[@]}"
  PROGRAMS=$((PROGRAMS + 1))
done

echo "== Summary"
echo "Made: $DEMO, the demo signal through Corvantis.so:"
grep -E '^[0-9]+ frames ' <<<"$RENDER" | sed 's/^/  /' || true
echo "Measured: $PROGRAMS benchmark programs (build/release/bench/bench_*), their results above. A"
echo "  case <Name>_Ours and its <Name>_Reference do the same work, ours and a reference measured in"
echo "  the same run (raw FFTW, a plain loop, malloc, a peer plug-in); their ratio, from the medians,"
echo "  is ours over the reference (below 1 is faster). The numbers after a name are the case's"
echo "  arguments, named in the program's source (bench/<program>.cpp)."
if ((${#LEFT_OUT[@]} > 0)); then
  echo "Left out:"
  printf '  %s\n' "${LEFT_OUT[@]}"
fi
