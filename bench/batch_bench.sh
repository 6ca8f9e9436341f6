#!/bin/bash
# Decodes an archive of observations (COUNT seeded passes of MINUTES minutes, 48 kHz Ogg
# Vorbis, made by batch_recordings) with tavo-decode --jobs 1 and --jobs 2, and prints for
# each the wall time, the throughput in hours of audio per wall minute and the peak memory;
# the speed-up of two jobs over one; the peak memory on a quarter of the archive, which
# should be the same; and whether the batch wrote the same records as one run per file.
# Not a test: the figures depend on the machine and on what else runs on it.
# usage: bench/batch_bench.sh [BUILD_DIR] [COUNT] [MINUTES] [DISTINCT]
#   e.g. bench/batch_bench.sh build/default 40 10     (the full archive)
#        bench/batch_bench.sh build/default 12 2 4    (a quick look)
set -euo pipefail

build=${1:-build/default}
count=${2:-40}
minutes=${3:-10}
distinct=${4:-$count}
decoder=$build/cli/tavo-decode
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "archive: $count recordings of $minutes min ($distinct keyed, the rest copies)"
"$build/bench/batch_recordings" "$work/archive" "$count" "$minutes" "$distinct"
mkdir "$work/quarter"
find "$work/archive" -name '*.ogg' | sort | head -n $(((count + 3) / 4)) |
    while IFS= read -r file; do ln "$file" "$work/quarter/"; done

hours=$(echo "$count * $minutes / 60" | bc -l)

# Runs tavo-decode on FOLDER with JOBS jobs; prints "wall_seconds cpu_seconds max_rss_kB".
run() {
    local jobs=$1 folder=$2 out=$3
    /usr/bin/time -v -o "$work/time.txt" "$decoder" --quiet --jobs "$jobs" "$folder" > "$out"
    local wall cpu rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {
        n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' \
        "$work/time.txt")
    cpu=$(awk -F': ' '/(User|System) time/ { s += $2 } END { print s }' "$work/time.txt")
    rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
    echo "$wall $cpu $rss"
}

read -r wall1 cpu1 rss1 < <(run 1 "$work/archive" "$work/jobs1.csv")
read -r wall2 cpu2 rss2 < <(run 2 "$work/archive" "$work/jobs2.csv")
read -r wallq cpuq rssq < <(run 2 "$work/quarter" "$work/quarter.csv")

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
printf '%-16s %9s %9s %18s %9s\n' "run" "wall s" "cpu s" "audio h / wall min" "peak MB"
for row in "jobs 1|$wall1|$cpu1|$rss1" "jobs 2|$wall2|$cpu2|$rss2" \
    "jobs 2, quarter|$wallq|$cpuq|$rssq"; do
    IFS='|' read -r name wall cpu rss <<< "$row"
    share=1
    [[ $name == *quarter* ]] && share=$(echo "$(((count + 3) / 4)) / $count" | bc -l)
    printf '%-16s %9.1f %9.1f %18.2f %9.1f\n' "$name" "$wall" "$cpu" \
        "$(echo "$hours * $share / ($wall / 60)" | bc -l)" "$(echo "$rss / 1024" | bc -l)"
done
printf 'speed-up of 2 jobs over 1: %.2fx (wall time)\n' "$(echo "$wall1 / $wall2" | bc -l)"

# One run per file, each record given its file column as the batch writes it.
: > "$work/single.csv"
find "$work/archive" -name '*.ogg' | sort | while IFS= read -r file; do
    "$decoder" "$file" 2> /dev/null | tail -n +2 | while IFS= read -r record; do
        printf '%s,%s\n' "$file" "$record"
    done >> "$work/single.csv"
done
tail -n +2 "$work/jobs1.csv" > "$work/jobs1.records"
tail -n +2 "$work/jobs2.csv" > "$work/jobs2.records"
frames=$(wc -l < "$work/single.csv")
for jobs in 1 2; do
    if cmp -s "$work/single.csv" "$work/jobs$jobs.records"; then
        echo "jobs $jobs: the same $frames records as one run per file"
    else
        echo "jobs $jobs: records DIFFER from one run per file"
    fi
done
