#!/bin/sh
# Whole-process benchmark of tarnex-check on the team's shared workloads: blocks per second,
# megabytes per second and peak resident memory of one preview (index pass and run pass) per
# file. The workloads are generated into a temporary folder and removed afterwards.
#
#   bench/check/run.sh BUILD_DIR [RUNS]
#
# BUILD_DIR is a release build holding bin/tarnex-check; each file is checked RUNS times
# (default 5) and the fastest run is reported. Needs python3 and GNU time (/usr/bin/time).
set -eu
build=${1:?usage: run.sh BUILD_DIR [RUNS]}
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
gen="$here/../../../shared/bench/gen.py"
check="$build/bin/tarnex-check"
[ -x "$check" ] || { echo "no $check" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$gen" "$work" >/dev/null
# An empty data directory: default settings, no library, nothing written.
mkdir -p "$work/data/tarnex"
printf '%-12s %10s %10s %12s %8s %10s\n' file blocks seconds blocks/s MB/s peakRSS_KB
for name in engrave arcs lines; do
  file="$work/$name.nc"
  [ -f "$file" ] || continue
  blocks=$(wc -l < "$file")
  bytes=$(wc -c < "$file")
  best=""
  rss=0
  i=0
  while [ "$i" -lt "$runs" ]; do
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$check" --data-dir "$work/data/tarnex" "$file" >/dev/null || true
    read -r secs kb < "$work/time.txt"
    if [ -z "$best" ] || awk "BEGIN{exit !($secs < $best)}"; then best=$secs; fi
    [ "$kb" -gt "$rss" ] && rss=$kb
    i=$((i + 1))
  done
  awk -v n="$name" -v b="$blocks" -v s="$best" -v by="$bytes" -v r="$rss" 'BEGIN {
    t = (s > 0 ? s : 0.001);
    printf "%-12s %10d %10.3f %12.0f %8.2f %10d\n", n, b, s, b / t, by / t / 1e6, r }'
done
