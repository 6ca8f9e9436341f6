#!/bin/bash
# Runs the hostile inputs at full size through the window program, the core loader and
# tavo-decode, and reports time and peak memory for each. The files are made one at a
# time in a scratch folder and deleted afterwards (about 1.3 GB of disk at most).
# usage: bench/stress_hostile.sh [build-folder]
set -euo pipefail

build=${1:-build/default}
probe=$build/bench/load_probe
decoder=$build/cli/tavo-decode
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

make_input() {  # kind -> path
    local path=$scratch/$1.txt
    case $1 in
        folder) mkdir -p "$path" ;;
        missing) ;;
        nul_300MB) head -c 300M /dev/zero > "$path" ;;
        no_line_end_300MB) head -c 300M /dev/zero | tr '\0' 'A' > "$path" ;;
        log_1GB) yes 'QZ0SAT ABCDEFGHIJK' | head -c 1G > "$path" ;;
        line_10MB) { head -c 10M /dev/zero | tr '\0' 'x'; printf '\r\nQZ0SAT ABCDEFGHIJK\r\n'; } > "$path" ;;
    esac
    echo "$path"
}

checksum() { if [ -f "$1" ]; then sha256sum "$1" | cut -c1-16; else echo "-"; fi; }

for kind in folder missing nul_300MB no_line_end_300MB log_1GB line_10MB; do
    path=$(make_input "$kind")
    before=$(checksum "$path")
    echo "== $kind"
    "$probe" --window "$path" | cut -c1-150
    "$probe" --core "$path" | cut -c1-150
    start=$(date +%s.%N)
    # Records are counted on the fly: a 1 GB log makes about 3 GB of CSV.
    { /usr/bin/time -f 'peak %M KiB' -o "$scratch/time" "$decoder" "$path" 2> "$scratch/err" || true; } \
        | wc -l > "$scratch/count"
    end=$(date +%s.%N)
    printf 'cli     %8.3f s  %s  records %s  %s\n' "$(echo "$end - $start" | bc -l)" \
        "$(grep -o 'peak.*' "$scratch/time")" "$(($(cat "$scratch/count") - 1))" "$(head -c 100 "$scratch/err")"
    [ "$(checksum "$path")" = "$before" ] || { echo "THE FILE CHANGED"; exit 1; }
    rm -rf "$path" "${path%%.*}.info"
done
