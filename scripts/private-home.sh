#!/usr/bin/env bash
# A private home for each step of the test and main commands that runs the module: HOME, the
# XDG user folders and TMPDIR in a fresh folder, removed afterwards, and the stand-in dialog
# programs (scripts/dialogs) first on PATH. The module then reads and writes nothing of the
# user's own settings, presets and window positions, and no dialog waits for a user: each
# stand-in writes what it was asked to the error output (so a failing step has the error text
# in its log) and to $QEL_DIALOG_RECORD, and ends at once.
#   scripts/private-home.sh <command> [arguments ...]   the command in a private home
# Sourced, it defines in_private_home <command> [arguments ...], the same for a command or a
# function of the calling script (in a subshell), and private_home_enter, which moves the calling
# shell itself into a fresh private home until private_home_leave removes it.

QEL_DIALOGS="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/dialogs"

private_home_enter() {
  # Absolute whatever TMPDIR holds: the module ignores a relative HOME or XDG folder and
  # would take the user's own.
  local base
  base=$(cd "${TMPDIR:-/tmp}" && pwd)
  QEL_PRIVATE_HOME=$(mktemp -d "$base/corvantis-home-XXXXXX")
  mkdir -p "$QEL_PRIVATE_HOME/home/.local/share" "$QEL_PRIVATE_HOME/home/.local/state" \
    "$QEL_PRIVATE_HOME/home/.config" "$QEL_PRIVATE_HOME/home/.cache" "$QEL_PRIVATE_HOME/tmp"
  # A display given by the user keeps its authorisation, which X clients find below HOME.
  if [[ -z ${XAUTHORITY:-} && -n ${HOME:-} && -f $HOME/.Xauthority ]]; then
    export XAUTHORITY="$HOME/.Xauthority"
  fi
  export HOME="$QEL_PRIVATE_HOME/home"
  export XDG_DATA_HOME="$HOME/.local/share" XDG_STATE_HOME="$HOME/.local/state"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
  export TMPDIR="$QEL_PRIVATE_HOME/tmp"
  export QEL_DIALOG_RECORD="$QEL_PRIVATE_HOME/dialogs.log"
  export PATH="$QEL_DIALOGS:$PATH"
  unset TEST_TMPDIR
}

private_home_leave() {
  if [[ -n ${QEL_PRIVATE_HOME:-} ]]; then
    rm -rf "$QEL_PRIVATE_HOME"
    QEL_PRIVATE_HOME=""
  fi
}

in_private_home() {
  (
    private_home_enter
    trap private_home_leave EXIT
    "$@"
  )
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -euo pipefail
  if (($# == 0)); then
    echo "usage: scripts/private-home.sh <command> [arguments ...]" >&2
    exit 2
  fi
  in_private_home "$@"
fi
