#!/usr/bin/env bash
# Makes one channel's loop: BASE-a.ogg and BASE-b.ogg, the same 8 s of the
# spoken name over a pulsing chord, encoded with serial numbers SERIAL and
# SERIAL+1 so the looped chain never repeats a serial back to back.
# Usage: make-audio.sh BASE "spoken text" "f1 f2 f3" SERIAL
set -euo pipefail
base="$1" text="$2" serial="$4"
read -r f1 f2 f3 <<< "$3"
len=8
work="$(mktemp -d "${base}.work.XXXXXX")"
trap 'rm -rf "$work"' EXIT

espeak-ng -s 140 -w "$work/voice.wav" "$text"
sox -m \
    -v 0.6 "|sox -n -r 44100 -c 1 -p synth $len sine $f1 sine mix $f2 sine mix $f3 tremolo 2 40 fade 0.3 $len 0.5" \
    -v 1.0 "|sox $work/voice.wav -p rate 44100 pad 0.5 0" \
    -r 44100 -c 2 -b 16 "$work/mix.wav" trim 0 "$len" gain -n -1
oggenc -Q -q 1 -s "$serial" -o "$work/a.ogg" "$work/mix.wav"
oggenc -Q -q 1 -s "$(( serial + 1 ))" -o "$work/b.ogg" "$work/mix.wav"
# Rename last so an interrupted run never leaves a file that looks finished.
mv "$work/a.ogg" "$base-a.ogg"
mv "$work/b.ogg" "$base-b.ogg"
