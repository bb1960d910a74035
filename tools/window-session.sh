#!/usr/bin/env bash
# Runs the player on a virtual X display (Xvfb) of 1920 x 1080 until its window is up,
# optionally takes a screenshot of the whole screen, then closes the window the
# way a person does (Alt+F4, the close command) and waits for the player to end.
#
#   tools/window-session.sh EXECUTABLE [--screenshot FILE.png]
#
# The player reads and writes its settings under the caller's XDG_CONFIG_HOME
# and XDG_DATA_HOME. Exits with the player's exit code, or 1 when the window
# never came up or the player did not end after the close command.
set -euo pipefail

executable="$1"
shift
screenshot=""
while [ $# -gt 0 ]; do
  case "$1" in
    --screenshot) screenshot="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

# A display of our own; the server picks a free number and tells it once it
# is ready, so sessions started side by side never share one.
work="$(mktemp -d)"
display_xvfb=""
player=""
cleanup() {
  [ -n "$player" ] && kill "$player" 2>/dev/null || true
  [ -n "$display_xvfb" ] && kill "$display_xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# On a test's network of its own the display listens on that network's socket
# alone: a socket file would be taken from a display of the same number elsewhere.
local_only=()
[ -z "${QUORVANE_TEST_OWN_NETWORK:-}" ] || local_only=(-nolisten unix)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp "${local_only[@]}" 3>"$work/display" 2>"$work/xvfb.log" &
display_xvfb=$!
for _ in $(seq 1 200); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "the virtual display did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"

# Not the test's offscreen platform: this one is seen on the X display.
QT_QPA_PLATFORM=xcb "$executable" &
player=$!

window="$(timeout 30 xdotool search --sync --onlyvisible --name '^Quorvane$' | head -n 1 || true)"
if [ -z "$window" ]; then
  echo "the player's window did not come up" >&2
  exit 1
fi
# Let it paint its rows, covers and buttons.
sleep 1.5

if [ -n "$screenshot" ]; then
  mkdir -p "$(dirname "$screenshot")"
  import -window root "$screenshot"
fi

# There is no window manager on the bare display: give the window the keyboard
# focus ourselves, then press Alt+F4.
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+F4

for _ in $(seq 1 200); do
  if ! kill -0 "$player" 2>/dev/null; then
    status=0
    wait "$player" || status=$?
    player=""
    exit "$status"
  fi
  sleep 0.1
done
echo "the player did not end after the close command" >&2
exit 1
