#!/usr/bin/env bash
# Installs what is missing, builds the player, starts the local demo streaming
# server on 127.0.0.1:8000 and opens the player; the server stops with it.
#
#   tools/run.sh [--server-only] [--port P]
#
# --server-only  start the demo server alone (nothing installed or built) and
#                keep it until this command is stopped, e.g. with Ctrl+C
# --port P       the server's port; the player's channels are on 8000 only
#
# However this command ends, even killed outright, the server goes with it:
# the server watches this command's process and stops once it has gone.
set -euo pipefail
umask 077
cd "$(dirname "$0")/.."

server_only=0
port=8000
while [ $# -gt 0 ]; do
  case "$1" in
    --server-only) server_only=1; shift ;;
    --port) port="${2?}"; shift 2 ;;
    *) sed -n '5,10s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
done

if [ "$server_only" -eq 0 ]; then
  bash tools/install-deps.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc)" --target Quorvane
fi

# The server makes its folder itself, so that it removes it however this
# command ends: here on the way out, or by its watcher after a SIGKILL.
demo_dir=""
stop_server() {
  [ -n "$demo_dir" ] || return 0
  bash tools/demo-server.sh stop --dir "$demo_dir" --remove-made >/dev/null 2>&1 || true
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The channel audio is made once and kept in the user's cache folder.
cache="${XDG_CACHE_HOME:-${HOME:+$HOME/.cache}}"
server_info="$(bash tools/demo-server.sh start --port "$port" --watch-pid $$ \
  ${cache:+--audio-cache "$cache/quorvane-demo-audio"})"
demo_dir="$(sed -n 's/^DIR=//p' <<<"$server_info")"
login="$(sed -n 's/^LOGIN=//p' <<<"$server_info")"
password="$(sed -n 's/^PASSWORD=//p' <<<"$server_info")"
cat <<INFO

  Demo streaming server: http://127.0.0.1:$port (ten channels)
  Login:    $login
  Password: $password

INFO

if [ "$server_only" -eq 1 ]; then
  echo "  Serving until this command is stopped (Ctrl+C)."
  # Waiting on a short child, so the traps above run as soon as a signal
  # comes and nothing of ours lingers should this command be killed.
  while :; do
    sleep 1 &
    wait $! || true
  done
fi

echo "  Type them into the player, pick a channel and press play."
echo
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running the player on a virtual X display (audio only)." >&2
  xvfb-run -a ./build/Quorvane
else
  ./build/Quorvane
fi
