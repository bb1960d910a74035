#!/usr/bin/env bash
# Draws the product artwork (logo, channel covers, transport button faces,
# application icon) into res/. Needs only ImageMagick and the DejaVu and
# Liberation fonts; the output is byte-identical from run to run, so the
# generated files can be committed and regenerated without spurious diffs.
#
# Usage: tools/make-artwork.sh [output-dir]   (default: res/ of this tree)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
OUT=${1:-$ROOT/res}
mkdir -p "$OUT"

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# One thread keeps the output identical everywhere and leaves the second core
# to whoever else is building.
export MAGICK_THREAD_LIMIT=1
export LC_ALL=C

FONTS=/usr/share/fonts/truetype
F_BOLD=$FONTS/dejavu/DejaVuSans-Bold.ttf
F_BOOK=$FONTS/dejavu/DejaVuSans.ttf
F_NARROW=$FONTS/liberation/LiberationSansNarrow-Bold.ttf
F_SERIF=$FONTS/dejavu/DejaVuSerif-Bold.ttf
F_SERIF_LIB=$FONTS/liberation/LiberationSerif-Bold.ttf
F_NARROW_IT=$FONTS/liberation/LiberationSansNarrow-BoldItalic.ttf
for f in "$F_BOLD" "$F_BOOK" "$F_NARROW" "$F_NARROW_IT" "$F_SERIF" "$F_SERIF_LIB"; do
  [ -r "$f" ] || { echo "missing font: $f (run tools/install-deps.sh)" >&2; exit 1; }
done

# No timestamps or colour-management chunks: GDI+ would apply a gAMA chunk,
# and dates would make every run differ.
PNG_CLEAN=(-strip -define "png:exclude-chunks=date,time,gAMA,cHRM,sRGB,iCCP,bKGD,tEXt,zTXt,iTXt")
# 24-bit RGB, 8 bits per channel, no alpha.
save_png24() { convert "$1" -alpha off -depth 8 "${PNG_CLEAN[@]}" "PNG24:$2"; }

# Brand colours.
BRAND_A='#19c3b1'   # teal
BRAND_B='#5a4fe0'   # indigo
NAVY_A='#0e1729'
NAVY_B='#1d3354'

# ---------------------------------------------------------------------------
# The mark: a rounded tile with a teal-to-indigo sweep and white equaliser bars
# standing on a common centre line, like a sound wave. Bar geometry is given in
# output pixels and drawn at a whole multiple of the output size, so the bars
# land on the pixel grid and stay crisp after the box-filtered reduction.
#   emblem <out.png> <size> <bar width> <gap> <bar heights (fraction of tile)...>
emblem() {
  local out=$1 size=$2 bw=$3 gap=$4; shift 4
  local heights=("$@") n=$#
  local k=$(( (511 + size) / size ))      # supersampling factor
  local S=$(( size * k ))
  local R=$(( S * 23 / 100 ))
  local x0 draw="" i h top x
  x0=$(( (size - (n * bw + (n - 1) * gap)) / 2 ))
  for ((i = 0; i < n; i++)); do
    h=$(awk -v f="${heights[$i]}" -v s="$size" 'BEGIN{printf "%d", f*s/2+0.5}')
    h=$(( h * 2 ))                        # even, so the bar is centred exactly
    top=$(( (size - h) / 2 ))
    x=$(( x0 + i * (bw + gap) ))
    draw+="roundrectangle $((x * k)),$((top * k)) $(((x + bw) * k - 1)),$(((top + h) * k - 1)) $((bw * k / 2)),$((bw * k / 2)) "
  done
  convert \
    \( -size ${S}x${S} -define gradient:angle=135 "gradient:$BRAND_A-$BRAND_B" \) \
    \( -size ${S}x${S} radial-gradient:'rgba(255,255,255,0.28)'-'rgba(255,255,255,0)' \
       -geometry -$((S * 27 / 100))-$((S * 33 / 100)) \) -compose over -composite \
    \( -size ${S}x${S} xc:none -fill 'rgba(10,20,60,0.22)' -draw "$draw" -blur 0x$((k * 2)) \
       -geometry +0+$k \) -compose over -composite \
    -fill white -draw "$draw" \
    \( -size ${S}x${S} xc:black -fill white -draw "roundrectangle 0,0 $((S-1)),$((S-1)) $R,$R" \) \
    -alpha off -compose copy_opacity -composite \
    -filter Box -resize "${size}x${size}" "$out"
}

# ---------------------------------------------------------------------------
# Logo, 399 x 111: a full-bleed navy banner with the mark, the name and a
# tagline, and a thin brand-coloured rule along its bottom edge.
make_logo() {
  local W=399 H=111
  emblem "$TMP/mark.png" 79 7 5 0.30 0.52 0.74 0.44 0.24
  convert \
    \( -size ${W}x${H} -define gradient:angle=90 "gradient:$NAVY_A-$NAVY_B" \) \
    \( -size 520x520 radial-gradient:'rgba(60,200,220,0.20)'-'rgba(60,200,220,0)' \
       -geometry +150-300 \) -compose over -composite \
    \( -size ${W}x${H} xc:none -fill none -strokewidth 1.4 \
       -stroke 'rgba(120,220,230,0.10)' -draw "path 'M 170,86 C 230,56 280,112 340,80 S 390,60 420,70'" \
       -stroke 'rgba(140,130,255,0.10)' -draw "path 'M 150,98 C 220,70 270,118 330,92 S 380,74 420,84'" \
       -stroke 'rgba(120,220,230,0.07)' -draw "path 'M 190,74 C 240,48 300,98 350,68 S 395,52 420,58'" \) \
       -compose over -composite \
    \( "$TMP/mark.png" -background none -shadow 55x4+0+3 \) -geometry +13+15 -compose over -composite \
    "$TMP/mark.png" -geometry +16+14 -compose over -composite \
    \( -size ${W}x${H} xc:none -font "$F_BOLD" -pointsize 47 -kerning 0.5 -fill 'rgba(0,0,0,0.45)' \
       -annotate +112+67 'Quorvane' -blur 0x3 \) -compose over -composite \
    -font "$F_BOLD" -pointsize 47 -kerning 0.5 -fill white -annotate +111+65 'Quorvane' \
    -font "$F_BOOK" -pointsize 10.5 -kerning 2.2 -fill '#7fe3d8' \
    -annotate +114+88 'BACKGROUND MUSIC FOR BUSINESS' \
    \( -size ${W}x3 -define gradient:angle=90 "gradient:$BRAND_A-$BRAND_B" \) \
    -geometry +0+$((H - 3)) -compose over -composite \
    "$TMP/logo.png"
  save_png24 "$TMP/logo.png" "$OUT/logo.png"
}

# ---------------------------------------------------------------------------
# Application icon, 24 x 24 with alpha: the mark with fewer, wider bars so it
# still reads at this size.
make_icon() {
  emblem "$TMP/icon.png" 24 3 2 0.34 0.68 0.50 0.26
  convert "$TMP/icon.png" -depth 8 "${PNG_CLEAN[@]}" "PNG32:$OUT/app_icon.png"
}

# ---------------------------------------------------------------------------
# Button faces, 48 x 48. Pure black is the see-through colour of the image
# buttons: every pure-black pixel shows the button's own face, RGB(212,212,212).
# So each face is drawn, antialiased, on that very grey and the grey is then
# swapped for black: the soft edges blend towards the colour they will really
# sit on, and no part of the glyph itself can be pure black.
BUTTON_GREY='rgb(212,212,212)'
K=4                  # supersampling factor
FS=$((48 * K))       # drawing size

# face <out> <disc colour top> <disc colour bottom> <glyph draw primitives> [glow colour]
face() {
  local out=$1 top=$2 bottom=$3 glyph=$4 glow=${5:-}
  local c=$((FS / 2)) r=$((20 * K))
  local disc="circle $c,$c $c,$((c - r))"
  local glow_layer=()
  if [ -n "$glow" ]; then
    glow_layer=( \( -size "${FS}x${FS}" xc:none -fill "$glow" -draw "circle $c,$c $c,$((c - r - K / 2))" \
                    -blur "0x$K" \) -compose over -composite )
  fi
  convert -size ${FS}x${FS} "xc:$BUTTON_GREY" \
    "${glow_layer[@]}" \
    \( -size ${FS}x${FS} xc:none -fill 'rgba(40,48,60,0.45)' -draw "circle $c,$((c + K)) $c,$((c + K - r))" \
       -blur 0x$K \) -compose over -composite \
    \( -size ${FS}x${FS} "gradient:$top-$bottom" \
       \( -size ${FS}x${FS} xc:none -fill 'rgba(255,255,255,0.16)' \
          -draw "ellipse $c,$((c - r / 2)) $((r * 8 / 10)),$((r / 2)) 0,360" -blur 0x$K \) \
       -compose over -composite \
       \( -size ${FS}x${FS} xc:black -fill white -draw "$disc" \) \
       -alpha off -compose copy_opacity -composite \) -compose over -composite \
    -fill none -stroke 'rgba(255,255,255,0.22)' -strokewidth $K \
    -draw "circle $c,$c $c,$((c - r + K / 2))" \
    -stroke none \
    \( -size ${FS}x${FS} xc:none -fill 'rgba(0,0,0,0.35)' -stroke 'rgba(0,0,0,0.35)' \
       -strokewidth $((2 * K)) -draw "stroke-linejoin round $glyph" -blur 0x$K \) \
       -geometry +0+$((K / 2)) -compose over -composite \
    -fill white -stroke white -strokewidth $((2 * K)) -draw "stroke-linejoin round $glyph" \
    -filter Box -resize 48x48 \
    -fuzz 1% -fill black -opaque "$BUTTON_GREY" +fuzz \
    "$TMP/face.png"
  save_png24 "$TMP/face.png" "$out"
}

make_faces() {
  # Glyph coordinates on the 192 px drawing; triangles sit a little right of
  # centre so they look centred.
  local play="polygon 80,66 80,126 128,96"
  local pause="roundrectangle 70,66 88,126 3,3 roundrectangle 104,66 122,126 3,3"
  local stop="roundrectangle 70,70 122,122 6,6"
  local prev="roundrectangle 64,68 76,124 3,3 polygon 128,68 128,124 86,96"
  local next="roundrectangle 116,68 128,124 3,3 polygon 64,68 64,124 106,96"
  local slate_top='#5b6880' slate_bottom='#2c3546'
  face "$OUT/face_159.png" "$slate_top" "$slate_bottom" "$play"
  face "$OUT/face_160.png" "$slate_top" "$slate_bottom" "$pause"
  face "$OUT/face_161.png" "$slate_top" "$slate_bottom" "$stop"
  face "$OUT/face_162.png" "$slate_top" "$slate_bottom" "$prev"
  face "$OUT/face_163.png" "$slate_top" "$slate_bottom" "$next"
  # While a channel plays: the play glyph on the brand colours, with a glow.
  face "$OUT/face_164.png" "#22d3bf" "#4f55d8" "$play" 'rgba(25,195,177,0.85)'
}

# ---------------------------------------------------------------------------
# Channel covers, 600 x 600 progressive JPEG. Each channel has its own colour
# scheme and motif, so that the 56 x 56 thumbnails in the channel list tell
# the channels apart even before the name is read.
CS=600

# MVG helpers; all print draw primitives.
# circles <x y r>... : one circle per triple
circles() {
  awk -v list="$*" 'BEGIN{n=split(list,a," "); for(i=1;i+2<=n;i+=3) printf "circle %s,%s %s,%s ", a[i], a[i+1], a[i], a[i+1]-a[i+2]}'
}
# snowflake <x> <y> <r> : six arms with a pair of twigs on each
snowflake() {
  awk -v cx="$1" -v cy="$2" -v r="$3" 'BEGIN{
    pi=atan2(0,-1)
    for(k=0;k<6;k++){ t=k*pi/3
      printf "line %.1f,%.1f %.1f,%.1f ", cx, cy, cx+r*cos(t), cy+r*sin(t)
      for(s=-1;s<=1;s+=2){ bx=cx+0.55*r*cos(t); by=cy+0.55*r*sin(t)
        printf "line %.1f,%.1f %.1f,%.1f ", bx, by, bx+0.3*r*cos(t+s*pi/4), by+0.3*r*sin(t+s*pi/4) } } }'
}
# star <x> <y> <outer r> <inner r> <points> : a star polygon, one point up
star() {
  awk -v cx="$1" -v cy="$2" -v ro="$3" -v ri="$4" -v n="$5" 'BEGIN{
    pi=atan2(0,-1); printf "polygon"
    for(k=0;k<2*n;k++){ r=(k%2)?ri:ro; t=-pi/2+k*pi/n; printf " %.1f,%.1f", cx+r*cos(t), cy+r*sin(t) }
    printf " " }'
}
# wedges <x> <y> <r0> <r1> <count> <first index parity> : every other sector of
# the ring r0..r1, as filled paths (a dartboard's alternating segments)
wedges() {
  awk -v cx="$1" -v cy="$2" -v r0="$3" -v r1="$4" -v n="$5" -v par="$6" 'BEGIN{
    pi=atan2(0,-1)
    for(k=0;k<n;k++){ if(k%2!=par) continue
      a=-pi/2+(k-0.5)*2*pi/n; b=a+2*pi/n
      printf "path \047M %.1f,%.1f L %.1f,%.1f A %s,%s 0 0,1 %.1f,%.1f L %.1f,%.1f A %s,%s 0 0,0 %.1f,%.1f Z\047 ",
        cx+r0*cos(a), cy+r0*sin(a), cx+r1*cos(a), cy+r1*sin(a), r1, r1, cx+r1*cos(b), cy+r1*sin(b),
        cx+r0*cos(b), cy+r0*sin(b), r0, r0, cx+r0*cos(a), cy+r0*sin(a) } }'
}

# text <in/out png> <font> <size> <colour> <x offset> <y offset> <text> [kerning] [shadow colour]
# Centred text with a soft drop shadow.
text() {
  local img=$1 font=$2 size=$3 fill=$4 x=$5 y=$6 str=$7 kern=${8:-0} shadow=${9:-'rgba(0,0,0,0.45)'}
  local sx sy
  sx=$(printf '%+d' "$x"); sy=$(printf '%+d' $((y + size / 20 + 2)))
  convert "$img" \
    \( -size ${CS}x${CS} xc:none -font "$font" -pointsize "$size" -kerning "$kern" -gravity center \
       -fill "$shadow" -annotate "${sx}${sy}" "$str" -blur 0x$((size / 18 + 2)) \) \
    -compose over -composite \
    -font "$font" -pointsize "$size" -kerning "$kern" -gravity center \
    -fill "$fill" -annotate "$(printf '%+d%+d' "$x" "$y")" "$str" "$img"
}

# brand <in/out png> <colour> : the product's name, small, along the bottom edge
brand() {
  convert "$1" -font "$F_BOOK" -pointsize 15 -kerning 7 -gravity south -fill "$2" \
    -annotate +0+22 'QUORVANE' "$1"
}

save_cover() {
  local id=$1
  convert "$TMP/cover.png" -alpha off -strip -sampling-factor 2x2 -quality 86 \
    -interlace Plane "$OUT/cover_$id.jpg"
}

# 140 PUB 1: amber ale with a head of foam and rising bubbles.
cover_140() {
  local img=$TMP/cover.png foam="" x
  for ((x = -20; x <= 640; x += 64)); do foam+="circle $x,96 $x,56 "; done
  convert -size ${CS}x${CS} gradient:'#fcc53a'-'#b4500b' \
    \( -size ${CS}x${CS} radial-gradient:'rgba(255,236,170,0.55)'-'rgba(255,236,170,0)' \
       -geometry -120+40 \) -compose over -composite \
    -fill 'rgba(255,255,255,0.20)' -stroke 'rgba(255,255,255,0.55)' -strokewidth 2 \
    -draw "$(circles 70 520 16 120 430 9 90 300 12 160 210 6 520 540 14 480 420 8 545 300 18 \
             500 200 7 420 330 5 200 360 5 60 180 5 560 130 4 260 545 8 360 560 6 330 170 5)" \
    -stroke none \
    \( -size ${CS}x${CS} xc:none -fill 'rgba(120,60,0,0.35)' -draw "rectangle 0,0 600,70 $foam" \
       -blur 0x8 -geometry +0+8 \) -compose over -composite \
    -fill '#fff4dc' -draw "rectangle 0,0 600,70 $foam" \
    -fill 'rgba(255,255,255,0.9)' -draw "$(circles 40 50 10 170 62 7 300 45 12 430 60 8 555 48 9)" \
    "$img"
  text "$img" "$F_NARROW" 206 white 0 60 'PUB 1' 3 'rgba(110,45,0,0.55)'
  brand "$img" 'rgba(255,244,220,0.85)'
  save_cover 140
}

# 141 PUB 2: petrol blue with a dartboard.
cover_141() {
  local img=$TMP/cover.png cx=300 cy=200 board
  board="fill '#1b1b1b' circle $cx,$cy $cx,$((cy - 178)) "
  board+="fill '#f1e2c0' circle $cx,$cy $cx,$((cy - 150)) "
  board+="fill '#1b1b1b' $(wedges $cx $cy 0 150 20 0) "
  board+="fill '#c0392b' $(wedges $cx $cy 134 150 20 0) $(wedges $cx $cy 80 93 20 0) "
  board+="fill '#1e8449' $(wedges $cx $cy 134 150 20 1) $(wedges $cx $cy 80 93 20 1) "
  board+="fill '#1e8449' circle $cx,$cy $cx,$((cy - 20)) fill '#c0392b' circle $cx,$cy $cx,$((cy - 9)) "
  convert -size ${CS}x${CS} radial-gradient:'#1d7f8e'-'#082a33' \
    \( -size ${CS}x${CS} xc:none -fill 'rgba(0,0,0,0.5)' -draw "circle $cx,$((cy + 14)) $cx,$((cy - 170))" \
       -blur 0x14 \) -compose over -composite \
    -draw "$board" \
    -fill none -stroke 'rgba(255,255,255,0.35)' -strokewidth 2 -draw "circle $cx,$cy $cx,$((cy - 150))" \
    -stroke none \
    \( -size ${CS}x${CS} xc:'#082a33' \
       \( -size ${CS}x${CS} gradient:black-white -level 62%,74% \) \
       -alpha off -compose copy_opacity -composite \) -compose over -composite \
    "$img"
  text "$img" "$F_NARROW" 200 white 0 172 'PUB 2' 3 'rgba(0,0,0,0.6)'
  brand "$img" 'rgba(200,240,245,0.8)'
  save_cover 141
}

# 142 PUB 3: a neon sign on a dark brick wall.
cover_142() {
  local img=$TMP/cover.png bricks="" x y off row=0
  for ((y = 0; y < CS; y += 44)); do
    off=$(( row % 2 * 55 ))
    for ((x = -off; x < CS; x += 110)); do
      bricks+="roundrectangle $((x + 3)),$((y + 3)) $((x + 106)),$((y + 40)) 4,4 "
    done
    row=$((row + 1))
  done
  local frame="roundrectangle 66,168 534,432 36,36"
  local note_at=+0-200
  convert -size ${CS}x${CS} xc:'#120a14' -fill '#2b1620' -draw "$bricks" \
    \( -size ${CS}x${CS} radial-gradient:'rgba(120,20,80,0.15)'-'rgba(8,4,10,0.80)' \) -compose over -composite \
    \( -size ${CS}x${CS} xc:none -fill none -stroke '#22d8ff' -strokewidth 14 -draw "$frame" -blur 0x18 \) \
    -compose screen -composite \
    \( -size ${CS}x${CS} xc:none -fill none -stroke '#22d8ff' -strokewidth 8 -draw "$frame" -blur 0x4 \) \
    -compose over -composite \
    -fill none -stroke '#c8f6ff' -strokewidth 3 -draw "$frame" -stroke none \
    \( -size ${CS}x${CS} xc:none -font "$F_NARROW" -pointsize 176 -kerning 4 -gravity center \
       -fill '#ff2d95' -stroke '#ff2d95' -strokewidth 12 -annotate +0+10 'PUB 3' -blur 0x20 \) \
    -compose screen -composite \
    \( -size ${CS}x${CS} xc:none -font "$F_NARROW" -pointsize 176 -kerning 4 -gravity center \
       -fill '#ff2d95' -stroke '#ff2d95' -strokewidth 6 -annotate +0+10 'PUB 3' -blur 0x5 \) \
    -compose over -composite \
    -font "$F_NARROW" -pointsize 176 -kerning 4 -gravity center -fill '#ffe0f0' -annotate +0+10 'PUB 3' \
    \( -size ${CS}x${CS} xc:none -font "$F_BOOK" -pointsize 70 -gravity center \
       -fill '#ffd23f' -stroke '#ffd23f' -strokewidth 4 -annotate $note_at '♫' -blur 0x10 \) \
    -compose screen -composite \
    -font "$F_BOOK" -pointsize 70 -gravity center -fill '#fff3c4' -annotate $note_at '♫' \
    "$img"
  brand "$img" 'rgba(255,200,230,0.75)'
  save_cover 142
}

# 143 RESTAURANT: a laid place on ivory linen.
cover_143() {
  local img=$TMP/cover.png ink='#3b302a'
  local fork="roundrectangle 71,112 77,192 3,3 roundrectangle 83,112 89,192 3,3 "
  fork+="roundrectangle 95,112 101,192 3,3 roundrectangle 107,112 113,192 3,3 "
  fork+="roundrectangle 71,180 113,206 12,12 polygon 82,200 102,200 96,236 88,236 "
  fork+="roundrectangle 84,226 100,392 8,8"
  local knife="path 'M 500,112 C 530,140 532,220 520,262 L 500,262 Z' roundrectangle 500,250 518,392 8,8"
  convert -size ${CS}x${CS} gradient:'#fcf8f0'-'#eadcc1' \
    \( -size ${CS}x${CS} xc:none -fill 'rgba(90,60,30,0.30)' -draw "circle 300,266 300,106" -blur 0x16 \) \
    -compose over -composite \
    \( -size ${CS}x${CS} xc:none -fill 'rgba(60,40,20,0.35)' -draw "$fork $knife" -blur 0x5 \) \
    -geometry +5+7 -compose over -composite \
    -fill "$ink" -draw "$fork $knife" \
    -fill white -draw "circle 300,252 300,96" \
    -fill '#f7f3ec' -draw "circle 300,252 300,150" \
    -fill none -stroke '#cfae62' -strokewidth 3 -draw "circle 300,252 300,146" \
    -stroke '#e6dccb' -strokewidth 2 -draw "circle 300,252 300,102" -stroke none \
    -fill '#b8913f' -draw "rectangle 170,523 270,525 rectangle 330,523 430,525 polygon 300,514 310,524 300,534 290,524" \
    "$img"
  text "$img" "$F_SERIF_LIB" 74 '#7b1e2b' 0 168 'RESTAURANT' 1 'rgba(120,80,40,0.25)'
  brand "$img" 'rgba(110,90,70,0.8)'
  save_cover 143
}

# 144 SHOP: a shopping bag on a hot pink to orange sweep.
cover_144() {
  local img=$TMP/cover.png
  local bag="polygon 150,222 450,222 474,522 126,522"
  local handle="path 'M 228,250 C 228,110 372,110 372,250'"
  convert -size ${CS}x${CS} -define gradient:angle=135 gradient:'#ff3d7f'-'#ff9a3c' \
    -fill 'rgba(255,255,255,0.22)' \
    -draw "$(circles 60 80 14 540 90 9 520 560 16 70 470 10 95 300 6 505 330 7 40 210 5 560 220 5)" \
    -fill 'rgba(255,255,255,0.30)' -draw "polygon 470,150 490,140 500,160 480,170 polygon 110,150 124,136 138,150 124,164" \
    \( -size ${CS}x${CS} xc:none -fill 'rgba(120,20,40,0.45)' -stroke 'rgba(120,20,40,0.45)' -strokewidth 16 \
       -draw "stroke-linejoin round $bag" -blur 0x14 \) -geometry +0+14 -compose over -composite \
    -fill none -stroke '#fff4f7' -strokewidth 18 -draw "stroke-linecap round $handle" \
    -fill white -stroke white -strokewidth 16 -draw "stroke-linejoin round $bag" -stroke none \
    -fill '#ffe1ea' -draw "rectangle 143,214 457,254" \
    -fill '#e0336e' -draw "circle 228,238 228,230 circle 372,238 372,230" \
    "$img"
  text "$img" "$F_BOLD" 112 '#ec3a74' 0 92 'SHOP' 2 'rgba(236,58,116,0.18)'
  brand "$img" 'rgba(255,245,240,0.9)'
  save_cover 144
}

# 145 CHILLOUT DELICATE: pastel dawn, a soft sun and gentle waves.
cover_145() {
  local img=$TMP/cover.png plum='#4a3a78'
  convert -size ${CS}x${CS} gradient:'#c2aff4'-'#ffdacb' \
    \( -size 320x320 radial-gradient:'rgba(255,255,255,0.85)'-'rgba(255,255,255,0)' -geometry +290+0 \) \
    -compose over -composite \
    -fill 'rgba(255,251,244,0.9)' -draw "circle 450,160 450,98" \
    -fill 'rgba(255,255,255,0.22)' -draw "path 'M 0,420 C 160,370 320,470 600,400 L 600,600 L 0,600 Z'" \
    -fill 'rgba(255,255,255,0.28)' -draw "path 'M 0,470 C 200,425 360,520 600,455 L 600,600 L 0,600 Z'" \
    -fill 'rgba(255,255,255,0.38)' -draw "path 'M 0,525 C 180,495 400,565 600,515 L 600,600 L 0,600 Z'" \
    -fill none -stroke 'rgba(255,255,255,0.55)' -strokewidth 2 \
    -draw "path 'M 0,420 C 160,370 320,470 600,400'" -stroke none \
    "$img"
  text "$img" "$F_BOLD" 92 "$plum" 0 -10 'CHILLOUT' 3 'rgba(255,255,255,0.55)'
  text "$img" "$F_BOOK" 50 "$plum" 0 76 'DELICATE' 18 'rgba(255,255,255,0.55)'
  brand "$img" 'rgba(74,58,120,0.7)'
  save_cover 145
}

# 146 CHILLOUT LUX: a gold moon over a night sea.
cover_146() {
  local img=$TMP/cover.png gold='#f2c85b' refl="" i y w
  local half=(120 96 104 76 64 44 30)
  for ((i = 0; i < ${#half[@]}; i++)); do
    y=$((316 + i * 8)); w=${half[$i]}
    refl+="roundrectangle $((300 - w)),$y $((300 + w)),$((y + 3)) 2,2 "
  done
  convert -size ${CS}x${CS} gradient:'#0b0722'-'#3b1a5a' \
    -fill 'rgba(255,255,255,0.75)' \
    -draw "$(circles 60 60 2 140 130 1.5 220 40 1.5 90 230 2 520 60 2 560 170 1.5 470 250 1.5 40 300 1.5 380 30 1.5 170 280 1)" \
    \( -size 460x460 radial-gradient:'rgba(255,196,90,0.40)'-'rgba(255,196,90,0)' -geometry +70-35 \) \
    -compose over -composite \
    \( -size ${CS}x${CS} gradient:'#fff0b8'-'#c48a22' \
       \( -size ${CS}x${CS} xc:black -fill white -draw "circle 300,195 300,107" \) \
       -alpha off -compose copy_opacity -composite \) -compose over -composite \
    -fill 'rgba(6,3,24,0.55)' -draw "rectangle 0,306 600,600" \
    -fill 'rgba(242,200,91,0.55)' -draw "$refl" \
    -fill 'rgba(242,200,91,0.7)' -draw "rectangle 0,305 600,306" \
    "$img"
  text "$img" "$F_BOOK" 54 white 0 116 'CHILLOUT' 20 'rgba(0,0,0,0.6)'
  text "$img" "$F_SERIF" 92 "$gold" 0 188 'LUX' 34 'rgba(0,0,0,0.6)'
  brand "$img" 'rgba(242,200,91,0.75)'
  save_cover 146
}

# 147 FITNESS: a lime heartbeat on graphite.
cover_147() {
  local img=$TMP/cover.png lime='#c6ff00'
  local pulse="polyline 0,250 170,250 198,210 228,292 268,112 306,372 338,250 600,250"
  convert -size ${CS}x${CS} gradient:'#22262d'-'#0b0c0f' \
    -fill 'rgba(198,255,0,0.07)' -draw "polygon 400,0 500,0 300,600 200,600" \
    -fill 'rgba(198,255,0,0.12)' -draw "polygon 530,0 572,0 372,600 330,600" \
    -fill 'rgba(198,255,0,0.05)' -draw "polygon 0,0 60,0 0,180" \
    \( -size ${CS}x${CS} xc:none -fill none -stroke "$lime" -strokewidth 16 \
       -draw "stroke-linejoin round stroke-linecap round $pulse" -blur 0x16 \) -compose screen -composite \
    -fill none -stroke "$lime" -strokewidth 9 -draw "stroke-linejoin round stroke-linecap round $pulse" \
    -stroke none \
    "$img"
  text "$img" "$F_NARROW_IT" 146 "$lime" 0 160 'FITNESS' 4 'rgba(0,0,0,0.8)'
  brand "$img" 'rgba(198,255,0,0.6)'
  save_cover 147
}

# 148 OUTLET: a yellow sale tag on bold red.
cover_148() {
  local img=$TMP/cover.png stripes="" x
  for ((x = -600; x < 600; x += 80)); do
    stripes+="polygon $x,600 $((x + 36)),600 $((x + 636)),0 $((x + 600)),0 "
  done
  local tag="path 'M 210,140 L 470,140 Q 496,140 496,166 L 496,304 Q 496,330 470,330 L 210,330 L 118,235 Z'"
  convert -size ${CS}x${CS} -define gradient:angle=135 gradient:'#ff4b3e'-'#a3121a' \
    -fill 'rgba(255,255,255,0.05)' -draw "$stripes" \
    \( -size ${CS}x${CS} xc:none \
       \( -size ${CS}x${CS} xc:none -fill 'rgba(80,0,0,0.5)' -draw "$tag" -blur 0x12 -geometry +4+12 \) \
       -compose over -composite \
       -fill '#ffd43b' -draw "$tag" \
       -fill '#c81d25' -draw "circle 172,235 172,220" \
       -font "$F_BOLD" -pointsize 150 -gravity northwest -fill '#d7261e' -annotate +238+142 '%' \
       -distort SRT '300,235 1 -12' \) -compose over -composite \
    -fill none -stroke 'rgba(255,255,255,0.85)' -strokewidth 4 \
    -draw "path 'M 174,262 C 130,190 100,140 40,60'" -stroke none \
    "$img"
  text "$img" "$F_BOLD" 114 white 0 170 'OUTLET' 3 'rgba(80,0,0,0.6)'
  brand "$img" 'rgba(255,230,200,0.8)'
  save_cover 148
}

# 149 CHRISTMAS: snow falling on evergreen, a gold star and a red ribbon.
cover_149() {
  local img=$TMP/cover.png
  convert -size ${CS}x${CS} radial-gradient:'#1f8a50'-'#0a3a22' \
    -fill none -stroke 'rgba(255,255,255,0.85)' -strokewidth 5 \
    -draw "stroke-linecap round $(snowflake 95 110 40) $(snowflake 505 440 34)" \
    -stroke 'rgba(255,255,255,0.55)' -strokewidth 4 \
    -draw "stroke-linecap round $(snowflake 500 120 26) $(snowflake 90 430 24) $(snowflake 200 170 14)" \
    -stroke 'rgba(255,255,255,0.35)' -strokewidth 3 \
    -draw "stroke-linecap round $(snowflake 410 190 14) $(snowflake 560 300 12) $(snowflake 40 300 12)" \
    -stroke none -fill 'rgba(255,255,255,0.6)' \
    -draw "$(circles 160 60 4 440 60 3 330 180 3 250 440 4 370 450 3 140 510 3 480 520 4 560 40 3)" \
    \( -size ${CS}x${CS} xc:none -fill 'rgba(255,214,90,0.9)' -draw "$(star 300 108 62 26 5)" -blur 0x18 \) \
    -compose screen -composite \
    -fill '#ffd45a' -draw "$(star 300 108 58 24 5)" \
    -fill '#fff0b0' -draw "$(star 300 108 24 10 5)" \
    \( -size ${CS}x${CS} xc:none -fill 'rgba(0,0,0,0.45)' -draw "rectangle 0,250 600,370" -blur 0x10 \) \
    -geometry +0+8 -compose over -composite \
    -fill '#c62828' -draw "rectangle 0,250 600,370" \
    -fill '#e8b84a' -draw "rectangle 0,258 600,261 rectangle 0,359 600,362" \
    -fill '#f5f9fb' -draw "ellipse 130,650 300,120 0,360 ellipse 500,660 300,140 0,360" \
    "$img"
  text "$img" "$F_NARROW" 100 white 0 10 'CHRISTMAS' 3 'rgba(80,0,0,0.6)'
  brand "$img" 'rgba(30,100,60,0.85)'
  save_cover 149
}

make_logo
make_icon
make_faces
for id in 140 141 142 143 144 145 146 147 148 149; do "cover_$id"; done
