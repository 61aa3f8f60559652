#!/usr/bin/env bash
# Plays a session in a real Linux workstation's GUI (Debian's ardour package, 7.x) with the
# plug-in on a track and its own editor open, and takes screenshots while it plays, to look at:
# do the editor's meters move, does its spectrum show, does the automated output gain knob follow
# the workstation's automation lane?
#
#   scripts/ardour-check.sh MODULE [WORKDIR]
#
# MODULE is a built Corvantis.so; it is copied into WORKDIR/vst, the only folder the workstation
# scans. WORKDIR (default: a new temporary folder) holds everything a run writes: private HOME and
# XDG folders (the workstation's settings and caches, the plug-in's stored settings), the
# sessions, the logs and the screenshots.
#
# The session: 48 kHz, one stereo track playing a 60 s WAV of pink noise and a 1 kHz tone (made
# here with sox), the plug-in before the fader, its output gain (1OGain) automated in Play mode:
# -12 dB at 0 s, +12 dB at 20 s, -12 dB at 40 s, +12 dB at 50 s. The workstation runs on an X
# server of its own (Xvfb) with JACK's dummy driver (a private jackd server; CHECK_BACKEND=dummy
# takes the workstation's own dummy engine instead). Nothing is clicked: the session's UI state
# has the workstation open the plug-in's own editor (not its generic controls) as it loads the
# session, and a Lua hook of the workstation's GUI imports the WAV onto the track, starts the
# transport and logs the automated parameter's value as the workstation has it, once a second.
#
# The workstation creates the instance on its GUI thread, as it loads the session, and drives
# the editor from a thread of its own (open, idle, close); its audio thread writes the automated
# values (setParameter). Two runs, each in WORKDIR/<variant>:
#   lane-shown   the output gain's automation lane is shown in the workstation's editor window;
#                the lane's control shows the value's text, which the GUI thread asks the
#                dispatcher for (effGetParamDisplay) about 14 times a second;
#   lane-hidden  the lane is hidden: once the session has loaded, the GUI thread only reads
#                parameter values (getParameter, some 70 times a second, the hook's read too) and
#                no longer calls the dispatcher.
# Each run leaves <variant>/shots/<name>.png (the screen), <name>-editor.png (the plug-in's
# editor alone), <name>.windows.txt (the X window tree), and <variant>/report.txt: per shot, the
# time into the transport, the workstation's value of the output gain then, and pixel counts of
# the editor (the spectrum's curve in the display, the lit IN and OUT meter segments, and how
# many pixels of the output gain knob and its read-out changed since the shot before), and a
# verdict: alive when every shot has a spectrum and lit meters and the knob moved between every
# two shots. The counts point where to look; the screenshots are what to judge. Exit status 1
# when a run's editor was not alive (or the transport never rolled), 2 when nothing could run.
#
# Environment: CHECK_VARIANTS (default "lane-shown lane-hidden"), CHECK_SECONDS (default 30) how
# long to play and take screenshots, CHECK_EVERY (default 5) seconds between screenshots,
# CHECK_DISPLAY (default: the first free display from :70).
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ardour-session.sh"

MODULE=$(readlink -f "${1:?usage: ardour-check.sh MODULE [WORKDIR]}")
WORK=$(readlink -f "${2:-$(mktemp -d /tmp/ardour-check.XXXXXX)}")
VARIANTS=${CHECK_VARIANTS:-lane-shown lane-hidden}
SECONDS_PLAYED=${CHECK_SECONDS:-30}
EVERY=${CHECK_EVERY:-5}
BACKEND=${CHECK_BACKEND:-jack}
RATE=48000
FILE_SECONDS=60
SCREEN=1920x1080x24

for tool in ardour7-lua Xvfb import convert compare xwininfo sox python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool not found: apt-get install ardour jackd2 xvfb x11-utils imagemagick sox" >&2
    exit 2
  fi
done
[[ $BACKEND != jack ]] || command -v jackd >/dev/null ||
  { echo "jackd not found: apt-get install jackd2 (or CHECK_BACKEND=dummy)" >&2; exit 2; }
[[ -f "$MODULE" ]] || { echo "no module at $MODULE" >&2; exit 2; }
GUI=$(ls /usr/lib/ardour7/ardour-7* 2>/dev/null | head -1)
[[ -x "$GUI" ]] || { echo "the workstation's GUI binary is missing below /usr/lib/ardour7" >&2; exit 2; }

mkdir -p "$WORK"/{vst,base/config,base/data,base/cache,base/run}
chmod 700 "$WORK/base/run"
cp -f "$MODULE" "$WORK/vst/Corvantis.so"
# The scanner's cache entry carries whole seconds and counts as stale when the module is newer:
# the copy is dated a minute back.
touch -d "@$(( $(date +%s) - 60 ))" "$WORK/vst/Corvantis.so"
sha256sum "$MODULE" > "$WORK/module.sha256"

# Everything the workstation, JACK and the plug-in write stays in the work folder: each run gets
# a copy of the base home.
use_home() {
  export HOME="$1" XDG_CONFIG_HOME="$1/config" XDG_DATA_HOME="$1/data"
  export XDG_CACHE_HOME="$1/cache" XDG_RUNTIME_DIR="$1/run"
}
use_home "$WORK/base"
export LXVST_PATH="$WORK/vst" VST_PATH="$WORK/vst"
export JACK_NO_AUDIO_RESERVATION=1 LANG=C.UTF-8 LC_ALL=C.UTF-8
unset SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS JACK_DEFAULT_SERVER

PIDS=()
stop() {  # stop the given processes, the ones this script started
  local pid
  for pid in "$@"; do kill "$pid" 2>/dev/null; done
  for _ in $(seq 20); do
    local alive=0
    for pid in "$@"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    (( alive )) || return 0
    sleep 0.25
  done
  for pid in "$@"; do kill -9 "$pid" 2>/dev/null; done
}
trap 'stop "${PIDS[@]}"' EXIT

# The test signal: pink noise at -20 dB and a 1 kHz tone at -18 dB, stereo, 24 bits.
sox -q -n -r $RATE -c 2 -b 24 "$WORK/noise.wav" synth $FILE_SECONDS pinknoise gain -20 &&
  sox -q -n -r $RATE -c 2 -b 24 "$WORK/tone.wav" synth $FILE_SECONDS sine 1000 gain -18 &&
  sox -q -m "$WORK/noise.wav" "$WORK/tone.wav" "$WORK/test.wav" || exit 2

ardour_scan 120 "$WORK/vst/Corvantis.so" "$WORK/scan.log" || exit 2

# The session, made headless: the track, the plug-in and the automation. The audio is imported
# by the GUI (the headless tools have no import).
rm -rf "$WORK/template"
{
  ardour_session_lua "$WORK/template" "$RATE"
  ardour_plugin_lua 0
  cat <<EOF
-- The output gain's values: 0 is -12 dB, 0.5 is 0 dB, 1 is +12 dB.
local al, cl, pd = ARDOUR.LuaAPI.plugin_automation(fx, gain)
assert(not al:isnil(), "no automation list for the output gain")
for _, p in ipairs({ {0, 0.0}, {20, 1.0}, {40, 0.0}, {50, 1.0}, {60, 0.5} }) do
  cl:add(Temporal.timepos_t(p[1] * $RATE), pd.lower + p[2] * (pd.upper - pd.lower), false, false)
end
local ac = fx:to_insert():to_automatable():automation_control(
  Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, gain), false)
assert(not ac:isnil(), "no automation control for the output gain")
ac:set_automation_state(ARDOUR.AutoState.Play)
print("route-id " .. track:to_stateful():id():to_s())
print("processor-id " .. fx:to_stateful():id():to_s())
print("parameter " .. gain)
EOF
  ardour_save_lua
} > "$WORK/make-session.lua"
ardour_make_session 120 "$WORK/make-session.lua" "$WORK/make-session.log" \
  "$WORK/template/session.ardour" true || exit 2
ROUTE_ID=$(awk '/^route-id / {print $2}' "$WORK/make-session.log")
PROC_ID=$(awk '/^processor-id / {print $2}' "$WORK/make-session.log")
PARAM=$(awk '/^parameter / {print $2}' "$WORK/make-session.log")
[[ -n $ROUTE_ID && -n $PROC_ID && -n $PARAM ]] ||
  { echo "no route or processor id (see $WORK/make-session.log)" >&2; exit 2; }

# Writes a run's session UI state and the workstation's settings into the run's folder.
prepare_run() {
  python3 - "$1" "$2" "$WORK" "$ROUTE_ID" "$PROC_ID" "$PARAM" "$BACKEND" "$RATE" <<'EOF'
import base64, os, sys
import xml.etree.ElementTree as ET

run, variant, work, route_id, proc_id, param, backend, rate = sys.argv[1:]
session_file = os.path.join(run, "session", "session.ardour")

tree = ET.parse(session_file)
root = tree.getroot()
# The session was made on the workstation's dummy engine: without its engine hints the GUI does
# not ask whether the new device has enough ports.
for hints in root.findall("EngineHints"):
    root.remove(hints)
# The plug-in's window open at load, with the plug-in's own editor in it (custom-ui), at the
# right of the screen: the workstation restores the windows a session's UI state calls visible.
extra = root.find("Extra")
if extra is None:
    extra = ET.SubElement(root, "Extra")
ui = extra.find("UI")
if ui is None:
    ui = ET.SubElement(extra, "UI")
ET.SubElement(ui, "Window", {
    "name": f"P-{route_id}-{proc_id}", "visible": "1", "custom-ui": "1",
    "x-off": "1020", "y-off": "60", "x-size": "880", "y-size": "700"})
control = None
for route in root.iter("Route"):
    if route.get("id") != route_id:
        continue
    for proc in route.iter("Processor"):
        if proc.get("id") == proc_id:
            for c in proc.iter("Controllable"):
                if c.get("parameter") == param:
                    control = c.get("id")
if control is None:
    sys.exit("no controllable for the output gain in the session")
# The automation lane of a parameter in Play mode is shown unless the UI state hides it.
if variant == "lane-hidden":
    state = ET.SubElement(ui, "GUIObjectState")
    ET.SubElement(state, "Object", {"id": f"automation {control}", "visible": "0"})
tree.write(session_file, encoding="UTF-8", xml_declaration=True)

config = os.path.join(run, "home", "config", "ardour7")
os.makedirs(config, exist_ok=True)
# Not a new user (no first-run wizard), no memory-locking warning, the engine started without
# the audio setup dialog.
open(os.path.join(config, ".a7"), "w").close()
with open(os.path.join(config, "instant.xml"), "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<instant><no-memory-warning/></instant>\n')
if backend == "jack":
    engine = {"backend": "JACK", "driver": "", "device": ""}
else:
    engine = {"backend": "None (Dummy)", "driver": "", "device": "Silence"}
engine.update({"input-device": "", "output-device": "", "sample-rate": rate,
               "buffer-size": "1024", "n-periods": "2", "input-latency": "0",
               "output-latency": "0", "input-channels": "0", "output-channels": "0",
               "active": "1", "use-buffered-io": "0", "midi-option": "", "lru": "1"})
cfg = ET.Element("Ardour")
opts = ET.SubElement(cfg, "Config")
for name, value in (("try-autostart-engine", "1"), ("hide-dummy-backend", "0"),
                    ("check-announcements", "0"), ("discover-plugins-on-start", "0")):
    ET.SubElement(opts, "Option", {"name": name, "value": value})
setup = ET.SubElement(ET.SubElement(cfg, "Extra"), "AudioMIDISetup",
                      {"backend": engine["backend"]})
ET.SubElement(ET.SubElement(setup, "EngineStates"), "State", engine)
ET.ElementTree(cfg).write(os.path.join(config, "config"), encoding="UTF-8",
                          xml_declaration=True)

# The GUI's Lua hook, on its timers (every second and every tenth of a second): at 2 s imports
# the WAV onto the track, at 5 s starts the transport; every second it logs the output gain's
# value as the workstation has it and the transport's position, and every tenth of a second it
# writes them to now.txt, for the screenshots.
hook = f"""
local started, last = nil, -1
local log = io.open({repr(os.path.join(run, "hook.log"))}, "a")
local function note(s)
  log:write(os.date("!%H:%M:%S ") .. s .. "\\n"); log:flush()
end
return function (signal, ...)
  if signal ~= LuaSignal.LuaTimerS and signal ~= LuaSignal.LuaTimerDS then return end
  local route = Session:route_by_id(PBD.ID({repr(route_id)}))
  if route:isnil() then return end
  local fx = route:nth_plugin(0)
  local v = 0
  if not fx:isnil() then v = ARDOUR.LuaAPI.get_processor_param(fx, {param}) end
  local state = string.format("position %.2f s rolling %s 1OGain %.4f = %.1f dB",
                              Session:transport_sample() / {rate},
                              tostring(Session:transport_rolling()), v, -12 + 24 * v)
  local f = io.open({repr(os.path.join(run, "now.tmp"))}, "w")
  if f then
    f:write(state .. "\\n"); f:close()
    os.rename({repr(os.path.join(run, "now.tmp"))}, {repr(os.path.join(run, "now.txt"))})
  end
  local now = os.time()
  started = started or now
  local t = now - started
  if t == last then return end
  last = t
  if t == 2 then
    local files = C.StringVector()
    files:push_back({repr(os.path.join(work, "test.wav"))})
    Editor:do_import(files, Editing.ImportSerializeFiles, Editing.ImportToTrack,
                     ARDOUR.SrcQuality.SrcBest, ARDOUR.MidiTrackNameSource.SMFTrackName,
                     ARDOUR.MidiTempoMapDisposition.SMFTempoIgnore, Temporal.timepos_t(0),
                     ARDOUR.PluginInfo(), route:to_track(), false)
    note("imported: " .. route:to_track():playlist():region_list():size() .. " region(s)")
  elseif t == 5 then
    Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustRoll,
                           ARDOUR.TransportRequestSource.TRS_UI)
    note("roll")
  end
  note(string.format("t %d %s", t, state))
end
"""
def lua_long_string(s):
    level = 0
    while ("]" + "=" * level + "]") in s:
        level += 1
    return "[" + "=" * level + "[\n" + s + "]" + "=" * level + "]"
# The state the GUI stores for a hook: a Lua table of name, source and factory chunk, in base64.
chunk = ('s = {} s["n"] = "corvantis check" s["s"] = "" s["f"] = ' + lua_long_string(hook)
         + ' s["a"] = {}')
scripts = ET.Element("UIScripts")
ET.SubElement(scripts, "ActionScript", {"lua": "Lua 5.3"})
hooks = ET.SubElement(scripts, "ActionHooks")
# LuaTimerS and LuaTimerDS are signals 46 and 47 of the 7.x GUI's list; the bitset's string is
# written high bit first.
cb = ET.SubElement(hooks, "LuaCallback", {"lua": "Lua 5.3", "id": "4242",
                   "name": "corvantis check", "signals": "11" + "0" * 46})
cb.text = base64.b64encode(chunk.encode()).decode()
ET.ElementTree(scripts).write(os.path.join(config, "ui_scripts"), encoding="UTF-8",
                              xml_declaration=True)
EOF
}

# Pixel counts of one screenshot's editor: spectrum curve pixels in the display (left of the
# Nyquist line), lit segments of the IN and OUT meters, changed pixels of the output knob and its
# read-out since the previous shot. Coordinates are the editor's at UI scale 1.0 (844 x 610).
measure() {
  local editor=$1 previous=$2 spectrum in out knob=-
  local lit='(max(max(r,g),b)-min(min(r,g),b)>0.25)'  # a coloured segment, not the dark ground
  spectrum=$(convert "$editor" -crop 570x400+20+66 +repage -fx '(r-g>0.2 && r-b>0.2)' \
             -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)
  in=$(convert "$editor" -crop 26x172+693+311 +repage -fx "$lit" \
       -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)
  out=$(convert "$editor" -crop 26x172+787+311 +repage -fx "$lit" \
        -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)
  if [[ -n $previous ]]; then
    knob=$(compare -metric AE "$previous[70x90+770+200]" "$editor[70x90+770+200]" null: 2>&1)
  fi
  echo "spectrum ${spectrum:-?} px, IN meter ${in:-?} px, OUT meter ${out:-?} px, output knob changed ${knob} px"
}

# A free display, for all runs.
DISPLAY_NUM=${CHECK_DISPLAY:-}
if [[ -z $DISPLAY_NUM ]]; then
  for n in $(seq 70 99); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] || { DISPLAY_NUM=$n; break; }
  done
fi
Xvfb ":$DISPLAY_NUM" -screen 0 $SCREEN -nolisten tcp -noreset > "$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
PIDS+=($XVFB_PID)
export DISPLAY=":$DISPLAY_NUM"
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.2; done
xwininfo -root >/dev/null 2>&1 || { echo "Xvfb did not start on $DISPLAY" >&2; exit 2; }

status=0
for variant in $VARIANTS; do
  RUN="$WORK/$variant"
  rm -rf "$RUN"; mkdir -p "$RUN/shots"
  cp -a "$WORK/base" "$RUN/home"
  cp -a "$WORK/template" "$RUN/session"
  prepare_run "$RUN" "$variant" || exit 2
  use_home "$RUN/home"

  RUN_PIDS=()
  if [[ $BACKEND == jack ]]; then
    export JACK_DEFAULT_SERVER="corvantis-check-$$-$variant"
    jackd --no-realtime -d dummy -r $RATE -p 1024 > "$RUN/jackd.log" 2>&1 &
    RUN_PIDS+=($!)
    sleep 2
  fi
  GTK_PATH=/etc/ardour7:/usr/lib/ardour7 LD_LIBRARY_PATH=/usr/lib/ardour7 \
    ARDOUR_DATA_PATH=/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7 \
    ARDOUR_DLL_PATH=/usr/lib/ardour7 ARDOUR_TRY_AUTOSTART_ENGINE=1 \
    "$GUI" --no-announcements --no-splash "$RUN/session/session.ardour" > "$RUN/ardour.log" 2>&1 &
  GUI_PID=$!
  RUN_PIDS+=($GUI_PID)
  PIDS+=("${RUN_PIDS[@]}")

  previous=""
  shot() {
    local name=$1 editor geometry
    import -display "$DISPLAY" -window root "$RUN/shots/$name.png" 2>>"$RUN/import.log"
    xwininfo -root -tree > "$RUN/shots/$name.windows.txt" 2>&1
    # The editor's own window, its size and its place on the screen.
    geometry=$(awk '/"Tavrelo Corvantis"/ {print $(NF-1), $NF; exit}' "$RUN/shots/$name.windows.txt")
    editor="$RUN/shots/$name-editor.png"
    if [[ $geometry =~ ^([0-9]+x[0-9]+)\+[-0-9]+\+[-0-9]+\ \+([-0-9]+)\+([-0-9]+)$ ]]; then
      convert "$RUN/shots/$name.png" -crop "${BASH_REMATCH[1]}+${BASH_REMATCH[2]}+${BASH_REMATCH[3]}" \
        +repage "$editor"
      if [[ ${BASH_REMATCH[1]} == 844x610 ]]; then
        echo "$name: $(measure "$editor" "$previous")" >> "$RUN/report.txt"
        previous=$editor
      else
        echo "$name: the editor is ${BASH_REMATCH[1]}, not counted" >> "$RUN/report.txt"
      fi
    else
      echo "$name: no editor window on the screen" >> "$RUN/report.txt"
    fi
  }

  # Wait for the transport to roll (the hook's log), then take screenshots while it plays.
  for _ in $(seq 90); do
    grep -q 'rolling true' "$RUN/hook.log" 2>/dev/null && break
    kill -0 $GUI_PID 2>/dev/null || break
    sleep 1
  done
  if ! grep -q 'rolling true' "$RUN/hook.log" 2>/dev/null; then
    shot start
    echo "$variant: the transport never rolled (see $RUN/ardour.log, $RUN/hook.log, $RUN/shots/start.png)" >&2
    stop "${RUN_PIDS[@]}"; status=1
    [[ $BACKEND != jack ]] || rm -f /dev/shm/jack_sem.*_"$JACK_DEFAULT_SERVER"_*
    continue
  fi
  ROLL=$(date +%s)
  t=0
  while (( t <= SECONDS_PLAYED )); do
    kill -0 $GUI_PID 2>/dev/null || { echo "$variant: the workstation ended (see $RUN/ardour.log)" >&2; status=1; break; }
    sleep $(( ROLL + t - $(date +%s) > 0 ? ROLL + t - $(date +%s) : 0 ))
    name=$(printf 'play-%03d' "$t")
    now=$(date -u +%H:%M:%S)
    # The workstation's state of at most a tenth of a second ago, as the screen is taken.
    host=$(sed -n 's/^position \([0-9.]*\) s.* = \(.*\)$/at \1 s the workstation has 1OGain = \2/p' \
           "$RUN/now.txt" 2>/dev/null)
    shot "$name"
    sed -i "s|^$name: |$name ($now, ${host:-no value from the hook}): |" "$RUN/report.txt"
    t=$((t + EVERY))
  done
  stop "${RUN_PIDS[@]}"
  # JACK leaves its clients' semaphores behind, named after the server.
  [[ $BACKEND != jack ]] || rm -f /dev/shm/jack_sem.*_"$JACK_DEFAULT_SERVER"_*
  # The verdict: every shot shows a spectrum and lit meters, and the knob changed between each
  # two shots (the automation never rests for 5 s).
  verdict=$(awk '
    /: no editor window|not counted/ { unknown = 1; next }
    / px, output knob changed / {
      n++
      if (match($0, /spectrum [0-9]+/) && substr($0, RSTART + 9, RLENGTH - 9) + 0 == 0) spectrum = 1
      if (match($0, /IN meter [0-9]+/) && substr($0, RSTART + 9, RLENGTH - 9) + 0 == 0) meters = 1
      if (match($0, /OUT meter [0-9]+/) && substr($0, RSTART + 10, RLENGTH - 10) + 0 == 0) meters = 1
      if (match($0, /changed [0-9]+ px/) && substr($0, RSTART + 8, RLENGTH - 11) + 0 == 0) knob = 1
    }
    END {
      if (unknown || n == 0) { print "unknown: look at the screenshots"; exit }
      out = ""
      if (spectrum) out = out " no spectrum,"
      if (meters) out = out " dark meters,"
      if (knob) out = out " the output knob stood still,"
      if (out == "") print "alive"; else print "dead:" substr(out, 1, length(out) - 1)
    }' "$RUN/report.txt")
  echo "verdict: $verdict" >> "$RUN/report.txt"
  [[ $verdict == alive ]] || status=1
  echo "== $variant ($RUN)"
  cat "$RUN/report.txt"
done
echo "module: $(cat "$WORK/module.sha256")"
exit $status
