#!/usr/bin/env bash
# Outages of the stream server under the real player, and the start of a
# stream against the engine fetching it itself. A benchmark, not a test: it
# prints figures and fails only when it cannot run at all.
#
#   10 outages of 3 to 60 s (the server stopped and started again, or frozen
#   with SIGSTOP and thawed with SIGCONT, in turn), each measured for
#     - the longest gap between the engine's time changes,
#     - the time from the server's return to live audio (the window title
#       losing its "offline" word, which happens as the feed goes back to the
#       server's pages),
#     - the connections to the server made while it was away;
#   CPU of the player over 60 s of live play with the disk cache and again
#   with the cache kept in memory, and over the whole outage run;
#   the cache's size on disk at the end;
#   click to first time change of the player, against play call to first time
#   change of the engine opening the http address itself (the way the player
#   used to start; engine-fetch-start.c, built here for the comparison only);
#   the subscriber's own relay killed under the player built with relays (the
#   tests' quorvane_with_relays, against two relays of the server): the longest
#   gap between the engine's time changes, on a channel played for the first
#   time and on one played before, whose cache is there to play; and the same
#   relay frozen with SIGSTOP instead (its connection open, bringing nothing).
#
# Usage: bench/outage.sh            (BENCH_QUICK=1: 4 outages of 3 to 12 s;
#                                   BENCH_PARTS="live outages clicks relays": which parts;
#                                   BENCH_BUILD=DIR: a build folder of the tests' own,
#                                   used as it is instead of a Release build of its own)
#
# Like bench/run.sh it needs port 8000: as root it takes a private network
# namespace, otherwise the port must be free.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
BUILD="${BENCH_BUILD:+$(readlink -f "$BENCH_BUILD")}"
BUILD="${BUILD:-$ROOT/build-bench}"
HERE="$ROOT/bench"
. "$HERE/common.sh"

if [ "${1:-}" != "--in-private-network" ] && [ "${1:-}" != "--measure" ]; then
  bash tools/install-deps.sh
  for p in jq time; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || {
      s=""; [ "$(id -u)" -ne 0 ] && s=sudo
      DEBIAN_FRONTEND=noninteractive $s apt-get install -y -qq --no-install-recommends "$p" >/dev/null
    }
  done
  echo "bench: building the player in $BUILD" >&2
  if [ -z "${BENCH_BUILD:-}" ]; then
    # The player with relays is built with the tests only.
    tests=OFF
    [[ " ${BENCH_PARTS:-live outages clicks relays} " == *" relays "* ]] && tests=ON
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_TESTS=$tests >/dev/null
  fi
  targets=(Quorvane)
  grep -q '^QUORVANE_BUILD_TESTS:BOOL=ON' "$BUILD/CMakeCache.txt" && targets+=(quorvane_with_relays)
  cmake --build "$BUILD" -j2 --target "${targets[@]}" >/dev/null
  gcc -O2 -Wall -Wextra -shared -fPIC -o "$BUILD/timechange-probe.so" tests/support/timechange-probe.c -ldl
  # shellcheck disable=SC2046
  gcc -O2 -Wall -Wextra -o "$BUILD/engine-fetch-start" bench/engine-fetch-start.c $(pkg-config --cflags --libs libvlc)
  if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
    exec unshare --net bash "$ROOT/bench/outage.sh" --in-private-network
  fi
  if cat /proc/net/tcp /proc/net/tcp6 2>/dev/null | awk '$4 == "0A" && $2 ~ /:1F40$/ { f = 1 } END { exit !f }'; then
    echo "bench: port 8000 is in use; run again when it is free." >&2
    exit 2
  fi
  set -- --serve
fi

now_us() { local t="$EPOCHREALTIME"; echo "${t/[.,]/}"; }
ms_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f\n", (b - a) / 1000 }'; }
note() { echo "bench: $*" >&2; }
median() { sort -n | awk 'NF { a[++n] = $1 } END { if (!n) print "n/a"; else if (n % 2) print a[(n + 1) / 2]; else print (a[n / 2] + a[n / 2 + 1]) / 2 }'; }

# --- serving: sound server, stream server, virtual display -------------------

if [ "${1:-}" = "--in-private-network" ] || [ "${1:-}" = "--serve" ]; then
  [ "$1" = "--in-private-network" ] && ip link set lo up
  work="$(mktemp -d /tmp/quorvane-outage.XXXXXX)"
  chmod 755 "$work"
  trap cleanup EXIT
  trap 'exit 130' INT TERM
  mkdir -p "$work/server"
  chmod 755 "$work/server"
  start_sound_server "$work"
  mkdir -p "$BUILD/bench-audio-cache"
  bash "$ROOT/tools/demo-server.sh" start --port 8000 --dir "$work/server" --watch-pid $$ \
    --audio-cache "$BUILD/bench-audio-cache" >"$work/server.info"
  export BENCH_WORK="$work"
  xvfb-run -a -s "-ac -screen 0 1280x1024x24 -nolisten tcp" bash "$ROOT/bench/outage.sh" --measure
  exit 0
fi

# --- measuring (on the virtual display) ----------------------------------------

WORK="${BENCH_WORK:?}"
if [ -n "${BENCH_QUICK:-}" ]; then
  OUTAGES=(3 6 9 12) LIVE_SECONDS=20 CLICK_RUNS=2
else
  OUTAGES=(3 5 8 12 18 25 33 42 50 60) LIVE_SECONDS=60 CLICK_RUNS=5
fi
SETTLE_SECONDS=8
read_subscriber "$WORK"
SERVER_DIR="$WORK/server"
ICECAST_PID_FILE="$SERVER_DIR/run/icecast.pid"
mkdir -p "$WORK/bin" "$WORK/logs"
cp "$BUILD/Quorvane" "$BUILD/timechange-probe.so" "$BUILD/engine-fetch-start" "$WORK/bin/"
[ ! -x "$BUILD/quorvane_with_relays" ] || cp "$BUILD/quorvane_with_relays" "$WORK/bin/"
chmod 755 "$WORK/bin" "$WORK/bin/"*
RESULTS="$WORK/results"
: >"$RESULTS"
record() { echo "$1=$2" >>"$RESULTS"; }
get() { awk -F= -v k="$1" '$1 == k { v = $2 } END { print (v == "" ? "n/a" : v) }' "$RESULTS"; }
HZ="$(getconf CLK_TCK)"
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
status_kib() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
cpu_percent() { awk -v a="$1" -v b="$2" -v t0="$3" -v t1="$4" -v hz="$HZ" 'BEGIN { printf "%.2f", (b - a) / hz / ((t1 - t0) / 1e6) * 100 }'; }

# A home of its own for each player session, like a desktop user's.
new_home() { # name -> path
  local home="$WORK/home-$1"
  rm -rf "$home"
  mkdir -p "$home/.config" "$home/run"
  chmod 700 "$home/run"
  hand_over "$home"
  echo "$home"
}

# launch HOME PROBE [EXECUTABLE]: the player with the time-change probe; LAUNCHED_PID.
launch() {
  local home="$1" probe="$2" executable="${3:-Quorvane}"
  : >"$probe"
  hand_over "$probe"
  (
    cd "$home"
    exec "${RUN_AS[@]}" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$home" XDG_CONFIG_HOME="$home/.config" \
      XDG_RUNTIME_DIR="$home/run" DISPLAY="$DISPLAY" PULSE_SERVER="$BENCH_PULSE" \
      QUORVANE_BENCH_PROBE="$probe" LD_PRELOAD="$WORK/bin/timechange-probe.so" "$WORK/bin/$executable"
  ) >>"$WORK/logs/ours.log" 2>&1 &
  LAUNCHED_PID=$!
}

stop_program() { kill -TERM "$1" 2>/dev/null || true; sleep 1; kill -KILL "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

wait_window() { # pid -> window id
  local deadline=$(($(now_us) + 30000000)) wid
  while :; do
    wid="$(xdotool search --onlyvisible --name '^Quorvane$' 2>/dev/null | head -n1)" || true
    [ -n "$wid" ] && { echo "$wid"; return 0; }
    kill -0 "$1" 2>/dev/null || return 1
    [ "$(now_us)" -lt "$deadline" ] || return 1
    sleep 0.01
  done
}

FACE_WIDTH="$(identify -format '%w' "$ROOT/res/face_159.png" 2>/dev/null || echo 48)"
button_x() { echo $((37 + $1 * (FACE_WIDTH + 15) + (FACE_WIDTH + 5) / 2)); }
click_at() { local X Y WIDTH HEIGHT SCREEN WINDOW; eval "$(xdotool getwindowgeometry --shell "$1")"; xdotool mousemove "$((X + $2))" "$((Y + $3))" click 1; }
window_height() { local X Y WIDTH HEIGHT SCREEN WINDOW; eval "$(xdotool getwindowgeometry --shell "$1")"; echo "$HEIGHT"; }
type_credentials() {
  local h
  h="$(window_height "$1")"
  click_at "$1" 113 $((h - 42)); xdotool type --delay 20 "$LOGIN"
  click_at "$1" 254 $((h - 42)); xdotool type --delay 20 "$PASSWORD"
}
press_play() { click_at "$1" "$(button_x 0)" $(($(window_height "$1") - 130)); }
wait_time_changed() { # probe play-number seconds
  local deadline=$(($(now_us) + $3 * 1000000))
  while ! grep -q "^T $2 " "$1" 2>/dev/null; do [ "$(now_us)" -lt "$deadline" ] || return 1; sleep 0.005; done
}

# Starts a session: window, credentials, play; SESSION_PID, SESSION_WID.
start_session() { # home probe [executable]
  launch "$1" "$2" "${3:-}"
  SESSION_PID=$LAUNCHED_PID
  SESSION_WID="$(wait_window "$SESSION_PID")" || { note "no window"; return 1; }
  sleep 1
  type_credentials "$SESSION_WID"
  sleep 0.3
  press_play "$SESSION_WID"
  wait_time_changed "$2" 1 15 || { note "no playback time within 15 s"; return 1; }
}

# The window title, every 50 ms, with when it was read: "<us> <title>".
watch_titles() { # wid file
  while :; do echo "$(now_us) $(xdotool getwindowname "$1" 2>/dev/null)"; sleep 0.05; done >"$2" &
  TITLE_WATCHER=$!
}

# The longest gap (ms) between time changes of play 1 from a to b (us).
longest_gap() { # probe a b
  awk -v a="$2" -v b="$3" '$1 == "T" && $2 == 1 && $3 >= a && $3 <= b { if (last) { g = $3 - last; if (g > m) m = g } else { g = $3 - a; if (g > m) m = g } last = $3 }
    END { if (!last) print "n/a"; else { if (b - last > m) m = b - last; printf "%.0f\n", m / 1000 } }' "$1"
}
connections_between() { awk -v a="$2" -v b="$3" '$1 == "C" && $2 >= a && $2 <= b { n++ } END { print n + 0 }' "$1"; }
# First moment from t (us) at which the title is the plain one again.
live_title_after() { # titles t
  awk -v t="$2" '$1 >= t && $2 == "Quorvane" && NF == 2 { print $1; exit }' "$1"
}
offline_title_between() { awk -v a="$2" -v b="$3" '$1 >= a && $1 <= b && /offline/ { n++ } END { print n + 0 }' "$1"; }

server_down() { # mode
  case "$1" in
    stop) bash "$ROOT/tools/demo-server.sh" stop --dir "$SERVER_DIR" >/dev/null 2>&1 ;;
    freeze) kill -STOP "$(awk '{ print $1; exit }' "$ICECAST_PID_FILE")" ;;
  esac
}
server_up() { # mode
  case "$1" in
    stop) bash "$ROOT/tools/demo-server.sh" start --port 8000 --dir "$SERVER_DIR" \
            --audio-cache "$BUILD/bench-audio-cache" >/dev/null 2>>"$WORK/logs/server.log" ;;
    freeze) kill -CONT "$(awk '{ print $1; exit }' "$ICECAST_PID_FILE")" ;;
  esac
}

record load_start "$(cut -d' ' -f1-3 /proc/loadavg)"

# --- 1. live play: CPU with the disk cache, then with the cache in memory ------

measure_live() { # name refuse-cache-folder
  local home probe t0 t1 c0 c1
  home="$(new_home "live-$1")"
  probe="$WORK/probe-live-$1"
  if [ "$2" = 1 ]; then
    # A file in the cache folder's place: the player keeps its cache in memory.
    mkdir -p "$home/.cache" && : >"$home/.cache/Quorvane" && hand_over "$home"
  fi
  note "live play, $LIVE_SECONDS s: $1"
  start_session "$home" "$probe" || { stop_program "$SESSION_PID"; return 0; }
  sleep 2
  t0="$(now_us)" c0="$(cpu_ticks "$SESSION_PID")"
  sleep "$LIVE_SECONDS"
  t1="$(now_us)" c1="$(cpu_ticks "$SESSION_PID")"
  record "live_$1_cpu_pct" "$(cpu_percent "$c0" "$c1" "$t0" "$t1")"
  record "live_$1_rss_kib" "$(status_kib "$SESSION_PID" VmRSS)"
  record "live_$1_cache_bytes" "$(du -sb "$home/.cache/Quorvane" 2>/dev/null | awk '{ print $1 }')"
  stop_program "$SESSION_PID"
}
PARTS="${BENCH_PARTS:-live outages clicks relays}"
part() { [[ " $PARTS " == *" $1 "* ]]; }
if part live; then
  measure_live disk 0
  measure_live memory 1
fi

# --- 2. outages ------------------------------------------------------------------

measure_outages() {
  local home probe titles i d mode t_break t_return t_live t_end gap back conns offline c0 c1 t0 t1
  home="$(new_home outages)"
  probe="$WORK/probe-outages"
  titles="$WORK/titles-outages"
  note "outages: ${OUTAGES[*]} s"
  start_session "$home" "$probe" || { stop_program "$SESSION_PID"; return 0; }
  watch_titles "$SESSION_WID" "$titles"
  t0="$(now_us)" c0="$(cpu_ticks "$SESSION_PID")"
  # Something in the cache before the first outage.
  sleep 30
  i=0
  for d in "${OUTAGES[@]}"; do
    i=$((i + 1))
    if [ $((i % 2)) -eq 1 ]; then mode=stop; else mode=freeze; fi
    t_break="$(now_us)"
    server_down "$mode"
    sleep "$(awk -v d="$d" -v a="$t_break" -v n="$(now_us)" 'BEGIN { s = d - (n - a) / 1e6; print (s > 0 ? s : 0) }')"
    server_up "$mode"
    t_return="$(now_us)"
    # Live again: the title is the plain one after the return.
    local deadline=$(($(now_us) + 90000000))
    t_live=""
    while [ -z "$t_live" ] && [ "$(now_us)" -lt "$deadline" ]; do
      sleep 0.2
      t_live="$(live_title_after "$titles" "$t_return")"
    done
    sleep "$SETTLE_SECONDS"
    t_end="$(now_us)"
    gap="$(longest_gap "$probe" "$t_break" "$t_end")"
    back="n/a"
    [ -n "$t_live" ] && back="$(ms_between "$t_return" "$t_live")"
    # Never on the cache: what the server had sent ahead covered the outage.
    [ "$(offline_title_between "$titles" "$t_break" "$(now_us)")" -eq 0 ] && back="-"
    conns="$(connections_between "$probe" "$t_break" "$t_return")"
    offline="$(offline_title_between "$titles" "$t_break" "$t_return")"
    record "outage${i}_seconds" "$d"
    record "outage${i}_mode" "$mode"
    record "outage${i}_gap_ms" "$gap"
    record "outage${i}_live_ms" "$back"
    record "outage${i}_requests" "$conns"
    record "outage${i}_offline_seen" "$([ "$offline" -gt 0 ] && echo yes || echo no)"
    record "outage${i}_restart_ms" "$(ms_between "$t_break" "$t_return" | awk -v d="$d" '{ print $1 - d * 1000 }')"
    note "  outage $i ($mode, $d s): longest gap $gap ms, live $back ms after the return, $conns requests"
  done
  t1="$(now_us)" c1="$(cpu_ticks "$SESSION_PID")"
  record outages_cpu_pct "$(cpu_percent "$c0" "$c1" "$t0" "$t1")"
  record outages_minutes "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) / 6e7 }')"
  record outages_hwm_kib "$(status_kib "$SESSION_PID" VmHWM)"
  record outages_cache_bytes "$(du -sb "$home/.cache/Quorvane" | awk '{ print $1 }')"
  record outages_cache_files "$(find "$home/.cache/Quorvane" -type f | wc -l)"
  record outages_cache_modes "$(stat -c '%a' "$home/.cache/Quorvane" "$home/.cache/Quorvane"/* | sort -u | tr '\n' ' ')$(find "$home/.cache/Quorvane" -type f -exec stat -c '%a' {} + | sort -u | tr '\n' ' ')"
  kill "$TITLE_WATCHER" 2>/dev/null || true
  stop_program "$SESSION_PID"
}
part outages && measure_outages

# --- 3. click to first time change: the player against the engine fetching ------

measure_clicks() {
  local i home probe t_click changed played out
  : >"$WORK/click-ours.txt"; : >"$WORK/play-ours.txt"; : >"$WORK/play-engine.txt"
  for i in $(seq 1 "$CLICK_RUNS"); do
    note "click to first time change: run $i of $CLICK_RUNS"
    home="$(new_home click)"
    probe="$WORK/probe-click"
    launch "$home" "$probe"
    SESSION_PID=$LAUNCHED_PID
    if SESSION_WID="$(wait_window "$SESSION_PID")"; then
      sleep 1
      type_credentials "$SESSION_WID"
      sleep 0.5
      t_click="$(now_us)"
      press_play "$SESSION_WID"
      if wait_time_changed "$probe" 1 15; then
        played="$(awk '$1 == "P" && $2 == 1 { print $3; exit }' "$probe")"
        changed="$(awk '$1 == "T" && $2 == 1 { print $3; exit }' "$probe")"
        ms_between "$t_click" "$changed" >>"$WORK/click-ours.txt"
        ms_between "$played" "$changed" >>"$WORK/play-ours.txt"
      fi
    fi
    stop_program "$SESSION_PID"
    sleep 1
    # The engine fetching the address itself. It is given the credentials
    # from a keystore as well: the engine drops the address's user information
    # when Icecast asks for them again in its own dialect.
    home="$(new_home engine)"
    local b64
    b64() { printf '%s' "$1" | base64 -w0; }
    printf '{protocol:%s,user:%s,server:%s,port:%s,realm:%s,authtype:%s}:%s' \
      "$(b64 icyx)" "$(b64 "$LOGIN")" "$(b64 127.0.0.1)" "$(b64 8000)" \
      "$(b64 'Icecast2 Server')" "$(b64 Basic)" "$(printf '%s\0' "$PASSWORD" | base64 -w0)" >"$home/keystore"
    hand_over "$home"
    out="$(cd "$home" && "${RUN_AS[@]}" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$home" \
      XDG_RUNTIME_DIR="$home/run" PULSE_SERVER="$BENCH_PULSE" "$WORK/bin/engine-fetch-start" "$URL" \
      --keystore=file_plaintext --keystore-file="$home/keystore" 2>>"$WORK/logs/engine.log" | tail -n1)"
    [ "$out" != none ] && [ -n "$out" ] && echo "$out" >>"$WORK/play-engine.txt"
    sleep 1
  done
  record click_ours_ms "$(median <"$WORK/click-ours.txt")"
  record play_ours_ms "$(median <"$WORK/play-ours.txt")"
  record play_engine_ms "$(median <"$WORK/play-engine.txt")"
  record click_ours_runs "$(grep -c . "$WORK/click-ours.txt" || true)"
  record play_engine_runs "$(grep -c . "$WORK/play-engine.txt" || true)"
  record click_ours_all "$(tr '\n' ' ' <"$WORK/click-ours.txt")"
  record play_engine_all "$(tr '\n' ' ' <"$WORK/play-engine.txt")"
}
part clicks && measure_clicks

# --- 4. the own relay killed or frozen under the player with relays ------------

# FNV-1a of the login's bytes, as the stream engine spreads subscribers.
login_hash() {
  local LC_ALL=C s="$1" h=2166136261 i c
  for ((i = 0; i < ${#s}; i++)); do
    printf -v c '%d' "'${s:i:1}"
    h=$(( ((h ^ (c & 255)) * 16777619) & 0xFFFFFFFF ))
  done
  echo "$h"
}
listens_on() { # host login
  curl -sS --max-time 3 -u "admin:$ADMIN_PASSWORD" "http://$1:8000/admin/listclients?mount=$MOUNT" 2>/dev/null |
    grep -qF "<username>$2</username>"
}
wait_until() { # seconds command...
  local deadline=$(($(now_us) + $1 * 1000000)); shift
  until "$@"; do [ "$(now_us)" -lt "$deadline" ] || return 1; sleep 0.2; done
}

# Relay 1's Icecast, from the pid file the server's script keeps ("pid start-time").
relay_pid() { cut -d' ' -f1 "$SERVER_DIR/run/relay-1.pid"; }

# One run: the player plays from relay 1, which is killed (or frozen with
# SIGSTOP, how=freeze); the longest gap from then over the next RELAY_WATCH
# seconds, and whether the title said offline meanwhile. A home that played
# the channel before has its cache.
measure_relay_kill() { # name home run [how]
  local probe="$WORK/probe-relay-$1-$3" titles="$WORK/titles-relay-$1-$3" how="${4:-kill}" t_kill t_end gap moved
  note "own relay: $how, $1, run $3"
  start_session "$2" "$probe" quorvane_with_relays || { stop_program "$SESSION_PID"; return 0; }
  wait_until 20 listens_on 127.0.0.2 "$LOGIN" || note "  not a listener of relay 1"
  watch_titles "$SESSION_WID" "$titles"
  sleep 10
  t_kill="$(now_us)"
  if [ "$how" = freeze ]; then
    kill -STOP "$(relay_pid)"
  else
    bash "$ROOT/tools/demo-server.sh" stop-relay --dir "$SERVER_DIR" 1 >/dev/null
  fi
  moved=n/a
  wait_until 20 listens_on 127.0.0.3 "$LOGIN" && moved="$(ms_between "$t_kill" "$(now_us)")"
  sleep "$RELAY_WATCH"
  t_end="$(now_us)"
  gap="$(longest_gap "$probe" "$t_kill" "$t_end")"
  record "relay_$1_$3_gap_ms" "$gap"
  record "relay_$1_$3_moved_ms" "$moved"
  record "relay_$1_$3_offline_seen" "$([ "$(offline_title_between "$titles" "$t_kill" "$t_end")" -gt 0 ] && echo yes || echo no)"
  note "  longest gap $gap ms, a listener of relay 2 $moved ms after the $how"
  kill "$TITLE_WATCHER" 2>/dev/null || true
  stop_program "$SESSION_PID"
  if [ "$how" = freeze ]; then
    kill -CONT "$(relay_pid)"
  else
    bash "$ROOT/tools/demo-server.sh" start-relay --dir "$SERVER_DIR" 1 >/dev/null
  fi
}

measure_relays() {
  local n home i
  [ -x "$WORK/bin/quorvane_with_relays" ] || { note "no player with relays in $BUILD: relays part left out"; return 0; }
  note "the server again, with two relays"
  bash "$ROOT/tools/demo-server.sh" stop --dir "$SERVER_DIR" >/dev/null 2>&1
  bash "$ROOT/tools/demo-server.sh" start --port 8000 --dir "$SERVER_DIR" --relays 2 \
    --audio-cache "$BUILD/bench-audio-cache" >"$WORK/server-relays.info" 2>>"$WORK/logs/server.log"
  ADMIN_PASSWORD="$(sed -n 's/^ADMIN_PASSWORD=//p' "$WORK/server-relays.info")"
  # A subscriber whose own host is relay 1 (the second of three hosts).
  for ((n = 1; ; n++)); do
    [ $(( $(login_hash "venue/$n") % 3 )) -eq 1 ] && break
  done
  LOGIN="venue/$n" PASSWORD="relay@pass"
  printf '%s\n' "$PASSWORD" | bash "$ROOT/tools/demo-server.sh" adduser --dir "$SERVER_DIR" --login "$LOGIN" >/dev/null
  for i in $(seq 1 "$RELAY_RUNS"); do
    measure_relay_kill first "$(new_home "relay-first-$i")" "$i"
    # Played before: a run of its own fills the cache, then the measured one.
    home="$(new_home "relay-again-$i")"
    start_session "$home" "$WORK/probe-relay-fill-$i" quorvane_with_relays && sleep 20
    stop_program "$SESSION_PID"
    measure_relay_kill again "$home" "$i"
    measure_relay_kill frozen "$(new_home "relay-frozen-$i")" "$i" freeze
  done
  local name
  for name in first again frozen; do
    record "relay_${name}_gap_all" "$(for i in $(seq 1 "$RELAY_RUNS"); do get "relay_${name}_${i}_gap_ms"; done | tr '\n' ' ')"
    record "relay_${name}_gap_median" "$(for i in $(seq 1 "$RELAY_RUNS"); do get "relay_${name}_${i}_gap_ms"; done | median)"
    record "relay_${name}_moved_median" "$(for i in $(seq 1 "$RELAY_RUNS"); do get "relay_${name}_${i}_moved_ms"; done | median)"
    record "relay_${name}_offline" "$(for i in $(seq 1 "$RELAY_RUNS"); do get "relay_${name}_${i}_offline_seen"; done | tr '\n' ' ')"
  done
}
if [ -n "${BENCH_QUICK:-}" ]; then RELAY_RUNS=2; else RELAY_RUNS=5; fi
RELAY_WATCH=15
part relays && measure_relays

# --- report --------------------------------------------------------------------

echo
echo "Quorvane outages, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, load at the start $(get load_start)"
echo
printf '| %2s | %-6s | %7s | %14s | %17s | %8s | %7s |\n' "#" "how" "outage" "longest gap ms" "server back->live" "requests" "offline"
printf '| %2s | %-6s | %7s | %14s | %17s | %8s | %7s |\n' "--" "------" "-------" "--------------" "-----------------" "--------" "-------"
for i in $(seq 1 ${#OUTAGES[@]}); do
  printf '| %2s | %-6s | %5s s | %14s | %14s ms | %8s | %7s |\n' "$i" "$(get "outage${i}_mode")" "$(get "outage${i}_seconds")" \
    "$(get "outage${i}_gap_ms")" "$(get "outage${i}_live_ms")" "$(get "outage${i}_requests")" "$(get "outage${i}_offline_seen")"
done
echo
echo "Longest gap over all outages: $(for i in $(seq 1 ${#OUTAGES[@]}); do get "outage${i}_gap_ms"; done | sort -n | tail -n1) ms;" \
  "server back to live audio: median $(for i in $(seq 1 ${#OUTAGES[@]}); do get "outage${i}_live_ms"; done | grep -v -- - | median) ms," \
  "longest $(for i in $(seq 1 ${#OUTAGES[@]}); do get "outage${i}_live_ms"; done | grep -v -- - | sort -n | tail -n1) ms" \
  "(\"-\": never on the cache, what the server had sent ahead lasted through the outage)."
echo "Requests while away: $(for i in $(seq 1 ${#OUTAGES[@]}); do get "outage${i}_requests"; done | tr '\n' ' ')(the server's restart took" \
  "$(for i in $(seq 1 ${#OUTAGES[@]}); do [ "$(get "outage${i}_mode")" = stop ] && get "outage${i}_restart_ms"; done | median) ms more in the median, counted as away)."
echo "CPU of the player: $(get live_disk_cpu_pct) % of a core over ${LIVE_SECONDS} s of live play with the disk cache," \
  "$(get live_memory_cpu_pct) % with the cache in memory; $(get outages_cpu_pct) % over the whole outage run ($(get outages_minutes) min)."
echo "Memory: RSS $(get live_disk_rss_kib) KiB (disk cache) and $(get live_memory_rss_kib) KiB (memory cache) after ${LIVE_SECONDS} s;" \
  "peak $(get outages_hwm_kib) KiB over the outage run."
echo "Cache on disk: $(get live_disk_cache_bytes) bytes after ${LIVE_SECONDS} s of live play;" \
  "$(get outages_cache_bytes) bytes in $(get outages_cache_files) files after the outage run (modes: $(get outages_cache_modes))."
echo "Click to first time change (median of $(get click_ours_runs)): $(get click_ours_ms) ms; play call to first time change:" \
  "$(get play_ours_ms) ms in the player, $(get play_engine_ms) ms with the engine fetching the address itself" \
  "(median of $(get play_engine_runs); all: $(get play_engine_all)ms; player clicks: $(get click_ours_all)ms)."
echo "Own relay killed (player with relays, $RELAY_RUNS runs, ${RELAY_WATCH} s watched after the move): longest gap" \
  "median $(get relay_first_gap_median) ms (all: $(get relay_first_gap_all)ms) on a channel played for the first time," \
  "$(get relay_again_gap_median) ms (all: $(get relay_again_gap_all)ms) on one played before (its cache there);" \
  "a listener of the next relay $(get relay_first_moved_median) / $(get relay_again_moved_median) ms after the kill;" \
  "the title said offline: $(get relay_first_offline)(first) $(get relay_again_offline)(played before)."
echo "Own relay frozen with SIGSTOP (its connection open, bringing nothing; $RELAY_RUNS runs): longest gap" \
  "median $(get relay_frozen_gap_median) ms (all: $(get relay_frozen_gap_all)ms);" \
  "a listener of the next relay $(get relay_frozen_moved_median) ms after the freeze;" \
  "the title said offline: $(get relay_frozen_offline)."
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg). Figures vary from run to run; none is a pass mark."
