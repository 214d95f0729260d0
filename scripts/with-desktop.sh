#!/usr/bin/env bash
# Runs a command inside a private desktop: its own Xvfb server with the openbox window manager,
# and its own session bus. Everything started here is stopped when the command ends.
set -euo pipefail

# Xvfb picks a free display number itself and writes it to the pipe once it accepts
# connections; it claims the number with its lock file, so two runs never share a server.
exec {xvfb_out}< <(exec Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp 2>/dev/null)
xvfb_pid=$!
cleanup() {
  [[ -n ${wm_pid:-} ]] && kill "$wm_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  [[ -n ${XDG_RUNTIME_DIR:-} && $XDG_RUNTIME_DIR == /tmp/tovali-runtime.* ]] && rm -rf "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT

number=""
read -r -t 30 -u "$xvfb_out" number || true
exec {xvfb_out}<&-
[[ $number =~ ^[0-9]+$ ]] || { echo "with-desktop: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"

openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
# The window manager is ready once it has claimed the screen's _NET_SUPPORTING_WM_CHECK.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

# A runtime folder of our own, as a login session would have.
XDG_RUNTIME_DIR=$(mktemp -d /tmp/tovali-runtime.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
unset DBUS_SESSION_BUS_ADDRESS
status=0
dbus-run-session -- "$@" || status=$?
# Tests that look at windows need the window manager throughout; say so if it went away.
kill -0 "$wm_pid" 2>/dev/null || echo "with-desktop: the window manager ended during the run" >&2
exit "$status"
