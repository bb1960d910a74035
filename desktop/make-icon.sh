#!/usr/bin/env bash
# Draws the desktop's large application icon (256 x 256) with the same mark,
# colours and bar proportions as the logo, reusing the drawing of
# tools/make-artwork.sh. The small 24 x 24 icon is res/app_icon.png.
#
# Usage: desktop/make-icon.sh   (writes desktop/quorvane-256.png)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
export MAGICK_THREAD_LIMIT=1 LC_ALL=C

# The brand colours and the mark's drawing, taken from the artwork script.
eval "$(grep -E '^(BRAND_A|BRAND_B)=' "$ROOT/tools/make-artwork.sh")"
eval "$(sed -n '/^emblem() {/,/^}/p' "$ROOT/tools/make-artwork.sh")"

# The logo draws its 79 px mark with 7 px bars 5 px apart; the same at 256 px.
emblem "$TMP/icon.png" 256 23 16 0.30 0.52 0.74 0.44 0.24
convert "$TMP/icon.png" -depth 8 -strip \
  -define "png:exclude-chunks=date,time,gAMA,cHRM,sRGB,iCCP,bKGD,tEXt,zTXt,iTXt" \
  "PNG32:$ROOT/desktop/quorvane-256.png"
