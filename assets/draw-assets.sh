#!/bin/sh
# Draws the program's pictures with ImageMagick: the about window's satellite (100 x 80)
# and the program icon (80 x 64), a small cube satellite with solar panels and antennas.
set -eu
cd "$(dirname "$0")"

draw_satellite() {  # size, scale (percent of 100 x 80), output
    convert -size 100x80 xc:white \
        -stroke '#404040' -strokewidth 1 \
        -draw "line 50,22 50,4" -draw "line 50,58 50,76" \
        -strokewidth 2 -draw "line 30,32 36,38" -draw "line 64,42 70,48" -strokewidth 1 \
        -fill '#1f3f8f' -draw "polygon 8,30 30,22 30,40 8,48" \
        -fill '#1f3f8f' -draw "polygon 70,40 92,32 92,50 70,58" \
        -stroke '#5a7bd6' -draw "line 15,28 15,45" -draw "line 22,25 22,43" \
        -draw "line 78,38 78,55" -draw "line 85,35 85,52" \
        -stroke '#303030' -fill '#c8c8c8' -draw "polygon 36,28 50,22 64,28 50,34" \
        -fill '#a0a0a0' -draw "polygon 36,28 50,34 50,58 36,52" \
        -fill '#8a8a8a' -draw "polygon 50,34 64,28 64,52 50,58" \
        -fill '#d4a017' -stroke none -draw "rectangle 41,38 45,44" -draw "rectangle 55,38 59,44" \
        -fill '#cc2222' -draw "circle 50,4 52,4" -draw "circle 50,76 52,76" \
        -resize "$2" -type TrueColor "PNG24:$3"
}

draw_satellite 100x80 100% satellite.png
draw_satellite 100x80 80x64! icon.png

# The desktop menu's icon: the satellite on a square 128 x 128, as icon themes want it.
draw_satellite 100x80 128x102! tavo-decoder.png
convert tavo-decoder.png -background white -gravity center -extent 128x128 -type TrueColor \
    PNG24:tavo-decoder.png
