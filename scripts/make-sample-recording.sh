#!/bin/sh
# Makes examples/beacon-pass.ogg: about a minute of a beacon heard in noise, three frames
# keyed by ebook2cw at 20 WPM on a 700 Hz tone, white noise from sox at about +10 dB SNR
# in 2500 Hz, 8 kHz mono Ogg Vorbis. The noise is seeded, so the audio comes out the same.
set -eu
out=$(cd "$(dirname "$0")/.." && pwd)/examples/beacon-pass.ogg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

n=0
for frame in BCDTMULKCPQ ABCDEFGHIJK ZBCAAQDEFGH; do
    n=$((n + 1))
    echo "QZ0SAT $frame" > "frame$n.txt"
    ebook2cw -O -w 20 -f 700 -s 8000 -p -c NONE -o "keyed$n" "frame$n.txt" > /dev/null
    # Five seconds of quiet before each frame, as the beacon's pauses.
    sox -R "keyed${n}0000.ogg" -r 8000 -c 1 "part$n.wav" pad 5 0
done
sox -R part1.wav part2.wav part3.wav -r 8000 clean.wav pad 0 5
sox -R -n -r 8000 -c 1 noise.wav synth "$(soxi -D clean.wav)" whitenoise vol 0.5
sox -R -m clean.wav noise.wav -C -1 "$out"
echo "$out: $(soxi -D "$out") s, $(wc -c < "$out") bytes"
