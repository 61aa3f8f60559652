#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test,
# then the whole suite again under ThreadSanitizer, then a Release build with its tests, then
# runs each benchmark once, briefly, then the fuzz targets when their script is there, and last
# the Windows cross build with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

# The Windows stage's dependencies (scripts/windows-deps.sh), FFTW's cross build above all, take
# minutes on a fresh machine: they are prepared beside the Linux stages at the lowest priority,
# so that they take only the processors those leave idle, and the Windows stage waits for them.
# Only where installing packages asks for no password (root, or sudo's credentials still valid);
# elsewhere the Windows stage prepares them itself, as before. Their log: build/windows-deps.log.
WINDOWS_DEPS=""
mkdir -p build
if [[ $(id -u) -eq 0 ]] || sudo -n true 2>/dev/null; then
  # A session of its own, so that nothing it starts can prompt on the terminal and the whole of
  # it stops with this script.
  setsid -w nice -n 19 ./scripts/windows-deps.sh </dev/null >build/windows-deps.log 2>&1 &
  WINDOWS_DEPS=$!
  trap 'kill -- -"$WINDOWS_DEPS" 2>/dev/null || true' EXIT
fi

# The X11 cases (the window backend, the editor end to end) each run on an Xvfb of their own
# that CTest starts with them (cmake/run-with-xvfb.sh); they take turns with each other (the
# "x_input" lock of qel_test in cmake/QelTargets.cmake), side by side with the rest, and the
# other cases of their suites run without a display, side by side with everything.
JOBS=$(nproc)
source scripts/ccache.sh

# Each stage says how long it took, and the last line sums them up.
T0=$(date +%s)
STAGES=()
timed() {
  local name=$1 start
  shift
  start=$(date +%s)
  "$@"
  STAGES+=("$name $(($(date +%s) - start)) s")
  echo "== test: $name took $(($(date +%s) - start)) s"
}

# The benchmarks are built and run in the Release tree below, not here.
# Every header is compiled on its own in the Release tree only: what that checks does not depend
# on the build.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQEL_SANITIZE=ON -DQEL_BUILD_BENCH=OFF \
  -DQEL_HEADER_CHECK=OFF "${LAUNCHER[@]}"
timed "ASan build" cached_build build/asan -j "$JOBS"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
timed "ASan tests" ctest --test-dir build/asan --output-on-failure -j "$JOBS" --timeout 600

# ThreadSanitizer over the whole suite. Every test runs with the options the build gives it
# (QEL_TSAN_OPTIONS in CMakeLists.txt): any report fails its test at once.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_SANITIZE_THREAD=ON \
  -DQEL_BUILD_BENCH=OFF -DQEL_HEADER_CHECK=OFF "${LAUNCHER[@]}"
timed "TSan build" cached_build build/tsan -j "$JOBS"
timed "TSan tests" ctest --test-dir build/tsan --output-on-failure -j "$JOBS" --timeout 1200

# Release with the tests, so that optimiser-only warnings and faults cannot slip through.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_TESTS=ON "${LAUNCHER[@]}"
timed "Release build" cached_build build/release -j "$JOBS"
timed "Release tests" ctest --test-dir build/release --output-on-failure -j "$JOBS" --timeout 600

benchmarks() {
  local b
  for b in build/release/bench/bench_*; do
    echo "== $b"
    "$b" --benchmark_min_time=0.01
  done
}
shopt -s nullglob
timed "benchmarks" benchmarks

if [[ -x scripts/fuzz.sh ]]; then
  timed "fuzz targets" ./scripts/fuzz.sh
fi

# Last, the Windows build: its packages and FFTW, the cross build of Corvantis.dll, vsthost.exe
# and the suites, run under Wine; vsthost.exe's render is compared with build/release's.
if [[ -n $WINDOWS_DEPS ]]; then
  status=0
  wait "$WINDOWS_DEPS" || status=$?
  trap - EXIT
  cat build/windows-deps.log
  if ((status != 0)); then
    echo "scripts/windows-deps.sh failed ($status); its log is above (build/windows-deps.log)" >&2
    exit "$status"
  fi
fi
timed "Windows build and tests" ./scripts/test-windows.sh
echo "Tests, benchmarks, fuzz targets and the Windows build finished in $(($(date +%s) - T0)) s:"
printf '  %s\n' "${STAGES[@]}"
