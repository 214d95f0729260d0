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
# This desktop is openbox on an X server of its own, whatever session the command came from:
# nothing may pick a Wayland display, a desktop's Qt theme or its shortcuts portal from the caller.
unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION \
  GNOME_DESKTOP_SESSION_ID QT_QPA_PLATFORMTHEME
export XDG_SESSION_TYPE=x11
# A bus that starts only the tests' own services, never the desktop's portal or notifications.
bus_config="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/dbus/session.conf"
status=0
dbus-run-session --config-file="$bus_config" -- "$@" || status=$?
# Tests that look at windows need the window manager throughout; say so if it went away.
kill -0 "$wm_pid" 2>/dev/null || echo "with-desktop: the window manager ended during the run" >&2
exit "$status"
