#!/usr/bin/env bash
# The meander benchmark: one path of 64 semicircles (r 5 mm, 1005 mm, F2000) written as G2/G3
# and as G1 chords of 0.3, 0.2, 0.1 and 0.05 mm (meander.py), each run with `tarnex-check --run`
# on the simulated machine in virtual time with default settings. Prints per file the blocks,
# the run time, its ratio to the G2/G3 twin and to length / F, the dry count, and the highest
# speed and acceleration of X and Y (run peak).
#
#   bench/meander/run.sh BUILD_DIR [--radius R] [--count N] [--feed F]
#
# BUILD_DIR is a build holding bin/tarnex-check. Needs python3.
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR [meander.py options]}
shift
here=$(cd "$(dirname "$0")" && pwd)
check="$build/bin/tarnex-check"
[ -x "$check" ] || { echo "no $check" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/meander.py" "$work" "$@"
mkdir -p "$work/data/tarnex"  # an empty data directory: default settings
radius=5 count=64 feed=2000
while [ $# -gt 0 ]; do
  case $1 in
    --radius) radius=$2; shift 2 ;;
    --count) count=$2; shift 2 ;;
    --feed) feed=$2; shift 2 ;;
    *) shift ;;
  esac
done
ideal=$(awk -v r="$radius" -v n="$count" -v f="$feed" 'BEGIN { printf "%.3f", 3.141592653589793 * r * n / f * 60 }')
printf '%-10s %7s %9s %8s %9s %4s  %-22s\n' path blocks run_s vs_arcs vs_len/F dry 'peak X, Y (mm/min/mm/s2)'
arcs=""
for name in arcs g1_0.3 g1_0.2 g1_0.1 g1_0.05; do
  file="$work/$name.nc"
  out=$("$check" --data-dir "$work/data/tarnex" --run "$file") || true
  t=$(awk '$1 == "run" && $2 == "time" { print $3 }' <<<"$out")
  dry=$(awk '$1 == "run" && $2 == "dry" { print $3 }' <<<"$out")
  peak=$(awk '$1 == "run" && $2 == "peak" { print $3 ", " $4 }' <<<"$out")
  [ -n "$t" ] || { echo "$name: no run time" >&2; continue; }
  [ -n "$arcs" ] || arcs=$t
  blocks=$(grep -c '^G[0-3]' "$file")
  awk -v n="$name" -v b="$blocks" -v t="$t" -v a="$arcs" -v i="$ideal" -v d="$dry" -v p="$peak" \
    'BEGIN { printf "%-10s %7d %9.3f %8.3f %9.3f %4d  %s\n", n, b, t, t / a, t / i, d, p }'
done
echo "length / F: $ideal s"
