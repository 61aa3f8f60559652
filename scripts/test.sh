#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test,
# then the whole suite again under ThreadSanitizer, then a Release build with its tests, then
# runs each benchmark once, briefly, then the fuzz targets when their script is there, and last
# the Windows cross build with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

# An X server of our own for the X11 tests (the window backend, the editor end to end): Xvfb on
# the first free display, without server resets between clients (a reset refuses connections
# for a moment), stopped when this script ends. Xvfb writes its display number once it accepts
# clients. Run by hand without a display, those tests skip with a message.
XVFB_READY=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$XVFB_READY" >/dev/null 2>&1 &
XVFB_PID=$!
trap 'kill "$XVFB_PID" 2>/dev/null || true; rm -f "$XVFB_READY"' EXIT
for _ in $(seq 1 200); do
  if [[ -s "$XVFB_READY" ]]; then break; fi
  if ! kill -0 "$XVFB_PID" 2>/dev/null; then echo "Xvfb did not start" >&2; exit 1; fi
  sleep 0.1
done
if [[ ! -s "$XVFB_READY" ]]; then echo "Xvfb did not answer" >&2; exit 1; fi
export DISPLAY=":$(head -n1 "$XVFB_READY")"
echo "Xvfb answers on $DISPLAY"

JOBS=$(nproc)
source scripts/ccache.sh

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQEL_SANITIZE=ON "${LAUNCHER[@]}"
cached_build build/asan -j "$JOBS"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan --output-on-failure -j "$JOBS" --timeout 600

# ThreadSanitizer over the whole suite. Every test runs with the options the build gives it
# (QEL_TSAN_OPTIONS in CMakeLists.txt): any report fails its test at once.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_SANITIZE_THREAD=ON \
  -DQEL_BUILD_BENCH=OFF "${LAUNCHER[@]}"
cached_build build/tsan -j "$JOBS"
ctest --test-dir build/tsan --output-on-failure -j "$JOBS" --timeout 1200

# Release with the tests, so that optimiser-only warnings and faults cannot slip through.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_TESTS=ON "${LAUNCHER[@]}"
cached_build build/release -j "$JOBS"
ctest --test-dir build/release --output-on-failure -j "$JOBS" --timeout 600

shopt -s nullglob
for b in build/release/bench/bench_*; do
  echo "== $b"
  "$b" --benchmark_min_time=0.01
done

if [[ -x scripts/fuzz.sh ]]; then
  ./scripts/fuzz.sh
fi

# Last, the Windows build: its packages and FFTW, the cross build of Corvantis.dll, vsthost.exe
# and the suites, run under Wine; vsthost.exe's render is compared with build/release's.
./scripts/test-windows.sh
echo "Tests, benchmarks, fuzz targets and the Windows build finished."
