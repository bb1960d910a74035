#!/usr/bin/env bash
# Drives the real player on a virtual X display of its own, the way a person
# would: clicks, typing and keys through xdotool, screenshots through import.
# One session lives in a directory of its own and outlasts each call, so a
# test can check the world between steps.
#
#   tools/drive-player.sh SESSION_DIR STEP [ARGUMENT]... [STEP [ARGUMENT]...]...
#
# Steps, run in order; the first that fails ends the call with status 1:
#   display OWNER_PID      start Xvfb (1920 x 1080) for the session; everything the
#                          session runs goes away once process OWNER_PID has ended
#   window-manager         start openbox on the display and wait until it manages
#                          windows (its frame: title bar and border)
#   launch EXECUTABLE      run the player on the display (settings under the
#                          caller's XDG_CONFIG_HOME and XDG_DATA_HOME) and wait for
#                          its main window, which then gets the keyboard focus
#   launch-hiding DIR EXECUTABLE
#                          the same, with DIR covered by an empty folder for the
#                          player alone (a private mount namespace: root only)
#   click X Y              left click at client point X, Y of the main window
#   double-click X Y       the same, twice in quick succession
#   type TEXT              type TEXT into whatever has the keyboard focus
#   key KEY                press a key or chord in xdotool's names (ctrl+a, Home)
#   repeat N KEY           press KEY N times
#   screenshot FILE        the whole display as a PNG
#   wait-box SECONDS       wait for a second top-level window captioned as the
#                          main window (a message box); prints its id
#   no-box                 fail if such a window is up
#   close-box SECONDS      press Enter on the message box and wait until it is gone
#   frame                  print the main window's frame as the window manager
#                          reports it (left right top bottom; 0 0 0 0 with none)
#                          and its client area's place on the screen (x y)
#   alive                  fail unless the player still runs
#   close SECONDS          Alt+F4 on the main window (the close command), wait for
#                          the player to end; fails unless it ended with status 0
#   kill                   end the player at once, if it runs
#   end                    end the player and the display
#
# Points are relative to the player's own X window, which is the client area
# with or without a window manager's frame around it.
set -euo pipefail

[ $# -ge 2 ] || { sed -n '2,40p' "$0" >&2; exit 2; }
session="$1"
shift
mkdir -p "$session"
session="$(cd "$session" && pwd -P)"
caption='^Quorvane$'

fail() {
  echo "drive-player: $*" >&2
  exit 1
}

use_display() {
  [ -s "$session/display" ] || fail "no display: run the display step first"
  export DISPLAY=":$(head -n 1 "$session/display")"
}

player_running() {
  [ -s "$session/player.pid" ] && [ ! -e "$session/player.status" ] && kill -0 "$(cat "$session/player.pid")" 2>/dev/null
}

main_window() {
  [ -s "$session/window" ] || fail "no main window recorded"
  cat "$session/window"
}

# Visible top-level windows captioned like the main window, other than it.
boxes() {
  local main id
  main="$(main_window)"
  for id in $(xdotool search --onlyvisible --name "$caption" 2>/dev/null || true); do
    [ "$id" != "$main" ] && echo "$id"
  done
  return 0
}

# Polls a command every 0.1 s until it succeeds or SECONDS pass.
poll() {
  local seconds="$1"
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

step_display() {
  local owner="$1"
  [ ! -s "$session/display" ] || fail "the session already has a display"
  # The server picks a free display number and tells it once it is ready.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$session/display.new" </dev/null >/dev/null 2>"$session/xvfb.log" &
  echo $! >"$session/xvfb.pid"
  poll 20 test -s "$session/display.new" || { cat "$session/xvfb.log" >&2; fail "the virtual display did not start"; }
  mv "$session/display.new" "$session/display"
  # Whatever this session started goes with its owner, should the owner die first.
  setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done; exec "$2" "$3" end' \
    watch "$owner" "$(readlink -f "$0")" "$session" </dev/null >/dev/null 2>&1 &
  echo $! >"$session/watch.pid"
}

step_window_manager() {
  use_display
  [ ! -s "$session/wm.pid" ] || fail "the session already has a window manager"
  rm -f "$session/wm.ready"
  # Openbox runs its start-up command once it manages windows.
  setsid openbox --startup "touch $session/wm.ready" </dev/null >"$session/wm.log" 2>&1 &
  echo $! >"$session/wm.pid"
  poll 30 test -e "$session/wm.ready" || { cat "$session/wm.log" >&2; fail "the window manager did not start"; }
}

step_launch() { # [hidden dir] executable
  local hide="" executable
  if [ $# -eq 2 ]; then
    hide="$1"
    executable="$2"
  else
    executable="$1"
  fi
  use_display
  player_running && fail "the player already runs"
  rm -f "$session/player.status" "$session/window"
  local -a command=("$executable")
  if [ -n "$hide" ]; then
    mkdir -p "$session/empty"
    command=(unshare --mount --propagation private sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"'
             hide "$session/empty" "$hide" "$executable")
  fi
  # Its own process group, so that kill and end reach everything it started;
  # the wrapper keeps the exit status, 128 + signal after a crash.
  QT_QPA_PLATFORM=xcb setsid bash -c '"$@" >>"$STATUS_DIR/player.log" 2>&1; echo $? >"$STATUS_DIR/player.status"' \
    player "${command[@]}" </dev/null >/dev/null 2>&1 &
  echo $! >"$session/player.pid"
  local window=""
  local deadline=$((SECONDS + 60))
  while [ -z "$window" ]; do
    if [ -e "$session/player.status" ]; then
      cat "$session/player.log" >&2 || true
      fail "the player ended with status $(cat "$session/player.status") before its window came up"
    fi
    [ "$SECONDS" -lt "$deadline" ] || fail "the player's window did not come up"
    window="$(xdotool search --onlyvisible --name "$caption" 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] || sleep 0.1
  done
  echo "$window" >"$session/window"
  # No window manager gives the focus: take it the way one would.
  xdotool windowfocus --sync "$window"
}

step_click() {
  use_display
  local window
  window="$(main_window)"
  # No --sync: it waits forever when the pointer already stands there.
  xdotool mousemove --window "$window" "$1" "$2" click 1
}

step_double_click() {
  use_display
  local window
  window="$(main_window)"
  xdotool mousemove --window "$window" "$1" "$2" click --repeat 2 --delay 80 1
}

step_frame() {
  use_display
  local window extents
  window="$(main_window)"
  extents="$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/^_NET_FRAME_EXTENTS(CARDINAL) = //p' | tr -d ',')"
  # The property's order is left, right, top, bottom.
  [ -n "$extents" ] || extents="0 0 0 0"
  local x y
  x="$(xwininfo -id "$window" | sed -n 's/^ *Absolute upper-left X: *//p')"
  y="$(xwininfo -id "$window" | sed -n 's/^ *Absolute upper-left Y: *//p')"
  set -- $extents
  echo "$1 $2 $3 $4 $x $y"
}

step_type() {
  use_display
  xdotool type --delay 15 -- "$1"
}

step_key() {
  use_display
  xdotool key --clearmodifiers "$1"
}

step_repeat() {
  use_display
  xdotool key --clearmodifiers --repeat "$1" --delay 15 "$2"
}

step_screenshot() {
  use_display
  mkdir -p "$(dirname "$1")"
  import -window root "$1"
}

has_box() { [ -n "$(boxes)" ]; }

step_wait_box() {
  use_display
  poll "$1" has_box || fail "no message box within $1 s"
  boxes | head -n 1
}

step_no_box() {
  use_display
  ! has_box || fail "a message box is up"
}

no_box() { ! has_box; }

step_close_box() {
  use_display
  local box
  box="$(boxes | head -n 1)"
  [ -n "$box" ] || fail "no message box to close"
  xdotool windowfocus --sync "$box"
  xdotool key --clearmodifiers Return
  poll "$1" no_box || fail "the message box is still up after $1 s"
  # The main window has the keyboard again.
  xdotool windowfocus --sync "$(main_window)"
}

step_alive() {
  player_running || fail "the player is not running (status $(cat "$session/player.status" 2>/dev/null || echo unknown))"
}

player_ended() { [ -e "$session/player.status" ]; }

step_close() {
  use_display
  step_alive
  local window
  window="$(main_window)"
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers alt+F4
  poll "$1" player_ended || fail "the player did not end within $1 s of the close command"
  local status
  status="$(cat "$session/player.status")"
  [ "$status" = 0 ] || { cat "$session/player.log" >&2 || true; fail "the player ended with status $status"; }
}

step_kill() {
  if [ -s "$session/player.pid" ]; then
    kill -KILL -- "-$(cat "$session/player.pid")" 2>/dev/null || true
    poll 10 player_ended || true
    rm -f "$session/player.pid"
  fi
}

step_end() {
  step_kill
  if [ -s "$session/wm.pid" ]; then
    kill "$(cat "$session/wm.pid")" 2>/dev/null || true
    rm -f "$session/wm.pid"
  fi
  if [ -s "$session/xvfb.pid" ]; then
    kill "$(cat "$session/xvfb.pid")" 2>/dev/null || true
    rm -f "$session/xvfb.pid" "$session/display"
  fi
  if [ -s "$session/watch.pid" ]; then
    local watcher
    watcher="$(cat "$session/watch.pid")"
    rm -f "$session/watch.pid"
    [ "$watcher" != "$$" ] && [ "$watcher" != "$PPID" ] && kill "$watcher" 2>/dev/null || true
  fi
}

export STATUS_DIR="$session"
while [ $# -gt 0 ]; do
  step="$1"
  shift
  case "$step" in
    display) step_display "$1"; shift ;;
    launch) step_launch "$1"; shift ;;
    launch-hiding) step_launch "$1" "$2"; shift 2 ;;
    window-manager) step_window_manager ;;
    click) step_click "$1" "$2"; shift 2 ;;
    double-click) step_double_click "$1" "$2"; shift 2 ;;
    frame) step_frame ;;
    type) step_type "$1"; shift ;;
    key) step_key "$1"; shift ;;
    repeat) step_repeat "$1" "$2"; shift 2 ;;
    screenshot) step_screenshot "$1"; shift ;;
    wait-box) step_wait_box "$1"; shift ;;
    no-box) step_no_box ;;
    close-box) step_close_box "$1"; shift ;;
    alive) step_alive ;;
    close) step_close "$1"; shift ;;
    kill) step_kill ;;
    end) step_end ;;
    *) fail "unknown step: $step" ;;
  esac
done
