#!/usr/bin/env bash
# Whole-process benchmark of tarnex-check on the team's shared workloads: blocks per second,
# megabytes per second and peak resident memory of one preview (index pass and run pass) per
# file. The workloads are generated into a temporary folder and removed afterwards.
#
#   bench/check/run.sh BUILD_DIR [RUNS]
#
# BUILD_DIR is a release build holding bin/tarnex-check; each file is checked RUNS times
# (default 20). Wall-clock times are taken with microsecond resolution; the fastest and the
# median run are reported, the rates from the fastest. Peak memory is the largest of the runs.
# Needs python3 and GNU time (/usr/bin/time).
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR [RUNS]}
runs=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
gen="$here/../../../shared/bench/gen.py"
check="$build/bin/tarnex-check"
[ -x "$check" ] || { echo "no $check" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$gen" "$work" >/dev/null
# An empty data directory: default settings, no library, nothing written.
mkdir -p "$work/data/tarnex"
printf '%-10s %8s %10s %10s %12s %8s %10s\n' file blocks best_s median_s blocks/s MB/s peakRSS_KB
for name in engrave arcs lines; do
  file="$work/$name.nc"
  [ -f "$file" ] || continue
  blocks=$(wc -l < "$file")
  bytes=$(wc -c < "$file")
  times=()
  rss=0
  for ((i = 0; i < runs; i++)); do
    start=$EPOCHREALTIME
    "$check" --data-dir "$work/data/tarnex" "$file" >/dev/null || true
    end=$EPOCHREALTIME
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')")
  done
  for ((i = 0; i < 3; i++)); do
    /usr/bin/time -f '%M' -o "$work/rss.txt" "$check" --data-dir "$work/data/tarnex" "$file" >/dev/null || true
    kb=$(cat "$work/rss.txt")
    [ "$kb" -gt "$rss" ] && rss=$kb
  done
  printf '%s\n' "${times[@]}" | sort -g | awk -v n="$name" -v b="$blocks" -v by="$bytes" -v r="$rss" '
    { t[NR] = $1 }
    END {
      best = t[1]; median = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
      printf "%-10s %8d %10.4f %10.4f %12.0f %8.2f %10d\n", n, b, best, median, b / best, by / best / 1e6, r
    }'
done
