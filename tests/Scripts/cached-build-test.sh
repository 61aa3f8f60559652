#!/usr/bin/env bash
# cached_build (scripts/ccache.sh) reports the compiler cache's counts of its own build, for a
# build folder given relative to the project's root and for one given as an absolute path (the
# Windows stage's). cmake and ccache are stand-ins: each build "compiles" once through the
# statistics log it is given.
#   cached-build-test.sh <project root>
set -euo pipefail
cd "$1"
source scripts/ccache.sh
LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
WORK=$(mktemp -d "$(cd "${TMPDIR:-/tmp}" && pwd)/cached-build-XXXXXX")
trap 'rm -rf "$WORK" "$PWD/build/cached-build-test"' EXIT

cmake() { echo "compiled" >>"${CCACHE_STATSLOG:?no statistics log}"; }
ccache() { echo "counts of $CCACHE_STATSLOG: $(wc -l <"$CCACHE_STATSLOG") compile(s)"; }

status=0
for dir in build/cached-build-test "$WORK/build"; do
  mkdir -p "$dir"
  out=$(cached_build "$dir" -j 1)
  want="counts of $(cd "$dir" && pwd)/ccache-stats.log: 1 compile(s)"
  if ! grep -qxF "$want" <<<"$out"; then
    echo "FAIL: cached_build $dir printed:" >&2
    echo "$out" >&2
    echo "expected the line: $want" >&2
    status=1
  fi
done
exit "$status"
