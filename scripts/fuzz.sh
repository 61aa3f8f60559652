#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer, pooled
# blocks as plain malloc blocks) in build/fuzz and runs each for a bounded time from the seeds
# that the project's writers produce (reproducers of earlier faults among them). Fails on any
# crash, leak, timeout or memory blow-up. FUZZ_SECONDS sets the time per target (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

SECONDS_PER_TARGET=${FUZZ_SECONDS:-30}
JOBS=${JOBS:-$(nproc)}
source scripts/ccache.sh

# The build's own tools (tree compiler, embedder, seed writer) run under the sanitizers too.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Warnings stay errors; only clang's unused-private-field is reported without failing.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-Wno-error=unused-private-field" \
  -DQEL_SANITIZE=ON -DQEL_FUZZ=ON -DQEL_BUILD_TESTS=OFF -DQEL_BUILD_BENCH=OFF "${LAUNCHER[@]}"
cached_build build/fuzz -j "$JOBS" --target fuzz_all

SEEDS=build/fuzz/fuzz/seeds
WORK=build/fuzz/corpus
failed=()
for target in build/fuzz/fuzz/fuzz_*; do
  [[ -x "$target" && -f "$target" ]] || continue
  name=$(basename "$target")
  echo "== $name (${SECONDS_PER_TARGET} s)"
  rm -rf "${WORK:?}/$name" "build/fuzz/artifacts/$name"
  mkdir -p "$WORK/$name" "build/fuzz/artifacts/$name"
  # Every seed first runs alone, as a regression check; then the fuzzer mutates them.
  if ! "$target" -rss_limit_mb=2048 -timeout=25 -error_exitcode=77 \
        -artifact_prefix="build/fuzz/artifacts/$name/" $(ls -d "$SEEDS/$name"/* 2>/dev/null) \
        >"build/fuzz/artifacts/$name/seeds.log" 2>&1; then
    echo "   seeds failed: build/fuzz/artifacts/$name/seeds.log"
    tail -n 30 "build/fuzz/artifacts/$name/seeds.log"
    failed+=("$name")
    continue
  fi
  if ! "$target" "$WORK/$name" "$SEEDS/$name" -max_total_time="$SECONDS_PER_TARGET" \
        -rss_limit_mb=2048 -timeout=25 -error_exitcode=77 -print_final_stats=1 \
        -artifact_prefix="build/fuzz/artifacts/$name/" \
        >"build/fuzz/artifacts/$name/fuzz.log" 2>&1; then
    echo "   failed: build/fuzz/artifacts/$name/fuzz.log"
    tail -n 40 "build/fuzz/artifacts/$name/fuzz.log"
    failed+=("$name")
    continue
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "build/fuzz/artifacts/$name/fuzz.log" | sed 's/^/   /'
done

if ((${#failed[@]})); then
  echo "Fuzz targets that failed: ${failed[*]}"
  exit 1
fi
echo "Fuzz targets finished."
