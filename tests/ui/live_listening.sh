#!/bin/sh
# Runs the live-listening test against a PulseAudio server of its own: a null sink that
# the test plays a pass into, and that sink's monitor as an input device the window
# listens to. Qt lists no monitor sources as inputs, so the monitor is offered through a
# remapped source, as a station routes an SDR program's output to a decoder. The server
# lives in a scratch folder and is stopped by its process id, whatever the outcome.
# Usage: live_listening.sh PROGRAM [ARGUMENT...]
set -u
runtime=$(mktemp -d)
export XDG_RUNTIME_DIR="$runtime" HOME="$runtime" PULSE_SERVER="unix:$runtime/native"
export TAVO_PULSE_SINK=tavo_pass TAVO_PULSE_INPUT=tavo_pass_input

pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no --disable-shm=yes \
    --log-target="file:$runtime/pulse.log" \
    --load="module-null-sink sink_name=$TAVO_PULSE_SINK rate=48000" \
    --load="module-remap-source master=$TAVO_PULSE_SINK.monitor source_name=$TAVO_PULSE_INPUT" \
    --load="module-native-protocol-unix socket=$runtime/native" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$runtime"' EXIT
trap 'exit 1' INT TERM

tries=0
until pactl info >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
        echo "the PulseAudio server did not start:"
        cat "$runtime/pulse.log"
        exit 1
    fi
    sleep 0.1
done

"$@"
