#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer, pooled
# blocks as plain malloc blocks) in build/fuzz and runs each for a bounded time from the seeds
# that the project's writers produce (reproducers of earlier faults among them). Fails on any
# crash, leak, timeout or memory blow-up. FUZZ_SECONDS sets the time per target (default 30).
#   scripts/fuzz.sh [build | run]   (the build alone, or the run of what is built; default both)
set -euo pipefail
cd "$(dirname "$0")/.."
STAGE=${1:-all}
case $STAGE in
  all | build | run) ;;
  *) echo "usage: scripts/fuzz.sh [build | run]" >&2; exit 2 ;;
esac
./scripts/deps.sh

SECONDS_PER_TARGET=${FUZZ_SECONDS:-30}
JOBS=${JOBS:-$(nproc)}
source scripts/ccache.sh

# The build's own tools (tree compiler, embedder, seed writer) run under the sanitizers too.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

if [[ $STAGE != run ]]; then
  # Warnings stay errors; only clang's unused-private-field is reported without failing.
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-Wno-error=unused-private-field" \
    -DQEL_SANITIZE=ON -DQEL_FUZZ=ON -DQEL_BUILD_TESTS=OFF -DQEL_BUILD_BENCH=OFF "${LAUNCHER[@]}"
  cached_build build/fuzz -j "$JOBS" --target fuzz_all
  if [[ $STAGE == build ]]; then exit 0; fi
fi

SEEDS=build/fuzz/fuzz/seeds
WORK=build/fuzz/corpus

# fuzz_one <target>: its seeds alone first, as a regression check, then the fuzzer mutating them
# for the time given. What it prints goes to build/fuzz/artifacts/<name>/summary.txt, and the file
# "failed" beside it marks a failure.
fuzz_one() {
  local target=$1 name out
  name=$(basename "$target")
  out="build/fuzz/artifacts/$name"
  rm -rf "${WORK:?}/$name" "$out"
  mkdir -p "$WORK/$name" "$out"
  {
    echo "== $name (${SECONDS_PER_TARGET} s)"
    if ! "$target" -rss_limit_mb=2048 -timeout=25 -error_exitcode=77 \
          -artifact_prefix="$out/" $(ls -d "$SEEDS/$name"/* 2>/dev/null) \
          >"$out/seeds.log" 2>&1; then
      echo "   seeds failed: $out/seeds.log"
      tail -n 30 "$out/seeds.log"
      touch "$out/failed"
    elif ! "$target" "$WORK/$name" "$SEEDS/$name" -max_total_time="$SECONDS_PER_TARGET" \
          -rss_limit_mb=2048 -timeout=25 -error_exitcode=77 -print_final_stats=1 \
          -artifact_prefix="$out/" >"$out/fuzz.log" 2>&1; then
      echo "   failed: $out/fuzz.log"
      tail -n 40 "$out/fuzz.log"
      touch "$out/failed"
    else
      grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$out/fuzz.log" | sed 's/^/   /'
    fi
  } >"$out/summary.txt.part" 2>&1
  mv "$out/summary.txt.part" "$out/summary.txt"
}

# Each target is one process on one processor: they run side by side, as many at a time as
# there are processors, and report in the order of their names.
targets=()
for target in build/fuzz/fuzz/fuzz_*; do
  [[ -x "$target" && -f "$target" ]] && targets+=("$target")
done
running=0
for target in "${targets[@]}"; do
  if ((running >= JOBS)); then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
wait

failed=()
for target in "${targets[@]}"; do
  name=$(basename "$target")
  cat "build/fuzz/artifacts/$name/summary.txt" 2>/dev/null || echo "== $name: no summary"
  if [[ -f "build/fuzz/artifacts/$name/failed" || ! -f "build/fuzz/artifacts/$name/summary.txt" ]]; then
    failed+=("$name")
  fi
done

if ((${#failed[@]})); then
  echo "Fuzz targets that failed: ${failed[*]}"
  exit 1
fi
echo "Fuzz targets finished."
