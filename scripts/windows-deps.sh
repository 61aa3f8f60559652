#!/usr/bin/env bash
# Prepares the Windows cross build: Debian's MinGW-w64 compiler (posix threads), its zlib, stb, Wine,
# then FFTW cross-built static from Debian's own fftw3 source package, and GoogleTest's sources from
# Debian's googletest package. Every step is skipped when its result is already there, so a second
# run costs a few seconds.
# FFTW is kept outside the clone, as the compiler cache keeps objects, so that a fresh clone in any
# folder reuses it: in $QEL_DEPS_CACHE (default ${XDG_CACHE_HOME:-~/.cache}/corvantis), one prefix
# per source version and configure line, fftw3-<version>-<hash of the configure line>. The build
# folder's deps/prefix links to it.
#   scripts/windows-deps.sh [build folder, default build/win64]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/win64}
mkdir -p "$BUILD"
BUILD=$(cd "$BUILD" && pwd)
DEPS="$BUILD/deps"
HOST=x86_64-w64-mingw32
JOBS=$(nproc)

step() {
  STEP_NAME=$1
  STEP_START=$(date +%s)
  echo "== windows-deps: $STEP_NAME"
}
step_done() {
  echo "== windows-deps: $STEP_NAME took $(($(date +%s) - STEP_START)) s"
}

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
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

# FFTW: Debian's source package of fftw3, from the mirror the machine already uses for binary
# packages (a deb-src entry beside it, added once). Its AVX kernels spill 32-byte vectors to a
# stack that Windows aligns to 16 bytes only, so the assembler writes every aligned vector move as
# an unaligned one (the toolchain file does the same for our own code). The cached prefix's name
# holds the source version and a hash of the configure line; the prefix records the line it was
# built with, and one without that record (a build that stopped half-way) is built again.
FFTW_FLAGS=(
  --host=$HOST --enable-static --disable-shared
  --enable-sse2 --enable-avx --enable-avx2 --disable-fortran --disable-doc
  --disable-alloca --with-our-malloc CC=$HOST-gcc-posix
  CFLAGS="-O2 -Wa,-muse-unaligned-vector-move"
)
# The version of the source package is the one the machine's own FFTW (libfftw3-dev, installed
# above) was built from.
FFTW_VERSION=$(dpkg-query -W -f='${source:Version}' libfftw3-dev)
CACHE=${QEL_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvantis}
mkdir -p "$CACHE"
CACHE=$(cd "$CACHE" && pwd)
FFTW_KEY=$(printf '%s\n' "${FFTW_FLAGS[@]}" | sha256sum | cut -c1-16)
PREFIX="$CACHE/fftw3-${FFTW_VERSION//[^A-Za-z0-9.+-]/_}-$FFTW_KEY"
FFTW_CONFIGURE=("${FFTW_FLAGS[@]}" --prefix="$PREFIX")
FFTW_STAMP="$PREFIX/fftw3-configure.txt"

# One build at a time per cache: another clone's run waits for the prefix rather than building
# it beside it.
exec 9>"$CACHE/fftw3.lock"
flock 9
if [[ ! -f "$PREFIX/lib/libfftw3.a" || ! -f "$FFTW_STAMP" ||
  "$(cat "$FFTW_STAMP")" != "${FFTW_CONFIGURE[*]}" ]]; then
  rm -rf "$PREFIX"
  step "fftw3 sources ($FFTW_VERSION)"
  if ! apt-get source --print-uris fftw3 >/dev/null 2>&1; then
    # Every "Types: deb" stanza of a Debian mirror again as deb-src, and the same for one-line
    # entries; written once, beside the machine's own lists.
    for f in /etc/apt/sources.list.d/*.sources; do
      [[ -f $f ]] || continue
      awk 'BEGIN { RS = ""; ORS = "\n\n" }
           /Types: deb/ && /debian/ { sub(/Types: deb/, "Types: deb-src"); print }' "$f"
    done | $SUDO tee /etc/apt/sources.list.d/corvantis-deb-src.sources >/dev/null
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
      | grep -E '^deb [^#]*debian' | sed 's/^deb /deb-src /' \
      | $SUDO tee /etc/apt/sources.list.d/corvantis-deb-src.list >/dev/null || true
    $SUDO apt-get update -qq
  fi
  rm -rf "$DEPS/fftw-src"
  mkdir -p "$DEPS/fftw-src"
  (cd "$DEPS/fftw-src" && apt-get source -qq "fftw3=$FFTW_VERSION" >/dev/null)
  step_done

  # The library alone: its tests, benchmark tools and documentation are neither built nor
  # installed. Each folder of the library is made in turn (a SUBDIRS list given to the top make
  # would reach the folders' own makes, which name their own), then the top level links
  # libfftw3 from them and installs it with its pkg-config file; api installs the header.
  step "fftw3 cross build (library only, static, double, SSE2/AVX/AVX2)"
  FFTW_LIBRARY_DIRS="support kernel simd-support dft rdft reodft api"
  SRC=$(find "$DEPS/fftw-src" -maxdepth 1 -mindepth 1 -type d -name 'fftw3-*' | head -n1)
  rm -rf "$DEPS/fftw-build"
  mkdir -p "$DEPS/fftw-build"
  (
    cd "$DEPS/fftw-build"
    "$SRC/configure" "${FFTW_CONFIGURE[@]}" >configure.log
    for dir in $FFTW_LIBRARY_DIRS; do make -C "$dir" -j"$JOBS"; done >make.log
    make -j"$JOBS" libfftw3.la fftw3.pc >>make.log
    {
      make install-libLTLIBRARIES install-pkgconfigDATA
      make -C api install
    } >install.log
  )
  echo "${FFTW_CONFIGURE[*]}" >"$FFTW_STAMP"
  rm -rf "$DEPS/fftw-src" "$DEPS/fftw-build"
  step_done
else
  echo "== windows-deps: fftw3 already in $PREFIX"
fi
flock -u 9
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
