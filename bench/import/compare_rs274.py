#!/usr/bin/env python3
"""Compares the CAM import with LinuxCNC's rs274 (Debian package linuxcnc-uspace), a peer control.

For each program FILE that rs274 accepts:
  - imports it with tarnex-check --import (with --accept-motion-changes unless --strict),
  - extents: the imported program's extents from tarnex-check's preview against the extents of
    rs274's canonical moves of the original (start point, end points, arc bounds), within 0.001 mm;
  - path: rs274's canonical path points of the original against those of the imported program,
    in order (repeated points merged), within 0.001 mm. Where the import changed where the
    machine goes (an accepted motion change), a difference is expected and shown as such.

  compare_rs274.py [--tarnex-check BIN] [--data-dir DIR] [--strict] FILE...

Exit status 0 when every program rs274 accepts compares equal, 1 otherwise. Not used by any test:
rs274 is not part of the build's dependencies.
"""
import argparse
import math
import os
import re
import subprocess
import sys
import tempfile

TOL = 0.001 + 1e-9  # the extents are printed to 0.001 mm
CALL = re.compile(r"^\s*\d+\s+N\S*\s+([A-Z_]+)\((.*)\)\s*$")


def canonical(path):
    """rs274's canonical moves of `path`: (points, extents, error) in mm."""
    try:
        p = subprocess.run(["rs274", "-g", path], input="", capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired) as e:
        return None, None, str(e)
    scale = 1.0
    plane = "XY"
    pos = [0.0, 0.0, 0.0]
    points = [tuple(pos)]
    lo = list(pos)
    hi = list(pos)

    def widen(pt):
        for k in range(3):
            lo[k] = min(lo[k], pt[k])
            hi[k] = max(hi[k], pt[k])

    error = None
    for line in (p.stdout + p.stderr).splitlines():
        m = CALL.match(line)
        if not m:
            if re.search(r"\berror\b|\bnear line\b", line, re.I) and "executing" not in line:
                error = error or line.strip()
            continue
        name, args = m.group(1), m.group(2)
        if name == "USE_LENGTH_UNITS":
            scale = 25.4 if "INCHES" in args else 1.0
        elif name == "SELECT_PLANE":
            plane = "XZ" if "XZ" in args else "YZ" if "YZ" in args else "XY"
        elif name in ("STRAIGHT_TRAVERSE", "STRAIGHT_FEED"):
            v = [float(x) * scale for x in args.split(",")[:3]]
            pos = v
            points.append(tuple(v))
            widen(v)
        elif name == "ARC_FEED":
            a = [float(x) for x in args.split(",")]
            e1, e2, c1, c2, rot, ax = (x * scale if i != 4 else x for i, x in enumerate(a[:6]))
            idx = {"XY": (0, 1, 2), "XZ": (2, 0, 1), "YZ": (1, 2, 0)}[plane]
            start = pos
            end = [0.0, 0.0, 0.0]
            end[idx[0]], end[idx[1]], end[idx[2]] = e1, e2, ax
            # The arc's bounds in its plane: the ends and every axis crossing inside the sweep.
            s1, s2 = start[idx[0]] - c1, start[idx[1]] - c2
            r = math.hypot(s1, s2)
            a0 = math.atan2(s2, s1)
            a1 = math.atan2(e2 - c2, e1 - c1)
            turns = int(abs(rot)) - 1
            if rot > 0:
                sweep = (a1 - a0) % (2 * math.pi) or (2 * math.pi if turns >= 0 and (e1, e2) == (start[idx[0]], start[idx[1]]) else 0)
            else:
                sweep = -((a0 - a1) % (2 * math.pi) or (2 * math.pi if (e1, e2) == (start[idx[0]], start[idx[1]]) else 0))
            sweep += math.copysign(2 * math.pi * turns, rot) if turns > 0 else 0
            for q in range(-8, 9):
                ang = q * math.pi / 2
                rel = (ang - a0) if rot > 0 else (a0 - ang)
                if 0 < rel % (2 * math.pi) < abs(sweep) or abs(sweep) >= 2 * math.pi:
                    pt = list(start)
                    pt[idx[0]] = c1 + r * math.cos(ang)
                    pt[idx[1]] = c2 + r * math.sin(ang)
                    widen(pt)
            pos = end
            points.append(tuple(end))
            widen(end)
    if p.returncode != 0 and error is None:
        error = "rs274 exit status %d" % p.returncode
    merged = []
    for pt in points:
        if not merged or max(abs(a - b) for a, b in zip(pt, merged[-1])) > TOL:
            merged.append(pt)
    return merged, (lo, hi), error


def tarnex_extents(check, data_dir, path):
    args = [check] + (["--data-dir", data_dir] if data_dir else []) + [path]
    out = subprocess.run(args, capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("extents "):
            f = line.split()
            return [float(f[2]), float(f[5]), float(f[8])], [float(f[3]), float(f[6]), float(f[9])]
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tarnex-check", default=os.path.join(os.path.dirname(__file__), "../../build/release/bin/tarnex-check"))
    ap.add_argument("--data-dir", default="")
    ap.add_argument("--strict", action="store_true", help="no --accept-motion-changes")
    ap.add_argument("files", nargs="+")
    o = ap.parse_args()
    failed = 0
    compared = 0
    with tempfile.TemporaryDirectory() as tmp:
        for f in o.files:
            name = os.path.basename(f)
            if name == "in.nc":  # a fixture folder
                name = os.path.basename(os.path.dirname(os.path.abspath(f)))
            ref, ref_ext, err = canonical(f)
            if err:
                print("%s: rs274 refuses the original (%s): not compared" % (name, err))
                continue
            out = os.path.join(tmp, name + ".tarnex.nc")
            args = [o.tarnex_check, "--import", f, out] + ([] if o.strict else ["--accept-motion-changes"])
            if o.data_dir:
                args += ["--data-dir", o.data_dir]
            imp = subprocess.run(args, capture_output=True, text=True)
            if imp.returncode != 0:
                print("%s: import refused (exit %d)" % (name, imp.returncode))
                for line in imp.stdout.splitlines()[:5]:
                    print("    " + line)
                failed += 1
                continue
            motion = "moves the machine differently" in imp.stdout
            compared += 1
            ext = tarnex_extents(o.tarnex_check, o.data_dir, out)
            lo, hi = ref_ext
            if ext is None:
                print("%s: the imported program has no extents (it does not preview)" % name)
                failed += 1
                continue
            d = max(max(abs(a - b) for a, b in zip(ext[0], lo)), max(abs(a - b) for a, b in zip(ext[1], hi)))
            ext_text = "extents %s (largest difference %.4f mm)" % ("equal" if d <= TOL else "DIFFER", d)
            with open(out, errors="replace") as fh:
                programs = re.search(r"^\s*O\d|M98", fh.read(), re.M)
            mine, _, err2 = (None, None, None) if programs else canonical(out)
            if programs:
                path_text = "path not compared (the imported program has O-programs, which rs274 reads otherwise)"
                path_ok = True
            elif err2:
                path_text = "path not compared (rs274 refuses the imported program: %s)" % err2
                path_ok = True
            else:
                first = next((i for i, (a, b) in enumerate(zip(ref, mine))
                              if max(abs(x - y) for x, y in zip(a, b)) > TOL), None)
                if first is None and len(ref) == len(mine):
                    path_text = "path equal (%d points)" % len(ref)
                    path_ok = True
                else:
                    k = first if first is not None else min(len(ref), len(mine))
                    path_text = "path DIFFERS at point %d: %s against %s" % (
                        k, ref[k] if k < len(ref) else "end", mine[k] if k < len(mine) else "end")
                    path_ok = False
            ok = d <= TOL and path_ok
            note = " (an accepted motion change: a difference is expected)" if motion and not ok else ""
            print("%s: %s, %s%s" % (name, ext_text, path_text, note))
            if not ok:
                failed += 1
    print("compared %d, differing or refused %d" % (compared, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
