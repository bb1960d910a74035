#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Idempotent: packages already present are left alone.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev libxcb1-dev
  libvlc-dev vlc-plugin-base libvlc-bin
  libsodium-dev libjpeg62-turbo-dev libfontconfig-dev
  libcurl4-openssl-dev
  libgtest-dev
  clang-14 libclang-rt-14-dev
  icecast2 ezstream vorbis-tools sox libsox-fmt-all espeak-ng
  xvfb xdotool x11-utils imagemagick desktop-file-utils libglib2.0-bin
  pulseaudio pulseaudio-utils
  openbox python3-xdg systemd dbus-daemon dbus-bin playerctl lintian
  at-spi2-core python3-pyatspi
  curl faketime fonts-dejavu-core fonts-liberation
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
