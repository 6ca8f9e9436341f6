#!/bin/bash
# Times tavo-decode (CSV to /dev/null) against `wc -l` on the same generated log of one
# million lines, frames and noise: with its vector line scan and with the byte loop only
# (TAVO_FORCE_SCALAR=1), in one run, the three taking turns. Prints the median of each,
# the ratios to wc -l, and tavo-decode's peak memory. An earlier build given as BASELINE
# takes its turn too, to compare against.
# usage: bench/cli_vs_wc.sh [path/to/tavo-decode] [lines] [runs] [BASELINE]
set -euo pipefail

decoder=${1:-build/default/cli/tavo-decode}
lines=${2:-1000000}
runs=${3:-11}
baseline=${4:-}
log=$(mktemp --suffix=.txt)
times=$(mktemp)
trap 'rm -f "$log" "$times"' EXIT

awk -v n="$lines" 'BEGIN {
    srand(7);
    split("QZ0SAT BCD TMU LKC PQ|qz0sat abc defghijk|QZ0SAT ZZZZZZZZZZZ|CQ CQ DE station noise|QZ0SAT AHB KLM NOP QR|", kinds, "|");
    for (i = 0; i < n; i++) printf "%s\r\n", kinds[int(rand() * 6) + 1];
}' > "$log"
echo "log: $lines lines, $(stat -c %s "$log") bytes; $runs runs each"

seconds() {  # wall time of the command, output thrown away
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

cat "$log" > /dev/null  # into the page cache for all
for _ in $(seq "$runs"); do
    echo "wc $(seconds wc -l "$log")" >> "$times"
    export TAVO_FORCE_SCALAR=0
    echo "vector $(seconds "$decoder" "$log")" >> "$times"
    export TAVO_FORCE_SCALAR=1
    echo "scalar $(seconds "$decoder" "$log")" >> "$times"
    unset TAVO_FORCE_SCALAR
    if [ -n "$baseline" ]; then
        echo "baseline $(seconds "$baseline" "$log")" >> "$times"
    fi
done

median() { grep "^$1 " "$times" | cut -d' ' -f2 | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
wc_time=$(median wc)
vector_time=$(median vector)
scalar_time=$(median scalar)
printf 'wc -l:                      %.4f s\n' "$wc_time"
printf 'tavo-decode, vector scan:   %.4f s  (%.2f x wc -l)\n' "$vector_time" "$(echo "$vector_time / $wc_time" | bc -l)"
printf 'tavo-decode, byte loop:     %.4f s  (%.2f x wc -l)\n' "$scalar_time" "$(echo "$scalar_time / $wc_time" | bc -l)"
if [ -n "$baseline" ]; then
    baseline_time=$(median baseline)
    printf 'baseline build:             %.4f s  (%.2f x wc -l)\n' "$baseline_time" "$(echo "$baseline_time / $wc_time" | bc -l)"
fi
if [ -x /usr/bin/time ]; then
    /usr/bin/time -f 'tavo-decode peak memory: %M KiB' "$decoder" "$log" > /dev/null
fi
