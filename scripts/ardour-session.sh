# Sourced by scripts/daw-export.sh and scripts/ardour-check.sh: the steps both take to make a
# session of the workstation (Debian's ardour package, 7.x) with the plug-in on a track.

# Runs the workstation's scanner on the module, which writes the scan cache through which the
# workstation finds VST 2.x modules; PREFIX (optional) runs it, as for a preloaded runtime. Status
# 2 with a message when it fails.
#   ardour_scan SECONDS MODULE LOG [PREFIX ...]
ardour_scan() {
  local limit=$1 module=$2 log=$3
  shift 3
  if ! LD_LIBRARY_PATH=/usr/lib/ardour7 "$@" timeout "$limit" /usr/lib/ardour7/ardour-vst-scanner -q -f \
      "$module" > "$log" 2>&1; then
    echo "the workstation's scanner could not load the module (see $log)" >&2
    return 2
  fi
}

# The Lua that starts the workstation's dummy engine and makes the session FOLDER (named
# "session") at RATE with one stereo track, `s` and `track`.
#   ardour_session_lua FOLDER RATE
ardour_session_lua() {
  cat <<LUA
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start(false)
local s = create_session("$1", "session", $2)
local track = s:new_audio_track(2, 2, nil, 1, "Audio", ARDOUR.PresentationInfo.max_order,
                                ARDOUR.TrackMode.Normal, true, false):front()
LUA
}

# The Lua that puts the plug-in on `track` at processor INDEX, `fx`, and finds the number of
# its output gain (1OGain), `gain`.
#   ardour_plugin_lua INDEX
ardour_plugin_lua() {
  cat <<LUA
local fx = ARDOUR.LuaAPI.new_plugin(s, "Corvantis", ARDOUR.PluginType.LXVST, "")
assert(not fx:isnil(), "the workstation does not know the plug-in")
track:add_processor_by_index(fx, $1, nil, true)
local plugin = fx:to_insert():plugin(0)
local gain = -1
for i = 0, plugin:parameter_count() - 1 do
  if plugin:parameter_label(i) == "1OGain" then gain = i end
end
assert(gain >= 0, "no output gain parameter")
LUA
}

# The Lua that saves the session and closes it.
ardour_save_lua() {
  cat <<LUA
s:save_state("", false, false, false, false, false)
close_session()
LUA
}

# Runs the Lua script SCRIPT in the workstation's headless Lua host (PREFIX, optional, runs it)
# and checks that the session file SESSION was written, with the plug-in in it unless
# WITH_PLUGIN is false. Status 2 with a message when not.
#   ardour_make_session SECONDS SCRIPT LOG SESSION WITH_PLUGIN [PREFIX ...]
ardour_make_session() {
  local limit=$1 script=$2 log=$3 session=$4 with_plugin=$5
  shift 5
  if ! "$@" timeout "$limit" ardour7-lua "$script" > "$log" 2>&1 || [[ ! -f $session ]] ||
     { $with_plugin && ! grep -q 'type="lxvst"' "$session"; }; then
    echo "the session could not be made (see $log)" >&2
    return 2
  fi
}
