#!/usr/bin/env bash
# Makes one channel's loop, BASE.ogg: 12 s of the spoken name, said twice,
# over a pulsing chord, so every channel is recognisable by ear; TITLE goes
# into the stream as what is playing now.
# Usage: make-audio.sh BASE "spoken text" "f1 f2 f3" "TITLE"
set -euo pipefail
base="$1" text="$2" title="$4"
read -r f1 f2 f3 <<< "$3"
len=12
work="$(mktemp -d "${base}.work.XXXXXX")"
trap 'rm -rf "$work"' EXIT

espeak-ng -s 140 -w "$work/voice.wav" "$text"
sox -m \
    -v 0.6 "|sox -n -r 44100 -c 1 -p synth $len sine $f1 sine mix $f2 sine mix $f3 tremolo 2 40 fade 0.3 $len 0.5" \
    -v 1.0 "|sox $work/voice.wav -p rate 44100 pad 0.5 4 repeat 1" \
    -r 44100 -c 2 -b 16 "$work/mix.wav" trim 0 "$len" gain -n -1
oggenc -Q -q 1 -t "$title" -o "$work/out.ogg" "$work/mix.wav"
# Renamed last so an interrupted run never leaves a file that looks finished.
mv "$work/out.ogg" "$base.ogg"
