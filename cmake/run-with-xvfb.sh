#!/usr/bin/env bash
# Runs one test process (usually one GoogleTest shard) on an X server of its own:
#   run-with-xvfb.sh <test binary> [arguments ...]
# Xvfb on the first free display, without server resets between clients, stopped when the test
# process ends (also when CTest kills it at a timeout). The process gets a private HOME, XDG
# user folders and TMPDIR, removed afterwards, so that shards running side by side share no
# pointer, focus, data store or temporary name. Without Xvfb, or with QEL_XVFB=off, the process
# runs without a display and its X11 tests skip with a message.
set -euo pipefail

# Absolute whatever TMPDIR holds: the plug-in ignores a relative HOME or XDG folder and would
# take the user's own.
PRIVATE=$(mktemp -d "${TMPDIR:-/tmp}/qel-xtest-XXXXXX")
PRIVATE=$(cd "$PRIVATE" && pwd)
mkdir -p "$PRIVATE/home/.local/share" "$PRIVATE/home/.config" "$PRIVATE/home/.cache" "$PRIVATE/tmp"
export HOME="$PRIVATE/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export TMPDIR="$PRIVATE/tmp"
unset XDG_RUNTIME_DIR TEST_TMPDIR

if [[ ${QEL_XVFB:-on} == off ]] || ! command -v Xvfb >/dev/null; then
  if [[ ${QEL_XVFB:-on} != off ]]; then
    echo "run-with-xvfb: Xvfb is not installed; running without a display" >&2
  fi
  unset DISPLAY
  trap 'rm -rf "$PRIVATE"' EXIT
  "$@"
  exit
fi

# Xvfb writes its display number to fd 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$PRIVATE/display" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 1 300); do
  if [[ -s "$PRIVATE/display" ]]; then break; fi
  if ! kill -0 "$XVFB_PID" 2>/dev/null; then break; fi
  sleep 0.1
done
if [[ ! -s "$PRIVATE/display" ]]; then
  echo "run-with-xvfb: Xvfb did not answer" >&2
  kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$PRIVATE"
  exit 1
fi
export DISPLAY=":$(head -n1 "$PRIVATE/display")"

# The test replaces this shell (same process id, so a kill reaches it); a watcher outside the
# test's output stops the server and removes the private folder once that process is gone.
TEST_PID=$$
(
  trap '' INT TERM
  while kill -0 "$TEST_PID" 2>/dev/null; do sleep 0.2; done
  kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$PRIVATE"
) </dev/null >/dev/null 2>&1 &
exec "$@"
