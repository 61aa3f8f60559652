#!/usr/bin/env bash
# Builds FFTW static from Debian's own fftw3 source package, the version the machine's own FFTW
# (libfftw3-dev) was built from, with the configure line given, and prints the prefix it is in
# as its only line on stdout (what it does goes to stderr). The Linux build (Zefta/CMakeLists.txt)
# and the Windows cross build (scripts/windows-deps.sh) each build theirs with it.
#   scripts/fftw.sh <work folder> <configure argument>...
# The library is kept outside the clone, as the compiler cache keeps objects, so that a fresh clone
# in any folder reuses it: in $QEL_DEPS_CACHE (default ${XDG_CACHE_HOME:-~/.cache}/corvantis), one
# prefix per source version and configure line, fftw3-<version>-<hash of the configure line>,
# built once. The prefix records the line it was built with; one without that record (a build
# that stopped half-way) is built again. The sources are unpacked and built in the work folder,
# which is emptied after.
set -euo pipefail
WORK=$1
shift
FFTW_FLAGS=("$@")
JOBS=$(nproc)

step() {
  STEP_NAME=$1
  STEP_START=$(date +%s)
  echo "== fftw: $STEP_NAME" >&2
}
step_done() {
  echo "== fftw: $STEP_NAME took $(($(date +%s) - STEP_START)) s" >&2
}

FFTW_VERSION=$(dpkg-query -W -f='${source:Version}' libfftw3-dev)
CACHE=${QEL_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvantis}
mkdir -p "$CACHE" "$WORK"
CACHE=$(cd "$CACHE" && pwd)
WORK=$(cd "$WORK" && pwd)
FFTW_KEY=$(printf '%s\n' "${FFTW_FLAGS[@]}" | sha256sum | cut -c1-16)
PREFIX="$CACHE/fftw3-${FFTW_VERSION//[^A-Za-z0-9.+-]/_}-$FFTW_KEY"
FFTW_CONFIGURE=("${FFTW_FLAGS[@]}" --prefix="$PREFIX")
FFTW_STAMP="$PREFIX/fftw3-configure.txt"

# One build of a prefix at a time: another clone's run waits for it rather than building it
# beside it (builds of other configure lines go on).
exec 9>"$PREFIX.lock"
flock 9
if [[ -f "$PREFIX/lib/libfftw3.a" && -f "$FFTW_STAMP" &&
  "$(cat "$FFTW_STAMP")" == "${FFTW_CONFIGURE[*]}" ]]; then
  echo "$PREFIX"
  exit 0
fi
rm -rf "$PREFIX"
trap 'echo "== fftw: failed (the logs of a build that began are in $WORK/fftw-build)" >&2' ERR

# The sources come from the mirror the machine already uses for binary packages, through a
# deb-src entry beside it, added once. Installing it asks for a password only where this runs on
# a terminal (a build system's configure step runs it without).
step "fftw3 sources ($FFTW_VERSION)"
if ! apt-get source --print-uris fftw3 >/dev/null 2>&1; then
  SUDO=()
  if [[ $(id -u) -ne 0 ]]; then
    SUDO=(sudo)
    [[ -t 0 ]] || SUDO+=(-n)
  fi
  (
    flock 8
    # Every "Types: deb" stanza of a Debian mirror again as deb-src, and the same for one-line
    # entries; written beside the machine's own lists (which alone are read: a deb-src stanza
    # written before would match again).
    for f in /etc/apt/sources.list.d/*.sources; do
      [[ -f $f && $f != */corvantis-deb-src.sources ]] || continue
      awk 'BEGIN { RS = ""; ORS = "\n\n" }
           /Types: deb/ && /debian/ { sub(/Types: deb/, "Types: deb-src"); print }' "$f"
    done | "${SUDO[@]}" tee /etc/apt/sources.list.d/corvantis-deb-src.sources >/dev/null
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
      | grep -E '^deb [^#]*debian' | sed 's/^deb /deb-src /' \
      | "${SUDO[@]}" tee /etc/apt/sources.list.d/corvantis-deb-src.list >/dev/null || true
    "${SUDO[@]}" apt-get update -qq
  ) 8>"$CACHE/apt-sources.lock" >&2
fi
rm -rf "$WORK/fftw-src"
mkdir -p "$WORK/fftw-src"
(cd "$WORK/fftw-src" && apt-get source -qq "fftw3=$FFTW_VERSION" >/dev/null)
step_done

# The library alone: its tests, benchmark tools and documentation are neither built nor
# installed. Each folder of the library is made in turn (a SUBDIRS list given to the top make
# would reach the folders' own makes, which name their own), then the top level links libfftw3
# from them and installs it with its pkg-config file; api installs the header.
step "fftw3 build (library only: ${FFTW_FLAGS[*]})"
FFTW_LIBRARY_DIRS="support kernel simd-support dft rdft reodft api"
SRC=$(find "$WORK/fftw-src" -maxdepth 1 -mindepth 1 -type d -name 'fftw3-*' | head -n1)
rm -rf "$WORK/fftw-build"
mkdir -p "$WORK/fftw-build"
(
  cd "$WORK/fftw-build"
  "$SRC/configure" "${FFTW_CONFIGURE[@]}" >configure.log
  for dir in $FFTW_LIBRARY_DIRS; do make -C "$dir" -j"$JOBS"; done >make.log
  make -j"$JOBS" libfftw3.la fftw3.pc >>make.log
  {
    make install-libLTLIBRARIES install-pkgconfigDATA
    make -C api install
  } >install.log
) >&2
echo "${FFTW_CONFIGURE[*]}" >"$FFTW_STAMP"
rm -rf "$WORK/fftw-src" "$WORK/fftw-build"
step_done
echo "$PREFIX"
