#!/usr/bin/env bash
# Exports a session of a real Linux workstation (Debian's ardour package, its headless tools)
# with the plug-in on a track, N times, and tells each export's outcome: finished and whole,
# crashed (a signal, a heap check of the C library or a sanitizer report), or stalled.
#
#   scripts/daw-export.sh MODULE [EXPORTS] [WORKDIR]
#
# MODULE is a built Corvantis.so; a module built with AddressSanitizer runs with its runtime
# preloaded. Every export runs with MALLOC_CHECK_=3. The session: 48 kHz, one stereo track fed by
# the workstation's noise generator, the plug-in after it with its output gain at 0.25, 10 s
# long. Logs and WAV files stay in WORKDIR (default: a new temporary folder). Exit status 1
# when any export crashed or came out wrong.
#
# The workstation itself now and then stalls at the start of an export (its butler thread waits
# for the engine), also without the plug-in: such an export is stopped after a timeout and run
# again, at most twice, and counted apart. The workstation's export also corrupts its own heap
# at times without the plug-in (Debian's 7.3 with its dummy engine): DAW_EXPORT_WITHOUT_PLUGIN=1
# runs the same session without the plug-in, the control to compare the crash counts with.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ardour-session.sh"

MODULE=$(readlink -f "${1:?usage: daw-export.sh MODULE [EXPORTS] [WORKDIR]}")
EXPORTS=${2:-30}
WORK=${3:-$(mktemp -d /tmp/daw-export.XXXXXX)}
TIMEOUT=${DAW_EXPORT_TIMEOUT:-150}
RATE=48000
SECONDS_LONG=10
WITH_PLUGIN=true
if [[ "${DAW_EXPORT_WITHOUT_PLUGIN:-0}" == 1 ]]; then WITH_PLUGIN=false; fi

for tool in ardour7-lua ardour7-export; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool not found: install Debian's ardour package (apt-get install ardour)" >&2
    exit 2
  fi
done
[[ -f "$MODULE" ]] || { echo "no module at $MODULE" >&2; exit 2; }

mkdir -p "$WORK/vst" "$WORK/cache" "$WORK/config"
ln -sf "$MODULE" "$WORK/vst/Corvantis.so"
# The workstation's plug-in cache and settings stay in the work folder.
export XDG_CACHE_HOME="$WORK/cache" XDG_CONFIG_HOME="$WORK/config"
export LXVST_PATH="$WORK/vst" VST_PATH="$WORK/vst"
export MALLOC_CHECK_=3

# A module built with AddressSanitizer needs the runtime first in the process. The workstation's
# libraries run gettext in their constructors, before the runtime's own start; the runtime's
# lazy start then looks up an optional demangler symbol, and the failed lookup's message
# translation deadlocks on the C library's locale lock. A stub of that symbol avoids the lookup's
# failure.
PRELOAD=""
ASAN_RUNTIME=$(ldd "$MODULE" | awk '/libasan/ {print $3}')
if [[ -n "$ASAN_RUNTIME" ]]; then
  printf '#include <stddef.h>\nchar* swift_demangle(const char* m, size_t n, char* o, size_t* l, unsigned f)\n{ (void)m; (void)n; (void)o; (void)l; (void)f; return NULL; }\n' \
    > "$WORK/demangle_stub.c"
  cc -shared -fPIC -O1 "$WORK/demangle_stub.c" -o "$WORK/demangle_stub.so" || exit 2
  PRELOAD="$ASAN_RUNTIME $WORK/demangle_stub.so"
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
fi

run() { LD_PRELOAD="$PRELOAD" "$@"; }

ardour_scan "$TIMEOUT" "$WORK/vst/Corvantis.so" "$WORK/scan.log" run || exit 2

rm -rf "$WORK/session"
{
  ardour_session_lua "$WORK/session" "$RATE"
  cat <<EOF
local noise = ARDOUR.LuaAPI.new_plugin(s, "ACE Noise", ARDOUR.PluginType.Lua, "")
track:add_processor_by_index(noise, 0, nil, true)
EOF
  if $WITH_PLUGIN; then
    ardour_plugin_lua 1
    echo 'ARDOUR.LuaAPI.set_processor_param(fx, gain, 0.25)'
  fi
  ardour_save_lua
} > "$WORK/make-session.lua"
ardour_make_session "$TIMEOUT" "$WORK/make-session.lua" "$WORK/make-session.log" \
  "$WORK/session/session.ardour" $WITH_PLUGIN run || exit 2
# The export covers the session range, which a session without regions lacks: 0 to 10 s.
# Positions are in the workstation's superclock units (282240000 per second).
END=$((SECONDS_LONG * 282240000))
sed -i "s|<Locations/>|<Locations><Location id=\"900000\" name=\"session\" start=\"a0\" end=\"a$END\" flags=\"IsSessionRange\" locked=\"0\" timestamp=\"0\" cue=\"0\"/></Locations>|" \
  "$WORK/session/session.ardour"

# Frames of a WAV file (0 when it cannot be read).
wav_frames() {
  python3 -c 'import sys, wave
try:
    print(wave.open(sys.argv[1]).getnframes())
except Exception:
    print(0)' "$1"
}

ok=0; crashed=0; wrong=0; stalled=0; stalls=0
for i in $(seq 1 "$EXPORTS"); do
  outcome=stalled
  for attempt in 1 2 3; do
    log="$WORK/export-$i.log"; wav="$WORK/export-$i.wav"
    rm -f "$wav"
    run timeout "$TIMEOUT" ardour7-export -o "$wav" "$WORK/session" session > "$log" 2>&1
    rc=$?
    if grep -aq -E "AddressSanitizer|runtime error:|free\(\)|corrupt|munmap_chunk|malloc\(\)" "$log" ||
       { [[ $rc -ne 0 && $rc -ne 124 ]]; }; then
      outcome="crashed (exit $rc): $(grep -a -o -E 'ERROR: AddressSanitizer: [a-z-]+|[a-z_]*free\(\)[^[:cntrl:]]*|munmap_chunk\(\)[^[:cntrl:]]*|(double free or )?corrupt[^[:cntrl:]]*' "$log" | head -1)"
      break
    fi
    if [[ $rc -eq 124 ]]; then stalls=$((stalls + 1)); continue; fi
    frames=$(wav_frames "$wav")
    if [[ $frames -eq $((SECONDS_LONG * RATE)) ]]; then
      outcome=ok
    else
      outcome="wrong output ($frames frames)"
    fi
    break
  done
  echo "export $i: $outcome"
  case "$outcome" in
    ok) ok=$((ok + 1)) ;;
    crashed*) crashed=$((crashed + 1)) ;;
    stalled) stalled=$((stalled + 1)) ;;
    *) wrong=$((wrong + 1)) ;;
  esac
done
echo "exports: $EXPORTS, whole: $ok, crashed: $crashed, wrong output: $wrong, stalled three times: $stalled (workstation stalls retried: $stalls); logs in $WORK"
[[ $crashed -eq 0 && $wrong -eq 0 ]]
