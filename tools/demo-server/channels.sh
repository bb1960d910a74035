# The ten channel mounts of the demo server, in catalogue order, with what
# makes each one recognisable by ear: the spoken name over its own chord.
# shellcheck shell=bash disable=SC2034
CHANNEL_MOUNTS=(pub1 pub2 pub3 restaurant shop chillout_delicate chillout_lux fitness outlet Christmas)
CHANNEL_NAMES=("PUB 1" "PUB 2" "PUB 3" "RESTAURANT" "SHOP" "CHILLOUT DELICATE" "CHILLOUT LUX" "FITNESS" "OUTLET" "CHRISTMAS")
CHANNEL_SPOKEN=("Pub one" "Pub two" "Pub three" "Restaurant" "Shop" "Chillout delicate" "Chillout lux" "Fitness" "Outlet" "Christmas")
# The title each loop carries in its stream (a Vorbis comment), which players
# show as what is playing now.
CHANNEL_TITLES=("Amber Evening" "Oak and Brass" "Last Orders" "Table for Two" "Aisle Seven" "Slow Tide" "Velvet Room" "Second Wind" "Sale Day" "Snow on the Roof")
# Chord tones in Hz: A, B, C major, D minor, E major, F major, G minor,
# high A major, E minor, G major.
CHANNEL_CHORDS=(
    "220.00 277.18 329.63"
    "246.94 311.13 369.99"
    "261.63 329.63 392.00"
    "293.66 349.23 440.00"
    "329.63 415.30 493.88"
    "174.61 220.00 261.63"
    "196.00 233.08 293.66"
    "440.00 554.37 659.25"
    "164.81 196.00 246.94"
    "392.00 493.88 587.33"
)
