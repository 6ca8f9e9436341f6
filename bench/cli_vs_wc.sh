#!/bin/bash
# Times tavo-decode (CSV to /dev/null) against `wc -l` on the same generated log of one
# million lines, frames and noise, and prints the ratio and tavo-decode's peak memory.
# usage: bench/cli_vs_wc.sh [path/to/tavo-decode] [lines]
set -euo pipefail

decoder=${1:-build/default/cli/tavo-decode}
lines=${2:-1000000}
log=$(mktemp --suffix=.txt)
trap 'rm -f "$log"' EXIT

awk -v n="$lines" 'BEGIN {
    srand(7);
    split("QZ0SAT BCD TMU LKC PQ|qz0sat abc defghijk|QZ0SAT ZZZZZZZZZZZ|CQ CQ DE station noise|QZ0SAT AHB KLM NOP QR|", kinds, "|");
    for (i = 0; i < n; i++) printf "%s\r\n", kinds[int(rand() * 6) + 1];
}' > "$log"
echo "log: $lines lines, $(stat -c %s "$log") bytes"

best() {  # best wall time in seconds of 5 runs of the command
    local best=999 t
    for _ in 1 2 3 4 5; do
        local start end
        start=$(date +%s.%N)
        "$@" > /dev/null
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc -l)
        if (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
    done
    echo "$best"
}

cat "$log" > /dev/null  # into the page cache for both
wc_time=$(best wc -l "$log")
decode_time=$(best "$decoder" "$log")
printf 'wc -l:        %.4f s\n' "$wc_time"
printf 'tavo-decode:  %.4f s\n' "$decode_time"
printf 'ratio:        %.2f\n' "$(echo "$decode_time / $wc_time" | bc -l)"
if [ -x /usr/bin/time ]; then
    /usr/bin/time -f 'tavo-decode peak memory: %M KiB' "$decoder" "$log" > /dev/null
fi
