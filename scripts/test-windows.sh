#!/usr/bin/env bash
# The Windows build, cross-built here and tested under Wine:
#   1. the packages, FFTW and GoogleTest (scripts/windows-deps.sh, cached),
#   2. the build-time tools (tree compiler, preset compiler, skin tool, embedder), which the
#      cross build runs: the Linux Release build's when it is there, else a native build of them,
#   3. the cross build with cmake/mingw-w64-x86_64.cmake (static runtime),
#   4. its tests as .exe under wine64, in a fresh Wine prefix below the build folder, with
#      WINEDEBUG=-all, on an Xvfb of its own (or the DISPLAY given); among them vsthost.exe
#      rendering the demo signal through Corvantis.dll and showing its editor, compared with the
#      Linux module's render and editor screenshot (the Linux build in QEL_LINUX_BUILD, default
#      build/release, when it holds the module and the host; otherwise the native tools' build
#      makes them); all of it in one private home with stand-in dialog programs
#      (scripts/private-home.sh), in which the Wine prefix is made too.
# Each step prints how long it took. "build" makes steps 1-3 alone, "test" runs step 4 alone on
# what an earlier "build" made (the test command builds beside its Linux test runs, tests last).
#   scripts/test-windows.sh [build | test] [build folder, default build/win64]
set -euo pipefail
cd "$(dirname "$0")/.."
STAGE=all
if [[ ${1:-} == build || ${1:-} == test ]]; then
  STAGE=$1
  shift
fi
BUILD=${1:-build/win64}
JOBS=$(nproc)
T0=$(date +%s)
timed() {
  local name=$1
  shift
  local start
  start=$(date +%s)
  "$@"
  echo "== test-windows: $name took $(($(date +%s) - start)) s"
}

mkdir -p "$BUILD"
BUILD=$(cd "$BUILD" && pwd)
source scripts/ccache.sh
source scripts/private-home.sh
LINUX_BUILD=${QEL_LINUX_BUILD:-build/release}

# The Linux module's render of the demo signal and its editor's screenshot, which the Windows
# tests compare with: made in the test step, named to the cross build when it is configured.
LINUX_RENDER="$BUILD/linux-demo.wav" LINUX_EDITOR="$BUILD/linux-editor.png"
LINUX_MODULE="$LINUX_BUILD/Plugin/Module/Corvantis.so" LINUX_HOST="$LINUX_BUILD/tools/vsthost/vsthost"

build_stage() {
  timed "dependencies" ./scripts/windows-deps.sh "$BUILD"

  # The tools run on this machine. The Linux build of the test command (QEL_LINUX_BUILD, default
  # build/release) already has them when it is there; otherwise a Release build of the tools alone,
  # without tests or benchmarks. Either configure step writes the QelHostTools.cmake that the cross
  # build imports.
  HOST_TOOLS="$BUILD/host/QelHostTools.cmake"
  host_tools() {
    if [[ -f "$LINUX_BUILD/QelHostTools.cmake" ]]; then
      cached_build "$LINUX_BUILD" -j "$JOBS" --target qel_embed treec uicheck presetc skinc
      HOST_TOOLS="$(cd "$LINUX_BUILD" && pwd)/QelHostTools.cmake"
      return
    fi
    cmake -S . -B "$BUILD/host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_TESTS=OFF \
      -DQEL_BUILD_BENCH=OFF -DQEL_LTO=OFF "${LAUNCHER[@]}" >/dev/null
    cached_build "$BUILD/host" -j "$JOBS" --target qel_embed treec uicheck presetc skinc
  }
  timed "native build-time tools" host_tools

  cross_build() {
    # The toolchain file's flags reach a build folder's cache when it is first configured only: a
    # folder configured with another version of the file is configured afresh.
    local fresh=() toolchain_sum toolchain_stamp="$BUILD/cross/toolchain.sha256"
    toolchain_sum=$(sha256sum cmake/mingw-w64-x86_64.cmake | cut -d' ' -f1)
    if [[ ! -f $toolchain_stamp || $(cat "$toolchain_stamp") != "$toolchain_sum" ]]; then
      fresh=(--fresh)
    fi
    cmake "${fresh[@]}" -S . -B "$BUILD/cross" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
      -DQEL_WIN_DEPS_PREFIX="$BUILD/deps/prefix" -DQEL_HOST_TOOLS="$HOST_TOOLS" \
      -DQEL_BUILD_BENCH=OFF -DQEL_LTO=OFF -DQEL_LINUX_RENDER="$LINUX_RENDER" \
      -DQEL_LINUX_EDITOR="$LINUX_EDITOR" "${LAUNCHER[@]}" \
      >/dev/null
    echo "$toolchain_sum" >"$toolchain_stamp"
    # The module, the host and the test suites that run on the Win32 backend so far
    # (tests/CMakeLists.txt).
    cached_build "$BUILD/cross" -j "$JOBS" --target Corvantis vsthost test_render_match test_zefta \
      test_platform test_core test_audio test_ui test_graphics test_skin test_vst test_wrapper \
      test_vsthost_editor test_editor_match test_win32_shell test_win32_fatal_error
    # The module needs no runtime DLL beside it: it imports system DLLs only.
    local dll="$BUILD/cross/Plugin/Module/Corvantis.dll"
    local imports
    imports=$(x86_64-w64-mingw32-objdump -p "$dll" |
      sed -n 's/^\tDLL Name: //p')
    if grep -qiE '^(lib.*|zlib1)\.dll$' <<<"$imports"; then
      echo "Corvantis.dll needs a MinGW runtime DLL:" $imports >&2
      exit 1
    fi
    # It exports the entry point under both names hosts look for.
    local exports
    exports=$(x86_64-w64-mingw32-objdump -p "$dll")
    if ! grep -qw VSTPluginMain <<<"$exports" || ! grep -qE '\] main$' <<<"$exports"; then
      echo "Corvantis.dll does not export VSTPluginMain and main" >&2
      exit 1
    fi
    # No thread_local with a destructor: MinGW emulates thread-locals, and its runtime frees
    # their storage before it runs their destructors (Platform/ThreadLocalObject.h).
    if x86_64-w64-mingw32-objdump -d --no-show-raw-insn "$dll" | grep -qE 'call .*<__cxa_thread_atexit>'; then
      echo "Corvantis.dll has a thread_local with a destructor (use ThreadLocalObject)" >&2
      exit 1
    fi
    # No aligned vector move to or from the stack, which Windows aligns to 16 bytes only (the
    # toolchain file and FFTW's build make the assembler write the unaligned forms).
    local aligned
    aligned=$(x86_64-w64-mingw32-objdump -d --no-show-raw-insn "$dll" |
      grep -E $'\tvmov(aps|apd|dqa|dqa32|dqa64) .*\\(%r[sb]p[,)]' || true)
    if [[ -n $aligned ]]; then
      echo "Corvantis.dll moves vectors to or from the stack with aligned moves:" >&2
      head -n 5 <<<"$aligned" >&2
      exit 1
    fi
  }
  timed "cross build" cross_build
}

test_stage() {
  # An X server for the Linux editor's screenshot and Wine's windows (or the DISPLAY given).
  XVFB_PID=""
  if [[ -z ${DISPLAY:-} ]]; then
    XVFB_READY=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$XVFB_READY" >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 200); do
      if [[ -s "$XVFB_READY" ]]; then break; fi
      sleep 0.1
    done
    export DISPLAY=":$(head -n1 "$XVFB_READY")"
    rm -f "$XVFB_READY"
  fi
  cleanup() {
    if [[ -n ${WINEPREFIX:-} ]]; then wineserver -k 2>/dev/null || true; fi
    if [[ -n $XVFB_PID ]]; then kill "$XVFB_PID" 2>/dev/null || true; fi
    private_home_leave
  }
  trap cleanup EXIT

  # The Linux module and host that the Windows ones are compared with: from the Linux build of
  # the test command when it is there, else built here.
  if [[ ! -f $LINUX_MODULE || ! -x $LINUX_HOST ]]; then
    timed "Linux module and host" cached_build "$BUILD/host" -j "$JOBS" --target Corvantis vsthost
    LINUX_MODULE="$BUILD/host/Plugin/Module/Corvantis.so" LINUX_HOST="$BUILD/host/tools/vsthost/vsthost"
  fi

  # From here on every step runs the module (Linux's or, under Wine, Windows'): one private home
  # for them all (scripts/private-home.sh), which the Wine prefix is made in as well, so that
  # neither module reads or writes the user's own settings and no dialog waits for a user.
  private_home_enter

  # The Linux module's render of the demo signal (32-bit float WAV), which the Windows render must
  # match.
  linux_render() {
    "$LINUX_HOST" "$LINUX_MODULE" -o "$LINUX_RENDER" >/dev/null
  }
  timed "Linux render of the demo signal" linux_render

  # The Linux module's editor at scale 1 (a PNG), which vsthost.exe's screenshot must match.
  linux_editor() {
    "$LINUX_HOST" editor "$LINUX_MODULE" --screenshot "$LINUX_EDITOR" --after 2 --scale 1.0 >/dev/null
  }
  timed "Linux editor screenshot" linux_editor

  # A fresh Wine prefix each run.
  export WINEPREFIX="$BUILD/wineprefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts
  wine_prefix() {
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    # No crash debugger: a test that crashes ends with its error at once (winedbg started for it
    # can wait without end and keep the test's output open).
    wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f \
      >/dev/null 2>&1 || true
    wineserver -w
  }
  timed "fresh Wine prefix" wine_prefix

  timed "tests under Wine" ctest --test-dir "$BUILD/cross" --output-on-failure -j "$JOBS" --timeout 900
}

if [[ $STAGE != test ]]; then build_stage; fi
if [[ $STAGE != build ]]; then test_stage; fi

echo "== test-windows: all took $(($(date +%s) - T0)) s"
