#!/usr/bin/env bash
# Installs what is missing, builds the player, starts the local demo streaming
# server on 127.0.0.1:8000 and opens the player; the server stops with it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target Quorvane

demo_dir="$(mktemp -d /tmp/quorvane-demo.XXXXXX)"
chmod 755 "$demo_dir"
stop_server() {
  bash tools/demo-server.sh stop --dir "$demo_dir" >/dev/null 2>&1 || true
  rm -rf "$demo_dir"
}
trap stop_server EXIT INT TERM

server_info="$(bash tools/demo-server.sh start --port 8000 --dir "$demo_dir")"
login="$(sed -n 's/^LOGIN=//p' <<<"$server_info")"
password="$(sed -n 's/^PASSWORD=//p' <<<"$server_info")"
cat <<EOF

  Demo streaming server: http://127.0.0.1:8000 (ten channels)
  Login:    $login
  Password: $password

  Type them into the player, pick a channel and press play.

EOF

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running the player on a virtual X display (audio only)." >&2
  xvfb-run -a ./build/Quorvane
else
  ./build/Quorvane
fi
