#!/usr/bin/env bash
# Builds the Debian package of the player, build-package/quorvane_<version>_amd64.deb,
# for the streaming server HOST (default 127.0.0.1, the local demo server).
#
#   tools/build-package.sh [HOST]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
host="${1:-127.0.0.1}"
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build-package" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_TESTS=OFF \
  -DQUORVANE_STREAM_HOST="$host"
cmake --build "$root/build-package" -j"$(nproc)"
(cd "$root/build-package" && cpack -G DEB)
ls "$root"/build-package/quorvane_*_amd64.deb
