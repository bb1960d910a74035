#!/usr/bin/env bash
# Benchmarks of the player against VLC, side by side, on the local demo stream:
#   start to window shown            Quorvane  vs  vlc (its Qt interface)
#   play to first playback time      Quorvane  vs  cvlc on the same stream
#   CPU and peak memory, 60 s play   Quorvane  vs  cvlc and vlc
#   memory over 1,000 channel switches in Quorvane, and from the 200th on
# Prints figures and ratios (ours / VLC). It never fails on a number: it fails
# only when it cannot run at all.
#
# Usage: bench/run.sh            (BENCH_QUICK=1 for a short smoke run;
#                                BENCH_PARTS="start idle click playback switches": which parts;
#                                BENCH_SWITCHES=N: how many channel switches)
#
# The player's channel addresses name 127.0.0.1:8000. When run as root the
# benchmark takes a private network namespace, so its port 8000 never meets
# anyone else's; otherwise port 8000 must be free and the script refuses to
# start when it is not.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
BUILD="$ROOT/build-bench"
. "$ROOT/bench/common.sh"

# Packages the benchmark alone needs (not the product nor its tests).
BENCH_PACKAGES=(time vlc vlc-plugin-qt pulseaudio pulseaudio-utils jq curl xvfb xdotool x11-utils)

install_bench_packages() {
  local missing=() p
  for p in "${BENCH_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "bench: installing ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

port_8000_in_use() {
  cat /proc/net/tcp /proc/net/tcp6 2>/dev/null |
    awk '$4 == "0A" { sub(/.*:/, "", $2); if ($2 == "1F40") found = 1 } END { exit !found }'
}

# Inside the private network (or on a free port 8000): sound server, stream
# server, then the measurements on a virtual X display.

serve_and_measure() {
  work="$(mktemp -d /tmp/quorvane-bench.XXXXXX)"
  chmod 755 "$work"
  export BENCH_WORK="$work" BENCH_BUILD="$BUILD"
  trap cleanup EXIT
  trap 'exit 130' INT TERM

  mkdir -p "$work/server"
  chmod 755 "$work/server"
  start_sound_server "$work"

  mkdir -p "$BUILD/bench-audio-cache"
  bash "$ROOT/tools/demo-server.sh" start --port 8000 --dir "$work/server" --watch-pid $$ \
    --audio-cache "$BUILD/bench-audio-cache" >"$work/server.info"

  xvfb-run -a -s "-ac -screen 0 1280x1024x24 -nolisten tcp" bash "$ROOT/bench/measure.sh"
}

if [ "${1:-}" = "--in-private-network" ]; then
  ip link set lo up
  serve_and_measure
  exit 0
fi

install_bench_packages
bash tools/install-deps.sh
echo "bench: building the player in $BUILD" >&2
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j2 --target Quorvane >/dev/null
gcc -O2 -Wall -Wextra -shared -fPIC -o "$BUILD/timechange-probe.so" tests/support/timechange-probe.c -ldl
# The floor: an empty Qt window, measured in the same run as the player.
g++ -O2 -std=c++17 -fPIC -o "$BUILD/empty-window" bench/empty-window.cpp $(pkg-config --cflags --libs Qt6Widgets)

if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
  exec unshare --net bash "$ROOT/bench/run.sh" --in-private-network
fi
if port_8000_in_use; then
  echo "bench: port 8000 is in use (a test or a demo server is running?)." >&2
  echo "bench: the player only streams from 127.0.0.1:8000; run the benchmark again when it is free." >&2
  exit 2
fi
serve_and_measure
