# Sourced by the build scripts from the project's root. Compiles through ccache when it is
# installed; paths below the project's root are hashed relative to it and the build folder is
# not hashed, so a clone in another folder reuses what any other clone compiled. Each build
# prints ccache's counts for that build alone (its own stats log), whatever else shares the cache.
LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD"
  export CCACHE_NOHASHDIR=1
fi

# cached_build <build folder> [arguments of cmake --build]: the build, then its hit rate.
cached_build() {
  local dir=$1
  shift
  if ((${#LAUNCHER[@]} == 0)); then
    cmake --build "$dir" "$@"
    return
  fi
  # The folder as given when absolute (the Windows stage's), else below the project's root.
  local log="$dir/ccache-stats.log"
  [[ $dir == /* ]] || log="$PWD/$log"
  rm -f "$log"
  CCACHE_STATSLOG="$log" cmake --build "$dir" "$@"
  echo "== ccache, $dir"
  if [[ -s "$log" ]]; then
    CCACHE_STATSLOG="$log" ccache --show-log-stats
  else
    echo "nothing compiled"
  fi
}
