#!/usr/bin/env bash
# Builds everything in Release, then with AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs every test, then the whole suite again under ThreadSanitizer, then the Release tests, then
# runs each benchmark once, briefly, then the fuzz targets, and last the Windows cross build's
# tests under Wine. The fuzz targets and the Windows cross build are built beside the Linux stages
# (below). Each stage says how long it took; the last lines sum them up and say how many tests
# of each test stage passed.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

# The X11 cases (the window backend, the editor end to end) each run on an Xvfb of their own
# that CTest starts with them (cmake/run-with-xvfb.sh); they take turns with each other (the
# "x_input" lock of qel_test in cmake/QelTargets.cmake), side by side with the rest, and the
# other cases of their suites run without a display, side by side with everything.
JOBS=$(nproc)
source scripts/ccache.sh
# Every step that runs the module does it in a private home with stand-in dialog programs
# (scripts/private-home.sh): the user's own settings stay as they were, and no dialog waits.
source scripts/private-home.sh

T0=$(date +%s)
STAGES=()
# counted <name> <command>: a stage that runs CTest, its summary ("100% tests passed, 0 tests
# failed out of 25") kept for the last lines as how many of its tests passed.
COUNTS=()
counted() {
  local name=$1 log status=0 summary
  shift
  log=$(mktemp)
  "$@" 2>&1 | tee "$log" || status=$?
  summary=$(grep -oE '[0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  rm -f "$log"
  if [[ $summary =~ ^([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+)$ ]]; then
    COUNTS+=("$name: $((BASH_REMATCH[2] - BASH_REMATCH[1])) of ${BASH_REMATCH[2]} passed")
  else
    COUNTS+=("$name: no CTest summary")
  fi
  return "$status"
}
timed() {
  local name=$1 start
  shift
  start=$(date +%s)
  "$@"
  STAGES+=("$name $(($(date +%s) - start)) s")
  echo "== test: $name took $(($(date +%s) - start)) s"
}

# Release with the tests first, so that optimiser-only warnings and faults cannot slip through;
# its build-time tools also serve the Windows cross build. Every header is compiled on its own in
# this tree only: what that checks does not depend on the build.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_TESTS=ON "${LAUNCHER[@]}"
timed "Release build" cached_build build/release -j "$JOBS"

# The Windows stage's build (its packages, FFTW when the cache outside the clone lacks it, the cross
# build) and the fuzz targets' build run beside the Linux stages at the lowest priority, so that
# they take only the processors those leave idle (the test runs leave many); their tests run at
# the end. Only where installing packages asks for no password (root, or sudo's credentials still
# valid); elsewhere they are built at the end, in turn. Their log: build/beside.log.
#
# beside <log> <nice> <command>: the command (a bash command line) started beside the stages, in
# a session of its own, so that nothing it starts can prompt on the terminal and the whole of it
# stops with this script; its session in the last of SESSIONS. Where the kernel groups each
# session's processes for the scheduler (autogroup), a nice value counts only inside the group
# and the new group would get as much processor time as this script's: the group itself is
# given the priority. finish <session> <log>: waits for it, then shows its log.
SESSIONS=()
trap 'for s in "${SESSIONS[@]}"; do kill -- -"$s" 2>/dev/null || true; done' EXIT
beside() {
  setsid -w nice -n "$2" bash -c "echo $2 >/proc/self/autogroup 2>/dev/null || true; $3" \
    </dev/null >"$1" 2>&1 &
  SESSIONS+=($!)
}
finish() {
  local status=0
  wait "$1" || status=$?
  cat "$2"
  return "$status"
}
BESIDE=""
if [[ $(id -u) -eq 0 ]] || sudo -n true 2>/dev/null; then
  beside build/beside.log 19 './scripts/test-windows.sh build && ./scripts/fuzz.sh build'
  BESIDE=${SESSIONS[-1]}
fi

# The benchmarks are built and run in the Release tree, not here.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQEL_SANITIZE=ON -DQEL_BUILD_BENCH=OFF \
  -DQEL_HEADER_CHECK=OFF "${LAUNCHER[@]}"
timed "ASan build" cached_build build/asan -j "$JOBS"
# intercept_tls_get_addr=0: the runtime of these compilers (GCC up to 13, LLVM up to 16) takes a
# thread-local block of a module loaded at run time for one with the header glibc gave such
# blocks before 2.25 whenever the block happens to start 16 bytes past a page boundary, reads
# a start and a length from the two words in front of it, and the leak check's tracer then
# scans that range and dies at exit ("Tracer caught signal 11") after a test has passed. Such
# blocks (the module's per-thread pool caches) then go unscanned; nothing the suite leaks is
# held only there.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# ThreadSanitizer over the whole suite. Every test runs with the options the build gives it
# (QEL_TSAN_OPTIONS in CMakeLists.txt): any report fails its test at once. Its tree is built
# beside the ASan tests, at a lower priority than theirs: the tests leave most processors idle
# while the X cases take turns. Its log: build/tsan/build.log.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_SANITIZE_THREAD=ON \
  -DQEL_BUILD_BENCH=OFF -DQEL_HEADER_CHECK=OFF "${LAUNCHER[@]}"
beside build/tsan/build.log 10 "source scripts/ccache.sh && cached_build build/tsan -j $JOBS"
TSAN_BUILD=${SESSIONS[-1]}
timed "ASan tests" counted "ASan tests" in_private_home ctest --test-dir build/asan --output-on-failure -j "$JOBS" --timeout 600
timed "TSan build (the rest of it)" finish "$TSAN_BUILD" build/tsan/build.log
timed "TSan tests" counted "TSan tests" in_private_home ctest --test-dir build/tsan --output-on-failure -j "$JOBS" --timeout 1200

timed "Release tests" counted "Release tests" in_private_home ctest --test-dir build/release --output-on-failure -j "$JOBS" --timeout 600

benchmarks() {
  local b
  for b in build/release/bench/bench_*; do
    echo "== $b"
    "$b" --benchmark_min_time=0.01
  done
}
shopt -s nullglob
timed "benchmarks" in_private_home benchmarks

# The builds beside: waited for (or made now), their log shown.
side_builds() {
  if [[ -z $BESIDE ]]; then
    ./scripts/test-windows.sh build
    ./scripts/fuzz.sh build
    return
  fi
  local status=0
  finish "$BESIDE" build/beside.log || status=$?
  if ((status != 0)); then
    echo "the Windows or fuzz build failed ($status); its log is above (build/beside.log)" >&2
    exit "$status"
  fi
}
timed "fuzz and Windows builds (the rest of their time beside the stages above)" side_builds

# The fuzz targets run beside the Windows tests, at a lower priority: those mostly wait for Wine
# and its display. Their output follows the Windows tests' (build/fuzz/run.log).
beside build/fuzz/run.log 10 "./scripts/private-home.sh ./scripts/fuzz.sh run"
FUZZ_RUN=${SESSIONS[-1]}
# vsthost.exe's render and editor are compared with build/release's.
timed "Windows tests" counted "Windows tests" ./scripts/test-windows.sh test
timed "fuzz targets (the rest of their run)" finish "$FUZZ_RUN" build/fuzz/run.log
echo "Tests, benchmarks, fuzz targets and the Windows build finished in $(($(date +%s) - T0)) s:"
printf '  %s\n' "${STAGES[@]}"
echo "Tests that passed:"
printf '  %s\n' "${COUNTS[@]}"
