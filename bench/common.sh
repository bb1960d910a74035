# Shared by the benchmark scripts (sourced, not run).

# Every program under measure runs as an unprivileged user when we are root.
RUN_AS=()
if [ "$(id -u)" -eq 0 ]; then
  RUN_AS=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups --)
fi
hand_over() { [ "$(id -u)" -eq 0 ] && chown -R nobody "$@"; return 0; }

url_encode() {
  local LC_ALL=C s="$1" out="" c i
  for ((i = 0; i < ${#s}; i++)); do
    c="${s:i:1}"
    case "$c" in
      [A-Za-z0-9._~-]) out+="$c" ;;
      *) out+="$(printf '%%%02X' "'$c")" ;;
    esac
  done
  printf '%s' "$out"
}

# The demo subscriber of the server started into $1/server.info, and the
# address of the first channel with its credentials.
read_subscriber() {
  LOGIN="$(sed -n 's/^LOGIN=//p' "$1/server.info")"
  PASSWORD="$(sed -n 's/^PASSWORD=//p' "$1/server.info")"
  MOUNT=/pub1.ogg
  URL="http://$(url_encode "$LOGIN"):$(url_encode "$PASSWORD")@127.0.0.1:8000$MOUNT"
}

# A sound server with a null sink in $1/pulse: every player gets a real audio
# device that consumes samples at the stream's own pace. Sets pulse_pid and
# BENCH_PULSE.
start_sound_server() {
  local work="$1" i
  mkdir -p "$work/pulse"
  [ "$(id -u)" -eq 0 ] && chown nobody "$work/pulse"
  chmod 700 "$work/pulse"
  env -i PATH=/usr/bin:/bin HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse" "${RUN_AS[@]}" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    -L "module-null-sink sink_name=bench" \
    -L "module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
    >"$work/pulse.log" 2>&1 &
  pulse_pid=$!
  export BENCH_PULSE="unix:$work/pulse/native"
  for i in $(seq 1 100); do
    [ -S "$work/pulse/native" ] && return 0
    sleep 0.1
  done
  cat "$work/pulse.log" >&2
  echo "bench: the sound server did not start" >&2
  exit 1
}

# Stops what start_sound_server and the demo server started in $work, and
# removes $work unless BENCH_KEEP is set.
work=""
pulse_pid=""
cleanup() {
  [ -n "$work" ] || return 0
  bash "$ROOT/tools/demo-server.sh" stop --dir "$work/server" >/dev/null 2>&1 || true
  if [ -n "$pulse_pid" ]; then
    kill "$pulse_pid" 2>/dev/null || true
    wait "$pulse_pid" 2>/dev/null || true
  fi
  if [ -n "${BENCH_KEEP:-}" ]; then echo "bench: work folder kept: $work" >&2; else rm -rf "$work"; fi
}
