#!/usr/bin/env bash
# Prepares the Windows cross build: Debian's MinGW-w64 compiler (posix threads), its zlib, stb, Wine,
# then FFTW cross-built static from Debian's own fftw3 source package (scripts/fftw.sh: kept outside
# the clone, one prefix per source version and configure line), and GoogleTest's sources from
# Debian's googletest package. Every step is skipped when its result is already there, so a second
# run costs a few seconds. The build folder's deps/prefix links to FFTW's prefix.
#   scripts/windows-deps.sh [build folder, default build/win64]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/win64}
mkdir -p "$BUILD"
BUILD=$(cd "$BUILD" && pwd)
DEPS="$BUILD/deps"
HOST=x86_64-w64-mingw32

step() {
  STEP_NAME=$1
  STEP_START=$(date +%s)
  echo "== windows-deps: $STEP_NAME"
}
step_done() {
  echo "== windows-deps: $STEP_NAME took $(($(date +%s) - STEP_START)) s"
}

export DEBIAN_FRONTEND=noninteractive

step "packages"
PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
  # stb's PNG coder for vsthost.exe's editor screenshots (header-only).
  libstb-dev
  wine wine64
  # apt-get source unpacks with dpkg-source; googletest's sources for the cross-built tests.
  dpkg-dev googletest
  make
  # Names the version of FFTW's sources to build (the Linux build's own FFTW).
  libfftw3-dev
)
./scripts/deps.sh "${PACKAGES[@]}"
step_done

# FFTW: Debian's source package of fftw3, cross-built once into the cache outside the clone
# (scripts/fftw.sh). Its AVX kernels spill 32-byte vectors to a stack that Windows aligns to 16
# bytes only, so the assembler writes every aligned vector move as an unaligned one (the toolchain
# file does the same for our own code).
FFTW_FLAGS=(
  --host=$HOST --enable-static --disable-shared
  --enable-sse2 --enable-avx --enable-avx2 --disable-fortran --disable-doc
  --disable-alloca --with-our-malloc CC=$HOST-gcc-posix
  CFLAGS="-O2 -Wa,-muse-unaligned-vector-move"
)
step "fftw3 (static, double, SSE2/AVX/AVX2)"
PREFIX=$(./scripts/fftw.sh "$DEPS" "${FFTW_FLAGS[@]}")
step_done
# The cross build finds it through the build folder (a folder left by an older run is replaced).
mkdir -p "$DEPS"
rm -rf "$DEPS/prefix"
ln -s "$PREFIX" "$DEPS/prefix"

# GoogleTest: the sources Debian installs, built by the cross build itself (tests/ adds them).
if [[ ! -f /usr/src/googletest/CMakeLists.txt ]]; then
  echo "GoogleTest sources missing from /usr/src/googletest" >&2
  exit 1
fi

# The Wine prefix is made fresh by the test script, not here.
command -v wine >/dev/null || { echo "wine is missing" >&2; exit 1; }
echo "== windows-deps: ready ($DEPS/prefix -> $PREFIX)"
