#!/usr/bin/env bash
# The Debian packages as an installer meets them. Builds them with CPack from the release build
# BUILD_DIR into a temporary folder and checks:
#   - each package's file list against <package>.files beside this script (a diff shows what
#     changed), its version (the project's) and the library dependencies dpkg-shlibdeps found;
#   - unpacked into a temporary root with dpkg-deb -x: tarnex-check --version and tarnex --version
#     run from there and print the version, and tarnex-check accepts a shipped canned job;
#   - the shipped programs carry the distribution's hardening: position-independent, full RELRO
#     with BIND_NOW, the stack protector and FORTIFY's checked functions (readelf);
#   - the kiosk unit passes systemd-analyze verify (where systemd is installed);
#   - the seeding rule, with tarnex-sim from the root on Qt's offscreen platform: the first start
#     seeds the data directory from the root's /usr/share/tarnex/, and SIGTERM ends it cleanly
#     (status 0, the position file records a normal end); the operator edits one canned job and
#     deletes another; a newer package (the same one repacked with two changed canned jobs and a
#     higher version) is unpacked over the root; the next start keeps the edit, brings the newer
#     job the operator never touched and seeds the deleted one again.
# Usage: check_package.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: check_package.sh BUILD_DIR}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnex-package.XXXXXX")
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill -KILL "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || fail "no package version in $build/CPackConfig.cmake"
arch=$(dpkg --print-architecture)

# [Build] the packages, as the README says, but into the temporary folder.
if ! (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/packages") \
    >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack failed"
fi
deb() { echo "$work/packages/${1}_${version}_${arch}.deb"; }
for pkg in tarnex tarnex-sim; do [ -f "$(deb $pkg)" ] || fail "cpack made no $(basename "$(deb $pkg)")"; done
echo "tarnex $version: $(du -k "$(deb tarnex)" | cut -f1) KiB, tarnex-sim: $(du -k "$(deb tarnex-sim)" | cut -f1) KiB"

# [Contents] regular files and links, each as the path it gets on the target.
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print substr($6, 2) }' | sort; }
for pkg in tarnex tarnex-sim; do
  diff -u "$here/$pkg.files" <(files "$(deb $pkg)") || fail "$pkg: the file list differs from $pkg.files"
  [ "$(dpkg-deb -f "$(deb $pkg)" Version)" = "$version" ] || fail "$pkg: version is not $version"
  depends=$(dpkg-deb -f "$(deb $pkg)" Depends)
  for lib in libc6 libstdc++6 libqt6core6 libqt6widgets6; do
    [[ ", $depends" == *", $lib (>= "* ]] || fail "$pkg: no dependency on $lib in: $depends"
  done
done
dpkg-deb -f "$(deb tarnex-sim)" Depends | grep -qF "tarnex (= $version)" ||
  fail "tarnex-sim does not depend on tarnex of its own version"

# [Unpacked] the programs run from the temporary root.
root=$work/root
dpkg-deb -x "$(deb tarnex)" "$root"
dpkg-deb -x "$(deb tarnex-sim)" "$root"
out=$("$root/usr/bin/tarnex-check" --version) || fail "tarnex-check --version failed"
[ "$out" = "tarnex-check $version" ] || fail "tarnex-check --version printed: $out"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/tarnex" --version) || fail "tarnex --version failed"
[ "$out" = "tarnex $version" ] || fail "tarnex --version printed: $out"
share=$root/usr/share/tarnex
"$root/usr/bin/tarnex-check" --data-dir "$share" "$share/.rectmiller.nc" >"$work/check.txt" ||
  fail "tarnex-check rejects the shipped rectangular pocket: $(cat "$work/check.txt")"

# [Hardening] as dpkg-buildflags gives it (hardening=+all), in every shipped program.
command -v readelf >/dev/null 2>&1 || fail "readelf (binutils) is needed to check the hardening"
for program in tarnex tarnex-check tarnex-sim; do
  bin=$root/usr/bin/$program
  readelf -hW "$bin" | grep -q 'Type:[[:space:]]*DYN' || fail "$program is not position-independent"
  readelf -lW "$bin" | grep -q 'GNU_RELRO' || fail "$program has no RELRO segment"
  readelf -dW "$bin" | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' || fail "$program is not linked with BIND_NOW"
  readelf -dW "$bin" | grep -Eq '\(FLAGS_1\).*PIE' || fail "$program is not a PIE executable"
  symbols=$(readelf --dyn-syms -W "$bin")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program is built without the stack protector"
  grep -Eq '__[a-z_]+_chk(@|$| )' <<<"$symbols" || fail "$program is built without FORTIFY"
done

# [Kiosk unit] the same unit, pointed at the unpacked program.
if command -v systemd-analyze >/dev/null 2>&1; then
  unit=$work/tarnex.service
  sed "s|^ExecStart=/usr/bin/tarnex\$|ExecStart=$root/usr/bin/tarnex|" \
    "$root/usr/lib/systemd/system/tarnex.service" >"$unit"
  grep -qx "ExecStart=$root/usr/bin/tarnex" "$unit" || fail "the unit does not start /usr/bin/tarnex"
  report=$(systemd-analyze verify "$unit" 2>&1) || fail "systemd-analyze verify: $report"
  [ -z "$report" ] || fail "systemd-analyze verify: $report"
else
  echo "systemd-analyze is not installed: the unit's syntax is not checked"
fi

# [Seeding] tarnex-sim keeps its data in $XDG_DATA_HOME/tarnex/ and seeds it from the share
# folder beside the program, by the same rule as the product's /tarnex/.
home=$work/home
data=$home/tarnex
mkdir -p "$work/run" && chmod 0700 "$work/run"
start_sim() {
  XDG_DATA_HOME=$home XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=offscreen \
    "$root/usr/bin/tarnex-sim" </dev/null >"$work/sim.log" 2>&1 &
  sim_pid=$!
  # Start-up marks the position file "0" (running) once the data directory is seeded and the
  # settings are loaded.
  for _ in $(seq 300); do
    [ "$(head -n 1 "$data/.position" 2>/dev/null)" = 0 ] && return 0
    kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.log" >&2; fail "tarnex-sim ended by itself"; }
    sleep 0.1
  done
  fail "tarnex-sim did not start within 30 s"
}
stop_sim() {
  kill -TERM "$sim_pid"
  local status=0
  wait "$sim_pid" || status=$?
  sim_pid=
  [ "$status" = 0 ] || { cat "$work/sim.log" >&2; fail "tarnex-sim ended with status $status after SIGTERM"; }
  [ "$(head -n 1 "$data/.position")" = 1 ] || fail "the position file does not record a normal end"
}
same() { cmp -s "$1" "$2" || fail "$3"; }

start_sim
stop_sim
for f in .systemLib.nc .rectmiller.nc .circularmiller.nc .hole.nc .tarnex-gb.qm; do
  same "$share/$f" "$data/$f" "the first start did not seed $f"
done

printf '(pocket made deeper by the operator)\n' >>"$data/.rectmiller.nc"
cp "$data/.rectmiller.nc" "$work/edited.nc"
rm "$data/.circularmiller.nc"

newer=$work/newer
dpkg-deb -R "$(deb tarnex)" "$newer"
for f in .rectmiller.nc .hole.nc; do printf '(newer release)\n' >>"$newer/usr/share/tarnex/$f"; done
sed -i "s/^Version: .*/Version: $version+1/" "$newer/DEBIAN/control"
(cd "$newer" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$newer/DEBIAN/md5sums"
dpkg-deb --root-owner-group -b "$newer" "$work/tarnex-newer.deb" >/dev/null
dpkg-deb -x "$work/tarnex-newer.deb" "$root"
grep -q '(newer release)' "$share/.hole.nc" || fail "the newer package was not unpacked"

start_sim
stop_sim
same "$work/edited.nc" "$data/.rectmiller.nc" "the operator's edited canned job was replaced"
grep -q '(newer release)' "$share/.rectmiller.nc" || fail "the shipped canned job is gone from $share"
same "$share/.hole.nc" "$data/.hole.nc" "the newer canned job the operator never touched did not arrive"
same "$share/.circularmiller.nc" "$data/.circularmiller.nc" "the deleted canned job was not seeded again"
same "$share/.systemLib.nc" "$data/.systemLib.nc" "the system library changed"
echo "package check passed"
