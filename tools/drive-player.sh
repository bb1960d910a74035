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
#   wm                     the same (a shorter name)
#   bus                    start a private session bus (dbus-run-session) for the
#                          session; later steps, and the player, use it
#   env NAME=VALUE         add NAME=VALUE to the environment of every later launch
#   accessibility          turn on the desktop's accessibility on the session bus
#                          (needs bus), as a screen reader does: players launched
#                          afterwards show their windows on the accessibility bus
#   accessible-tree        print the main window's accessible objects, one a line:
#                          depth, role, name, states, value (tools/accessible.py)
#   press NAME             do the accessible action (Press) of the control named NAME
#   click-on NAME          left click in the middle of the control named NAME, found
#                          in the running window by its accessible name
#   double-click-on NAME   the same, twice in quick succession
#   centre NAME            print the middle of the control named NAME: x y
#   locate ROLE NAME       print where the object of that accessible role and name
#                          stands: x y width height
#   launch EXECUTABLE      run the player on the display (settings under the
#                          caller's XDG_CONFIG_HOME and XDG_DATA_HOME) and wait for
#                          its main window, which then gets the keyboard focus
#   launch-entry FILE      start the player as a desktop does, from the desktop
#                          entry FILE (gio launch), and wait for its main window;
#                          prints the player's pid. It is not our child: its exit
#                          status cannot be known, so close only waits for its end
#   launch-hiding PATH EXECUTABLE
#                          the same, with PATH covered by an empty folder (or an
#                          empty file) for the player alone (a private mount
#                          namespace: root only)
#   launch-again EXECUTABLE SECONDS
#                          start the player a second time while the first runs;
#                          fails unless it ends with status 0 within SECONDS
#   windows                print how many top-level windows, shown or minimized,
#                          are captioned as the main window
#   active SECONDS         wait until the window manager names the main window
#                          the active one
#   blur                   take the focus away from the main window by minimizing it
#   click X Y              left click at client point X, Y of the main window
#   double-click X Y       the same, twice in quick succession
#   type TEXT              type TEXT into whatever has the keyboard focus
#   key KEY                press a key or chord in xdotool's names (ctrl+a, Home)
#   repeat N KEY           press KEY N times
#   screenshot FILE        the whole display as a PNG
#   wait-box SECONDS       wait for a second top-level window captioned as the
#                          main window (a message box); prints its id
#   no-box                 fail if such a window is up
#   wait-window TITLE SECONDS
#                          wait for a shown window titled exactly TITLE (a dialog
#                          of the player's own); prints its id
#   mpris METHOD           call METHOD of the player's MPRIS object on the session
#                          bus (needs bus) as a desktop's media controls do: Quit,
#                          Raise, Player.PlayPause...; fails unless it is answered
#                          with success
#   boxes                  print how many such windows are up
#   title                  print the main window's title
#   window-menu X Y KEY    open the window menu with a right click at client point
#                          X, Y, press KEY (an item's underlined letter) and wait
#                          until the menu is gone
#   close-box SECONDS      press Enter on the message box and wait until it is gone
#   frame                  print the main window's frame as the window manager
#                          reports it (left right top bottom; 0 0 0 0 with none)
#                          and its client area's place on the screen (x y)
#   alive                  fail unless the player still runs
#   ended SECONDS          wait for the player to end by itself; fails unless it
#                          ended within SECONDS with status 0
#   close SECONDS          Alt+F4 on the main window (the close command), wait for
#                          the player to end; fails unless it ended with status 0
#   kill                   end the player at once, if it runs
#   end                    end the player and the display
#
# Points are relative to the player's own X window, which is the client area
# with or without a window manager's frame around it. Controls are found in the
# running window by their accessible names (tools/accessible.py), which needs
# the bus and accessibility steps before the launch.
set -euo pipefail

# Every X request of a step has a limit: a window that never appears or never
# takes the focus fails the step instead of holding the caller past its own.
xdotool() { timeout 20 /usr/bin/xdotool "$@"; }

[ $# -ge 2 ] || { sed -n '2,84p' "$0" >&2; exit 2; }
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
  if [ -s "$session/bus" ]; then
    DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$session/bus")"
    export DBUS_SESSION_BUS_ADDRESS
  fi
}

# The state and start time of process PID: "S 4711" (fields 3 and 22 of its
# stat, the start in clock ticks after boot); empty when there is none. A
# pid with its start time names one process for good, whereas the pid alone
# may have been given to any later process.
process_stamp() {
  local stat
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 0
  stat="${stat##*) }"
  # shellcheck disable=SC2086
  set -- $stat
  echo "$1 ${20}"
}

# Whether process PID, started at START, still runs (a zombie does not).
is_running() {
  local stamp
  [ -n "$2" ] || return 1
  stamp="$(process_stamp "$1")"
  [ -n "$stamp" ] && [ "${stamp#* }" = "$2" ] && [ "${stamp%% *}" != Z ]
}

# Pid files hold "pid starttime".
record_pid() { # file pid
  local stamp
  stamp="$(process_stamp "$2")"
  echo "$2 ${stamp#* }" >"$1"
}

# Reads a pid file into recorded_pid and recorded_start; false when it is
# missing, empty or damaged. Pid 0 never comes out: signalled, it would be
# the caller's own process group.
read_pid_file() {
  recorded_pid=""
  recorded_start=""
  { read -r recorded_pid recorded_start <"$1"; } 2>/dev/null || true
  case "$recorded_pid" in "" | *[!0-9]* | 0*) return 1 ;; esac
  [ -n "$recorded_start" ]
}

# The pid in FILE while that very process runs; nothing otherwise.
live_pid() {
  read_pid_file "$1" && is_running "$recorded_pid" "$recorded_start" && echo "$recorded_pid"
  return 0
}

# The process group led by the process in FILE, to be signalled as a whole:
# while its leader is that very process, or once no process has the leader's
# pid at all; a pid stays taken while a group of that number has members, so
# those can only be what the leader left. Nothing otherwise.
live_group() {
  read_pid_file "$1" || return 0
  local stamp
  stamp="$(process_stamp "$recorded_pid")"
  if [ -z "$stamp" ] || [ "${stamp#* }" = "$recorded_start" ]; then
    echo "$recorded_pid"
  fi
  return 0
}

player_running() {
  [ ! -e "$session/player.status" ] && [ -n "$(live_pid "$session/player.pid")" ]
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
  # On a test's network of its own it listens on that network's socket alone:
  # a socket file would be taken from a display of the same number elsewhere.
  local local_only=()
  [ -z "${QUORVANE_TEST_OWN_NETWORK:-}" ] || local_only=(-nolisten unix)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp "${local_only[@]}" 3>"$session/display.new" </dev/null >/dev/null 2>"$session/xvfb.log" &
  record_pid "$session/xvfb.pid" $!
  poll 20 test -s "$session/display.new" || { cat "$session/xvfb.log" >&2; fail "the virtual display did not start"; }
  mv "$session/display.new" "$session/display"
  # Whatever this session started goes with its owner, should the owner die first.
  # The owner is known by its start time too: its pid may be another's later.
  local owner_start
  owner_start="$(process_stamp "$owner")"
  owner_start="${owner_start#* }"
  setsid bash -c "$(declare -f process_stamp is_running)"'
    while is_running "$1" "$2"; do sleep 1; done; exec "$3" "$4" end' \
    watch "$owner" "$owner_start" "$(readlink -f "$0")" "$session" </dev/null >/dev/null 2>&1 &
  record_pid "$session/watch.pid" $!
}

step_window_manager() {
  use_display
  [ ! -s "$session/wm.pid" ] || fail "the session already has a window manager"
  rm -f "$session/wm.ready"
  # Openbox runs its start-up command once it manages windows.
  setsid openbox --sm-disable --startup "touch $session/wm.ready" </dev/null >"$session/wm.log" 2>&1 &
  record_pid "$session/wm.pid" $!
  poll 30 test -e "$session/wm.ready" || { cat "$session/wm.log" >&2; fail "the window manager did not start"; }
}

step_bus() {
  [ ! -s "$session/bus.pid" ] || fail "the session already has a bus"
  rm -f "$session/bus.new"
  setsid dbus-run-session -- sh -c 'echo "$DBUS_SESSION_BUS_ADDRESS" >"$1.new" && mv "$1.new" "$1" && exec sleep 2147483647' \
    bus "$session/bus" </dev/null >"$session/bus.log" 2>&1 &
  record_pid "$session/bus.pid" $!
  poll 20 test -s "$session/bus" || { cat "$session/bus.log" >&2; fail "the session bus did not start"; }
}

step_accessibility() {
  use_display
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "no session bus: run the bus step first"
  # Starts the accessibility bus (its launcher is activated on the session bus).
  timeout 20 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true \
    >"$session/accessibility.log" 2>&1 || { cat "$session/accessibility.log" >&2; fail "accessibility did not turn on"; }
}

accessible() {
  use_display
  # The distribution's interpreter, which has the accessibility client.
  timeout 60 /usr/bin/python3 "$(dirname "$(readlink -f "$0")")/accessible.py" "$@"
}

step_click_on() { # name clicks
  local centre
  use_display
  centre="$(accessible centre "$1")" || fail "no control named $1"
  set -- $centre "$2"
  # No --sync: it waits forever when the pointer already stands there.
  xdotool mousemove "$1" "$2" click --repeat "$3" --delay 80 1
}

# The main window's place on the screen: x y.
window_origin() {
  local window
  window="$(main_window)"
  echo "$(xwininfo -id "$window" | sed -n 's/^ *Absolute upper-left X: *//p')" \
       "$(xwininfo -id "$window" | sed -n 's/^ *Absolute upper-left Y: *//p')"
}

step_centre() {
  local centre origin
  use_display
  centre="$(accessible centre "$1")" || fail "no control named $1"
  origin="$(window_origin)"
  set -- $centre $origin
  echo "$(($1 - $3)) $(($2 - $4))"
}

step_locate() {
  local extents origin
  use_display
  extents="$(accessible extents "$1" "$2")" || fail "no $1 named $2"
  origin="$(window_origin)"
  set -- $extents $origin
  echo "$(($1 - $5)) $(($2 - $6)) $3 $4"
}

step_launch_again() {
  local executable="$1" seconds="$2"
  use_display
  player_running || fail "the first player is not running"
  local status=0
  QT_QPA_PLATFORM=xcb timeout --kill-after=2 "$seconds" "$executable" </dev/null >"$session/second.log" 2>&1 || status=$?
  [ "$status" = 0 ] || { cat "$session/second.log" >&2; fail "the second start ended with status $status"; }
}

step_windows() {
  use_display
  local id count=0
  for id in $(xdotool search --name "$caption" 2>/dev/null || true); do
    # Shown or minimized: a window the user has.
    xprop -id "$id" WM_STATE 2>/dev/null | grep -Eq 'window state: (Normal|Iconic)' && count=$((count + 1))
  done
  echo "$count"
}

main_window_active() {
  local active
  active="$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | sed -n 's/.*window id # //p')"
  [ -n "$active" ] && [ $((active)) -eq "$(main_window)" ]
}

step_active() {
  use_display
  poll "$1" main_window_active || fail "the main window is not the active one (active: $(xprop -root _NET_ACTIVE_WINDOW 2>&1))"
}

step_blur() {
  use_display
  xdotool windowminimize --sync "$(main_window)"
  ! main_window_active || fail "the main window is still active"
}

step_launch() { # [hidden folder or file] executable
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
  local -a environment=()
  [ -s "$session/player.env" ] && mapfile -t environment <"$session/player.env"
  if [ -n "$hide" ]; then
    # A folder is covered by an empty folder, a file by an empty file.
    local empty="$session/empty"
    if [ -d "$hide" ]; then
      mkdir -p "$empty"
    else
      empty="$session/empty-file"
      : >"$empty"
    fi
    command=(unshare --mount --propagation private sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"'
             hide "$empty" "$hide" "$executable")
  fi
  # Its own process group, so that kill and end reach everything it started;
  # the wrapper keeps the exit status, 128 + signal after a crash.
  rm -f "$session/adopted"
  QT_QPA_PLATFORM=xcb setsid bash -c '"$@" >>"$STATUS_DIR/player.log" 2>&1; echo $? >"$STATUS_DIR/player.status"' \
    player env "${environment[@]}" "${command[@]}" </dev/null >/dev/null 2>&1 &
  record_pid "$session/player.pid" $!
  await_main_window
}

# Waits for the player's main window and records it.
await_main_window() {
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
  [ -s "$session/wm.pid" ] || xdotool windowfocus --sync "$window"
}

step_launch_entry() {
  local entry="$1"
  use_display
  player_running && fail "the player already runs"
  rm -f "$session/player.status" "$session/window" "$session/player.pid"
  local -a environment=()
  [ -s "$session/player.env" ] && mapfile -t environment <"$session/player.env"
  local status=0
  env QT_QPA_PLATFORM=xcb "${environment[@]}" timeout 20 gio launch "$entry" </dev/null >>"$session/player.log" 2>&1 || status=$?
  [ "$status" = 0 ] || { cat "$session/player.log" >&2; fail "gio launch ended with status $status"; }
  touch "$session/adopted"
  await_main_window
  local pid
  pid="$(xdotool getwindowpid "$(main_window)")"
  [ -n "$pid" ] || fail "the main window names no process"
  record_pid "$session/player.pid" "$pid"
  echo "$pid"
}

step_env() {
  case "$1" in
    *=*) echo "$1" >>"$session/player.env" ;;
    *) fail "not NAME=VALUE: $1" ;;
  esac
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

window_titled() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 | grep .; }

step_wait_window() {
  use_display
  poll "$2" window_titled "$1" >/dev/null || fail "no window titled $1 within $2 s"
  window_titled "$1"
}

step_mpris() {
  use_display
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "no session bus: run the bus step first"
  timeout 30 dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.quorvane /org/mpris/MediaPlayer2 \
    "org.mpris.MediaPlayer2.$1" >"$session/mpris.log" 2>&1 || { cat "$session/mpris.log" >&2; fail "$1 was not answered with success"; }
}

step_title() {
  use_display
  xdotool getwindowname "$(main_window)"
}

step_boxes() {
  use_display
  boxes | wc -l
}

# The window menu: a window of the player's own that the window manager does not frame.
menu_open() {
  local id
  for id in $(xdotool search --onlyvisible --class '^Quorvane$' 2>/dev/null || true); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
  done
  return 1
}
menu_closed() { ! menu_open; }

step_window_menu() {
  use_display
  local window
  window="$(main_window)"
  menu_closed || fail "a menu is already open"
  xdotool mousemove --window "$window" "$1" "$2" click 3
  poll 10 menu_open || fail "the window menu did not open"
  xdotool key --clearmodifiers "$3"
  poll 10 menu_closed || fail "the window menu is still open after $3"
}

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

# Our own launch's wrapper writes the status as it ends, unless it was
# killed; an adopted player leaves nothing but its end.
player_ended() {
  [ -e "$session/player.status" ] && [ ! -e "$session/adopted" ] && return 0
  [ -z "$(live_pid "$session/player.pid")" ]
}

ended_status() {
  cat "$session/player.status" 2>/dev/null || echo "unknown (killed)"
}

step_close() {
  use_display
  step_alive
  local window
  window="$(main_window)"
  if [ -s "$session/wm.pid" ]; then
    # Through the window manager, which also brings back a minimized window.
    xdotool windowactivate --sync "$window"
  else
    xdotool windowfocus --sync "$window"
  fi
  xdotool key --clearmodifiers alt+F4
  poll "$1" player_ended || fail "the player did not end within $1 s of the close command"
  [ ! -e "$session/adopted" ] || return 0
  local status
  status="$(ended_status)"
  [ "$status" = 0 ] || { cat "$session/player.log" >&2 || true; fail "the player ended with status $status"; }
}

step_ended() {
  poll "$1" player_ended || fail "the player did not end within $1 s"
  [ ! -e "$session/adopted" ] || return 0
  local status
  status="$(ended_status)"
  [ "$status" = 0 ] || { cat "$session/player.log" >&2 || true; fail "the player ended with status $status"; }
}

# Only what the pid files name, and only while it is that very process: a
# pid file left behind, or a pid since given to another process, ends nothing.
step_kill() {
  local pid group
  pid="$(live_pid "$session/player.pid")"
  group="$(live_group "$session/player.pid")"
  if [ -e "$session/adopted" ] && [ -n "$pid" ]; then
    kill -KILL "$pid" 2>/dev/null || true
  fi
  [ -z "$group" ] || kill -KILL -- "-$group" 2>/dev/null || true
  if [ -n "$pid$group" ]; then
    poll 10 player_ended || true
  fi
  rm -f "$session/player.pid"
}

step_end() {
  step_kill
  local f group pid
  for f in wm bus; do
    group="$(live_group "$session/$f.pid")"
    [ -z "$group" ] || kill -TERM -- "-$group" 2>/dev/null || true
    rm -f "$session/$f.pid" "$session/$f"
  done
  pid="$(live_pid "$session/xvfb.pid")"
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  rm -f "$session/xvfb.pid" "$session/display"
  pid="$(live_pid "$session/watch.pid")"
  rm -f "$session/watch.pid"
  # The watcher ends the session by becoming this very call.
  if [ -n "$pid" ] && [ "$pid" != "$$" ] && [ "$pid" != "$PPID" ]; then
    kill "$pid" 2>/dev/null || true
  fi
}

export STATUS_DIR="$session"
while [ $# -gt 0 ]; do
  step="$1"
  shift
  case "$step" in
    display) step_display "$1"; shift ;;
    wm) step_window_manager ;;
    bus) step_bus ;;
    env) step_env "$1"; shift ;;
    accessibility) step_accessibility ;;
    accessible-tree) accessible tree ;;
    press) accessible press "$1"; shift ;;
    click-on) step_click_on "$1" 1; shift ;;
    double-click-on) step_click_on "$1" 2; shift ;;
    centre) step_centre "$1"; shift ;;
    locate) step_locate "$1" "$2"; shift 2 ;;
    launch) step_launch "$1"; shift ;;
    launch-entry) step_launch_entry "$1"; shift ;;
    window-menu) step_window_menu "$1" "$2" "$3"; shift 3 ;;
    boxes) step_boxes ;;
    title) step_title ;;
    launch-again) step_launch_again "$1" "$2"; shift 2 ;;
    windows) step_windows ;;
    active) step_active "$1"; shift ;;
    blur) step_blur ;;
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
    wait-window) step_wait_window "$1" "$2"; shift 2 ;;
    mpris) step_mpris "$1"; shift ;;
    ended) step_ended "$1"; shift ;;
    close-box) step_close_box "$1"; shift ;;
    alive) step_alive ;;
    close) step_close "$1"; shift ;;
    kill) step_kill ;;
    end) step_end ;;
    *) fail "unknown step: $step" ;;
  esac
done
