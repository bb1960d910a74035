#!/usr/bin/env bash
# The measurements, run by bench/run.sh on a virtual X display with the demo
# stream on 127.0.0.1:8000 and a sound server at $BENCH_PULSE. Not meant to be
# started by hand. Every program runs as an unprivileged user with its own
# home, a clean environment and the same sound server.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(dirname "$HERE")"
. "$HERE/common.sh"
WORK="${BENCH_WORK:?run bench/run.sh}"

if [ -n "${BENCH_QUICK:-}" ]; then
  START_RUNS=2 CLICK_RUNS=2 PLAY_SECONDS=10 SWITCHES=10
else
  START_RUNS=7 CLICK_RUNS=5 PLAY_SECONDS=60 SWITCHES=1000
fi
SWITCHES="${BENCH_SWITCHES:-$SWITCHES}"
# Memory is taken as settled from this switch on.
SETTLED_SWITCH=$((SWITCHES < 200 ? SWITCHES / 2 : 200))

read_subscriber "$WORK"

now_us() { local t="$EPOCHREALTIME"; echo "${t/[.,]/}"; }
ms_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f\n", (b - a) / 1000 }'; }
note() { echo "bench: $*" >&2; }

# --- programs ----------------------------------------------------------------

home_of() { echo "$WORK/home-$1"; }

# A home per program, kept over its runs like a desktop user's.
prepare_home() {
  local home
  home="$(home_of "$1")"
  [ -d "$home" ] && return 0
  mkdir -p "$home/.config" "$home/run" "$home/.local/share/vlc/lua/intf"
  chmod 700 "$home/run"
  cp "$HERE/benchtime.lua" "$home/.local/share/vlc/lua/intf/"
  # VLC drops the user information of an address when the Icecast server
  # answers in its own dialect and asks for credentials again; from a
  # keystore file it gets the same login and password the player sends.
  local b64
  b64() { printf '%s' "$1" | base64 -w0; }
  printf '{protocol:%s,user:%s,server:%s,port:%s,realm:%s,authtype:%s}:%s' \
    "$(b64 icyx)" "$(b64 "$LOGIN")" "$(b64 127.0.0.1)" "$(b64 8000)" \
    "$(b64 'Icecast2 Server')" "$(b64 Basic)" "$(printf '%s\0' "$PASSWORD" | base64 -w0)" \
    >"$home/keystore"
  hand_over "$home"
}

if [ ! -x "$WORK/bin/Quorvane" ]; then
  mkdir -p "$WORK/bin" "$WORK/logs"
  cp "$BENCH_BUILD/Quorvane" "$BENCH_BUILD/timechange-probe.so" "$BENCH_BUILD/empty-window" "$WORK/bin/"
  chmod 755 "$WORK/bin" "$WORK/bin/"*
fi

# program name -> its command line; "ours" has no arguments by design.
command_of() {
  local home
  home="$(home_of "$1")"
  case "$1" in
    ours) echo "$WORK/bin/Quorvane" ;;
    floor) echo "$WORK/bin/empty-window" ;;
    vlc) echo "vlc --no-qt-privacy-ask --keystore=file_plaintext --keystore-file=$home/keystore" ;;
    cvlc) echo "cvlc --keystore=file_plaintext --keystore-file=$home/keystore" ;;
  esac
}

window_pattern() { case "$1" in ours) echo '^Quorvane$' ;; floor) echo '^Quorvane floor$' ;; vlc) echo 'VLC media player$' ;; esac; }

# launch NAME [VAR=value...] [-- extra arguments]: starts the program in the
# background (LAUNCHED_PID) with its output in the logs folder.
launch() {
  local name="$1" home envs=() args=()
  shift
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do envs+=("$1"); shift; done
  [ $# -gt 0 ] && shift && args=("$@")
  prepare_home "$name"
  home="$(home_of "$name")"
  local -a cmd
  read -r -a cmd <<<"$(command_of "$name")"
  (
    cd "$home"
    exec "${RUN_AS[@]}" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$home" XDG_CONFIG_HOME="$home/.config" \
      XDG_RUNTIME_DIR="$home/run" DISPLAY="$DISPLAY" PULSE_SERVER="$BENCH_PULSE" "${envs[@]}" \
      "${cmd[@]}" "${args[@]}"
  ) >>"$WORK/logs/$name.log" 2>&1 &
  LAUNCHED_PID=$!
}

stop_program() { # pid
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# Waits (up to 30 s) for the program's window to be mapped; prints its id.
wait_window() { # name pid
  local pattern deadline wid
  pattern="$(window_pattern "$1")"
  deadline=$(($(now_us) + 30000000))
  while :; do
    wid="$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1)" || true
    [ -n "$wid" ] && { echo "$wid"; return 0; }
    kill -0 "$2" 2>/dev/null || return 1
    [ "$(now_us)" -lt "$deadline" ] || return 1
    sleep 0.01
  done
}

wait_no_window() { # name
  local i
  for i in $(seq 1 300); do
    xdotool search --onlyvisible --name "$(window_pattern "$1")" >/dev/null 2>&1 || return 0
    sleep 0.01
  done
}

click_at() { # wid x y  (window coordinates)
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove "$((X + $2))" "$((Y + $3))" click 1
}

# Where the player's controls stand in its window, found once in a running
# window by their names for assistive technology (tools/accessible.py): the
# player runs for it on a session bus of its user with the desktop's
# accessibility turned on. The measured runs go without, as accessibility
# costs time.
CONTROLS="$WORK/controls"
locate_controls() {
  [ -s "$CONTROLS" ] && return 0
  prepare_home ours
  local home bus pid wid name centre X Y WIDTH HEIGHT SCREEN WINDOW
  home="$(home_of ours)"
  local -a as_user=("${RUN_AS[@]}" env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/run" DISPLAY="$DISPLAY")
  "${as_user[@]}" dbus-daemon --session --fork --print-address=3 --print-pid=4 \
    3>"$WORK/locate-bus" 4>"$WORK/locate-bus.pid"
  bus="$(head -n 1 "$WORK/locate-bus")"
  as_user+=(DBUS_SESSION_BUS_ADDRESS="$bus")
  "${as_user[@]}" dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
  launch ours DBUS_SESSION_BUS_ADDRESS="$bus"
  pid=$LAUNCHED_PID
  if wid="$(wait_window ours "$pid")"; then
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    for name in Play "Previous channel" "Next channel" Login "Hasło"; do
      centre="$("${as_user[@]}" /usr/bin/python3 "$ROOT/tools/accessible.py" centre "$name")" ||
        { note "no control named $name"; break; }
      set -- $centre
      echo "$name=$(($1 - X)) $(($2 - Y))" >>"$CONTROLS"
    done
  fi
  stop_program "$pid"
  kill "$(cat "$WORK/locate-bus.pid")" 2>/dev/null || true
}

# The middle of the named control: x y in window coordinates.
control_at() { sed -n "s/^$1=//p" "$CONTROLS"; }

type_credentials() { # wid
  click_at "$1" $(control_at Login)
  xdotool type --delay 20 "$LOGIN"
  click_at "$1" $(control_at "Hasło")
  xdotool type --delay 20 "$PASSWORD"
}

press() { # wid control-name
  click_at "$1" $(control_at "$2")
}

# Waits for the probe's first time-changed line of play number N.
wait_time_changed() { # probe-file play-number timeout-seconds
  local deadline=$(($(now_us) + $3 * 1000000))
  while ! grep -q "^T $2 " "$1" 2>/dev/null; do
    [ "$(now_us)" -lt "$deadline" ] || return 1
    sleep 0.005
  done
}

listeners_on_mount() {
  curl -s --max-time 5 "http://127.0.0.1:8000/status-json.xsl" |
    jq --arg m "$MOUNT" '[.icestats.source | if type == "array" then .[] else . end
                          | select(.listenurl | endswith($m)) | .listeners] | add // 0' 2>/dev/null || echo 0
}

sink_inputs() {
  "${RUN_AS[@]}" env -i PATH=/usr/bin:/bin HOME="$WORK" PULSE_SERVER="$BENCH_PULSE" \
    pactl list short sink-inputs 2>/dev/null | grep -c . || true
}

# Of the window thread (the process's first thread), voluntary and not.
context_switches() { awk '$1 ~ /ctxt_switches:$/ { s += $2 } END { print s + 0 }' "/proc/$1/status" 2>/dev/null || echo 0; }
# Shared libraries the process has mapped, and whether curl is one of them.
mapped_libraries() { awk '$6 ~ /\.so/ { print $6 }' "/proc/$1/maps" 2>/dev/null | sort -u | grep -c . || true; }
maps_curl() { grep -q '/libcurl[^/]*\.so' "/proc/$1/maps" 2>/dev/null && echo yes || echo no; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
status_kib() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

RESULTS="$WORK/results"
record() { echo "$1=$2" >>"$RESULTS"; }

# --- one start ----------------------------------------------------------------

if [ "${1:-}" = "window-once" ]; then
  name="$2" out="$3"
  wait_no_window "$name"
  t0="$(now_us)"
  launch "$name"
  pid=$LAUNCHED_PID
  if wait_window "$name" "$pid" >/dev/null; then
    ms_between "$t0" "$(now_us)" >>"$out"
    echo >>"$out"
  fi
  stop_program "$pid"
  exit 0
fi

: >"$RESULTS"
record load_start "$(cut -d' ' -f1-3 /proc/loadavg)"
median() { sort -n | awk 'NF { a[++n] = $1 } END { if (!n) print "n/a"; else if (n % 2) print a[(n + 1) / 2]; else print (a[n / 2] + a[n / 2 + 1]) / 2 }'; }

# --- 1. start to window shown -------------------------------------------------

# The programs take turns run by run, so that a change of the shared machine's
# load falls on each of them alike and their ratios hold.
measure_starts() { # names...
  local name run t0
  note "start to window: $*, in turn, $START_RUNS runs each after one warm-up each"
  for name in "$@"; do
    : >"$WORK/start-$name.txt"
    : >"$WORK/start-$name-whole.txt"
    bash "$HERE/measure.sh" window-once "$name" /dev/null
  done
  for run in $(seq 1 "$START_RUNS"); do
    for name in "$@"; do
      t0="$(now_us)"
      bash "$HERE/measure.sh" window-once "$name" "$WORK/start-$name.txt"
      ms_between "$t0" "$(now_us)" >>"$WORK/start-$name-whole.txt"
    done
  done
  for name in "$@"; do
    note "  $name: $(tr -s '\n' ' ' <"$WORK/start-$name.txt")ms"
    record "start_${name}_ms" "$(median <"$WORK/start-$name.txt")"
    record "start_${name}_whole_ms" "$(median <"$WORK/start-$name-whole.txt")"
  done
}

# --- 2. play to first time change --------------------------------------------

click_once_ours() {
  local probe="$WORK/probe-click-$1" wid pid t_click line
  : >"$probe"
  hand_over "$probe"
  launch ours QUORVANE_BENCH_PROBE="$probe" LD_PRELOAD="$WORK/bin/timechange-probe.so"
  pid=$LAUNCHED_PID
  if ! wid="$(wait_window ours "$pid")"; then
    stop_program "$pid"
    return 0
  fi
  sleep 1
  type_credentials "$wid"
  sleep 0.5
  t_click="$(now_us)"
  press "$wid" Play
  if wait_time_changed "$probe" 1 15; then
    local played changed
    played="$(awk '$1 == "P" && $2 == 1 { print $3; exit }' "$probe")"
    changed="$(awk '$1 == "T" && $2 == 1 { print $3; exit }' "$probe")"
    ms_between "$t_click" "$changed" >>"$WORK/click-ours.txt"
    ms_between "$played" "$changed" >>"$WORK/click-ours-engine.txt"
    record "click_ours_run$1_listeners" "$(listeners_on_mount)"
    record click_ours_curl "$(maps_curl "$pid")"
  else
    note "run $1: the player reported no playback time within 15 s"
  fi
  stop_program "$pid"
  wait_no_window ours
}

click_once_cvlc() {
  local out="$WORK/cvlc-marks-$1" fifo="$WORK/cvlc.fifo" t0 pid reader deadline
  rm -f "$fifo"
  mkfifo "$fifo"
  : >"$out"
  (while IFS= read -r line; do echo "$(now_us) $line"; done <"$fifo" >"$out") &
  reader=$!
  t0="$(now_us)"
  prepare_home cvlc
  (
    home="$(home_of cvlc)"
    cd "$home"
    exec "${RUN_AS[@]}" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$home" XDG_CONFIG_HOME="$home/.config" \
      XDG_RUNTIME_DIR="$home/run" DISPLAY="$DISPLAY" PULSE_SERVER="$BENCH_PULSE" \
      cvlc -I luaintf --lua-intf=benchtime --keystore=file_plaintext --keystore-file="$home/keystore" "$URL"
  ) >"$fifo" 2>>"$WORK/logs/cvlc.log" &
  pid=$!
  deadline=$(($(now_us) + 20000000))
  while ! grep -q '^[0-9]* TIME' "$out"; do
    [ "$(now_us)" -lt "$deadline" ] || break
    sleep 0.005
  done
  if grep -q '^[0-9]* TIME' "$out"; then
    ms_between "$t0" "$(awk '$2 == "TIME" { print $1; exit }' "$out")" >>"$WORK/click-cvlc.txt"
    ms_between "$(awk '$2 == "INPUT" { print $1; exit }' "$out")" "$(awk '$2 == "TIME" { print $1; exit }' "$out")" \
      >>"$WORK/click-cvlc-input.txt"
    record "click_cvlc_run$1_listeners" "$(listeners_on_mount)"
  else
    note "run $1: cvlc reported no playback time within 20 s"
  fi
  stop_program "$pid"
  wait "$reader" 2>/dev/null || true
}

measure_click() {
  local i
  local f
  for f in click-ours click-ours-engine click-cvlc click-cvlc-input; do
    : >"$WORK/$f.txt"
  done
  for i in $(seq 1 "$CLICK_RUNS"); do
    note "play to first time change: run $i of $CLICK_RUNS"
    click_once_ours "$i"
    sleep 1
    click_once_cvlc "$i"
    sleep 1
  done
  record click_ours_ms "$(median <"$WORK/click-ours.txt")"
  record click_ours_engine_ms "$(median <"$WORK/click-ours-engine.txt")"
  record click_cvlc_ms "$(median <"$WORK/click-cvlc.txt")"
  record click_cvlc_input_ms "$(median <"$WORK/click-cvlc-input.txt")"
  record click_ours_runs "$(grep -c . "$WORK/click-ours.txt" || true)"
  record click_cvlc_runs "$(grep -c . "$WORK/click-cvlc.txt" || true)"
}

# --- 3. CPU and peak memory over the playback ----------------------------------

measure_playback() { # name
  local name="$1" timefile="$WORK/time-$1.txt" home tpid pid wid deadline cpu0 cpu1 hz i
  note "CPU and memory: $name, ${PLAY_SECONDS} s of playback"
  prepare_home "$name"
  home="$(home_of "$name")"
  local -a cmd
  read -r -a cmd <<<"$(command_of "$name")"
  [ "$name" = ours ] || cmd+=("$URL")
  (
    cd "$home"
    exec /usr/bin/time -v -o "$timefile" "${RUN_AS[@]}" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$home" \
      XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run" DISPLAY="$DISPLAY" PULSE_SERVER="$BENCH_PULSE" \
      "${cmd[@]}"
  ) >>"$WORK/logs/$name.log" 2>&1 &
  tpid=$!
  pid=""
  for i in $(seq 1 500); do
    pid="$(cat "/proc/$tpid/task/$tpid/children" 2>/dev/null | awk '{ print $1 }')" || true
    [ -n "$pid" ] && break
    sleep 0.01
  done
  if [ "$name" = ours ] && wid="$(wait_window ours "$pid")"; then
    sleep 1
    type_credentials "$wid"
    press "$wid" Play
  fi
  # Playback has begun once the program's audio stream reaches the sound server.
  deadline=$(($(now_us) + 30000000))
  while [ "$(sink_inputs)" -lt 1 ]; do
    [ "$(now_us)" -lt "$deadline" ] || break
    sleep 0.05
  done
  if [ "$(sink_inputs)" -lt 1 ]; then
    note "$name: no audio reached the sound server within 30 s"
    record "play_${name}_ok" 0
  else
    record "play_${name}_ok" 1
  fi
  cpu0="$(cpu_ticks "$pid")"
  sleep "$PLAY_SECONDS"
  cpu1="$(cpu_ticks "$pid")"
  record "play_${name}_listeners" "$(listeners_on_mount)"
  record "play_${name}_hwm_kib" "$(status_kib "$pid" VmHWM)"
  hz="$(getconf CLK_TCK)"
  record "play_${name}_cpu_window_s" "$(awk -v a="$cpu0" -v b="$cpu1" -v hz="$hz" 'BEGIN { printf "%.2f", (b - a) / hz }')"
  kill -TERM "$pid" 2>/dev/null || true
  for i in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$tpid" 2>/dev/null || true
  record "play_${name}_cpu_total_s" "$(awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.2f", s }' "$timefile")"
  record "play_${name}_maxrss_kib" "$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$timefile")"
  while [ "$(sink_inputs)" -gt 0 ]; do sleep 0.1; done
  wait_no_window "$name" 2>/dev/null || true
}

# --- 4. memory over channel switches -------------------------------------------

measure_switches() {
  local probe="$WORK/probe-switches" pid wid i button failed=0 rss0 rssmid rsssettled rss1
  note "memory over $SWITCHES channel switches"
  : >"$probe"
  hand_over "$probe"
  launch ours QUORVANE_BENCH_PROBE="$probe" LD_PRELOAD="$WORK/bin/timechange-probe.so"
  pid=$LAUNCHED_PID
  if ! wid="$(wait_window ours "$pid")"; then
    stop_program "$pid"
    return 0
  fi
  sleep 1
  type_credentials "$wid"
  press "$wid" Play
  wait_time_changed "$probe" 1 15 || note "switches: the first play reported no playback time"
  sleep 5
  rss0="$(status_kib "$pid" VmRSS)"
  for i in $(seq 1 "$SWITCHES"); do
    if [ $((i % 2)) -eq 1 ]; then button="Next channel"; else button="Previous channel"; fi
    press "$wid" "$button"
    wait_time_changed "$probe" $((i + 1)) 10 || failed=$((failed + 1))
    [ "$i" -eq $((SWITCHES / 2)) ] && rssmid="$(status_kib "$pid" VmRSS)"
    [ "$i" -eq "$SETTLED_SWITCH" ] && rsssettled="$(status_kib "$pid" VmRSS)"
    [ $((i % 50)) -eq 0 ] && note "  $i switches"
  done
  sleep 5
  rss1="$(status_kib "$pid" VmRSS)"
  record switch_plays "$(grep -c '^P ' "$probe" || true)"
  record switch_failed "$failed"
  record switch_rss0_kib "$rss0"
  record switch_rssmid_kib "${rssmid:-0}"
  record switch_rsssettled_kib "${rsssettled:-0}"
  record switch_rss1_kib "$rss1"
  record switch_hwm_kib "$(status_kib "$pid" VmHWM)"
  stop_program "$pid"
}

# --- 5. idle: the window open, nothing playing, nobody touching it --------------

measure_idle() {
  local pid c0 c1 t0 t1 idle_seconds=20
  note "idle: ${idle_seconds} s with the window open and nothing playing"
  launch ours
  pid=$LAUNCHED_PID
  if ! wait_window ours "$pid" >/dev/null; then
    stop_program "$pid"
    return 0
  fi
  # The engine starts after the first picture; idle begins once it has.
  sleep 3
  c0="$(context_switches "$pid")" t0="$(cpu_ticks "$pid")"
  sleep "$idle_seconds"
  c1="$(context_switches "$pid")" t1="$(cpu_ticks "$pid")"
  record idle_switches "$((c1 - c0))"
  record idle_ticks "$((t1 - t0))"
  record idle_rss_kib "$(status_kib "$pid" VmRSS)"
  record idle_libraries "$(mapped_libraries "$pid")"
  record idle_curl "$(maps_curl "$pid")"
  stop_program "$pid"
  wait_no_window ours
}

# --- report -------------------------------------------------------------------

get() { awk -F= -v k="$1" '$1 == k { v = $2 } END { print (v == "" ? "n/a" : v) }' "$RESULTS"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a ~ /^[0-9.]+$/ && b ~ /^[0-9.]+$/ && b > 0) printf "%.2f", a / b; else print "n/a" }'; }
mib() { awk -v k="$1" 'BEGIN { if (k ~ /^[0-9.]+$/) printf "%.1f", k / 1024; else print "n/a" }'; }

report() {
  local row
  row() { printf '| %-46s | %9s | %9s | %9s | %8s | %8s |\n' "$@"; }
  echo
  echo "Quorvane against VLC $(dpkg-query -W -f='${Version}' vlc 2>/dev/null), $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs"
  echo
  row "Measure" "Quorvane" "cvlc" "vlc (Qt)" "ours/cvlc" "ours/vlc"
  row "----------------------------------------------" "---------" "---------" "---------" "--------" "--------"
  local s_o s_v
  s_o="$(get start_ours_ms)" s_v="$(get start_vlc_ms)"
  row "Start to window shown, ms (median of $START_RUNS)" "$s_o" "-" "$s_v" "-" "$(ratio "$s_o" "$s_v")"
  local s_f
  s_o="$(get start_ours_ms)" s_f="$(get start_floor_ms)"
  row "  empty Qt window (the floor), ms; ours/floor" "$s_f" "-" "-" "-" "$(ratio "$s_o" "$s_f")"
  s_o="$(get start_ours_whole_ms)" s_v="$(get start_vlc_whole_ms)"
  row "  same, whole run incl. kill (median), ms" "$s_o" "-" "$s_v" "-" "$(ratio "$s_o" "$s_v")"
  local c_o c_c
  c_o="$(get click_ours_ms)" c_c="$(get click_cvlc_ms)"
  row "Play to first time change, ms (median of $CLICK_RUNS)" "$c_o" "$c_c" "-" "$(ratio "$c_o" "$c_c")" "-"
  c_o="$(get click_ours_engine_ms)" c_c="$(get click_cvlc_input_ms)"
  row "  engine only: play call / input to time, ms" "$c_o" "$c_c" "-" "$(ratio "$c_o" "$c_c")" "-"
  local p_o p_c p_v
  p_o="$(get play_ours_cpu_window_s)" p_c="$(get play_cvlc_cpu_window_s)" p_v="$(get play_vlc_cpu_window_s)"
  row "CPU during ${PLAY_SECONDS} s of playback, s" "$p_o" "$p_c" "$p_v" "$(ratio "$p_o" "$p_c")" "$(ratio "$p_o" "$p_v")"
  p_o="$(get play_ours_cpu_total_s)" p_c="$(get play_cvlc_cpu_total_s)" p_v="$(get play_vlc_cpu_total_s)"
  row "CPU whole run (time -v user+sys), s" "$p_o" "$p_c" "$p_v" "$(ratio "$p_o" "$p_c")" "$(ratio "$p_o" "$p_v")"
  p_o="$(mib "$(get play_ours_maxrss_kib)")" p_c="$(mib "$(get play_cvlc_maxrss_kib)")" p_v="$(mib "$(get play_vlc_maxrss_kib)")"
  row "Peak memory (time -v max RSS), MiB" "$p_o" "$p_c" "$p_v" "$(ratio "$p_o" "$p_c")" "$(ratio "$p_o" "$p_v")"
  local r0 rm r1 growth
  r0="$(get switch_rss0_kib)" rm="$(get switch_rssmid_kib)" r1="$(get switch_rss1_kib)"
  growth="$(awk -v a="$r0" -v b="$r1" 'BEGIN { if (a ~ /^[0-9]+$/ && b ~ /^[0-9]+$/) printf "%+.1f", (b - a) / 1024; else print "n/a" }')"
  row "RSS growth over $SWITCHES channel switches, MiB" "$growth" "-" "-" "-" "-"
  local rs
  rs="$(get switch_rsssettled_kib)"
  growth="$(awk -v a="$rs" -v b="$r1" 'BEGIN { if (a ~ /^[0-9]+$/ && b ~ /^[0-9]+$/ && a > 0) printf "%+.1f", (b - a) / 1024; else print "n/a" }')"
  row "  from the ${SETTLED_SWITCH}th switch to the last, MiB" "$growth" "-" "-" "-" "-"
  echo
  echo "Idle 20 s, window open, nothing playing: $(get idle_switches) context switches of the window thread," \
    "$(get idle_ticks) CPU ticks (utime+stime, $(getconf CLK_TCK)/s), RSS $(mib "$(get idle_rss_kib)") MiB," \
    "$(get idle_libraries) shared libraries mapped, curl among them: $(get idle_curl); after a play: $(get click_ours_curl)."
  echo "Switches: RSS $(mib "$r0") MiB before, $(mib "$rs") MiB after $SETTLED_SWITCH, $(mib "$rm") MiB after" \
    "$((SWITCHES / 2)), $(mib "$r1") MiB after $SWITCHES" \
    "(peak $(mib "$(get switch_hwm_kib)") MiB); $(get switch_plays) starts, $(get switch_failed) without a time change within 10 s."
  echo "Playback check (listeners on $MOUNT at the end of each ${PLAY_SECONDS} s run): ours $(get play_ours_listeners)," \
    "cvlc $(get play_cvlc_listeners), vlc $(get play_vlc_listeners)."
  echo "Runs with a measured time change: ours $(get click_ours_runs) of $CLICK_RUNS, cvlc $(get click_cvlc_runs) of $CLICK_RUNS."
  echo "Load average (1, 5, 15 min) at the start: $(get load_start); at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
  echo "Ratios below 1 mean Quorvane is faster or smaller. Figures vary from run to run; nothing here is a pass mark."
}

PARTS=" ${BENCH_PARTS:-start idle click playback switches} "
part() { [[ "$PARTS" == *" $1 "* ]]; }
part start && measure_starts floor ours vlc
part idle && measure_idle
{ part click || part playback || part switches; } && locate_controls
part click && measure_click
if part playback; then
  measure_playback ours
  measure_playback cvlc
  measure_playback vlc
fi
part switches && measure_switches
report
