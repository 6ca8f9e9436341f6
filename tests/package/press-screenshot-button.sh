#!/bin/sh
# Runs the window program given as $1 on the X display of xvfb-run, clicks its
# screenshot button "S" as a user would and waits until the PNG named $2 appears.
# Ends the program either way; exits 1 when no PNG came within 30 s.
set -eu
program=$1
png=$2

"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^TAVO CW Telemetry Decoder \(QY7KLM\)$' | head -n 1)
# The client area (722 x 574) fills the window below the menu bar; the button lies 8 to
# 33 pixels from its left and 544 to 561 pixels from its top: aim at its middle, counted
# from the window's bottom edge.
height=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^HEIGHT=//p')
xdotool mousemove --window "$window" 20 $((height - 574 + 552)) click 1

tries=0
until [ -s "$png" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 60 ] || { echo "no screenshot at $png"; exit 1; }
    sleep 0.5
done
echo "screenshot saved: $png"
