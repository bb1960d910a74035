#!/usr/bin/env bash
# Runs a command on a virtual X display (Xvfb, 1920 x 1080) of its own with a
# real window manager (openbox) and Qt's X11 platform, so that what depends on
# the desktop (frames, focus, keys) is what a user's desktop gives.
#
#   tools/with-desktop.sh COMMAND [ARGUMENT]...
#
# Exits with the command's status, or 1 when the display or the window
# manager did not come up.
set -euo pipefail

[ $# -ge 1 ] || { sed -n '2,9p' "$0" >&2; exit 2; }

work="$(mktemp -d)"
xvfb=""
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display number and tells it once it is ready.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" </dev/null >/dev/null 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 1 400); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "the virtual display did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

# Openbox runs its start-up command once it manages windows.
openbox --startup "touch $work/wm.ready" </dev/null >"$work/wm.log" 2>&1 &
wm=$!
for _ in $(seq 1 600); do
  [ -e "$work/wm.ready" ] && break
  sleep 0.05
done
[ -e "$work/wm.ready" ] || { cat "$work/wm.log" >&2; echo "the window manager did not start" >&2; exit 1; }

status=0
QT_QPA_PLATFORM=xcb "$@" || status=$?
exit "$status"
