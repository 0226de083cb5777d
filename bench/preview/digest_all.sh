#!/usr/bin/env bash
# Prints what the preview gives for every program the team keeps for this purpose: the three
# generated workloads, the fuzz corpus, the bad programs, the interpreter case folders and the
# shipped jobs - once on an empty data directory and once with the shipped system library.
# Compare the output of two builds to show that a change keeps every result:
#
#   bench/preview/digest_all.sh build/release > after.txt; diff before.txt after.txt
set -euo pipefail
build=${1:?usage: digest_all.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
root="$here/../.."
digest="$build/bin/preview_digest"
[ -x "$digest" ] || { echo "no $digest" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/../shared/bench/gen.py" "$work" >/dev/null
files=("$work"/engrave.nc "$work"/arcs.nc "$work"/lines.nc)
for f in "$root"/tests/fuzz/corpus/* "$root"/tests/gcode/bad/*.nc "$root"/tests/gcode/interp/*/program.nc \
         "$root"/data/.*.nc "$root"/data/*.nc; do
  [ -f "$f" ] && files+=("$f")
done
mkdir -p "$work/lib"
cp "$root/data/systemLib.nc" "$work/lib/.systemLib.nc"
"$digest" "${files[@]}" | sed "s|$work|WORK|g; s|$root/||g"
echo "== with the system library"
"$digest" --data-dir "$work/lib" "${files[@]}" | sed "s|$work|WORK|g; s|$root/||g"
