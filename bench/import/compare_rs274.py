#!/usr/bin/env python3
"""Compares the CAM import with LinuxCNC's rs274 (Debian package linuxcnc-uspace), a peer control.

For each program FILE that rs274 accepts:
  - imports it with tarnex-check --import (with --accept-motion-changes unless --strict),
  - extents: the imported program's extents from tarnex-check's preview against the extents of
    rs274's canonical moves of the original (start point, end points, arc bounds), within 0.001 mm;
  - path: rs274's canonical path points of the original against the path the imported program
    really makes: the end points of the records the simulated machine executes
    (tarnex-check --run --trace), in order, within one step (steps / --steps-per-mm; the machine
    truncates every position to its step, 0.0025 mm with the default settings). Repeated
    points and points in the middle of a straight run are merged in both, since the controller
    may cut one move into several records. Where the import changed where the machine goes (an
    accepted motion change), a difference is expected and shown as such.

  compare_rs274.py [--tarnex-check BIN] [--data-dir DIR] [--steps-per-mm N] [--strict] FILE...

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


def reduced(points, tol):
    """Points with repeats and the middle points of straight runs left out."""
    out = []
    for pt in points:
        if out and max(abs(a - b) for a, b in zip(pt, out[-1])) <= tol:
            continue
        if len(out) >= 2:
            a, b = out[-2], out[-1]
            ab = [y - x for x, y in zip(a, b)]
            bc = [y - x for x, y in zip(b, pt)]
            cross = [ab[1] * bc[2] - ab[2] * bc[1], ab[2] * bc[0] - ab[0] * bc[2], ab[0] * bc[1] - ab[1] * bc[0]]
            lab = math.sqrt(sum(x * x for x in ab))
            lbc = math.sqrt(sum(x * x for x in bc))
            dot = sum(x * y for x, y in zip(ab, bc))
            if lab > 0 and lbc > 0 and dot > 0 and math.sqrt(sum(x * x for x in cross)) / (lab + lbc) <= tol:
                out[-1] = pt
                continue
        out.append(pt)
    return out


def tarnex_path(check, data_dir, path, steps_per_mm, tmp):
    """The end points of the records the simulated machine ran, in mm; None when it did not run."""
    trace = os.path.join(tmp, "trace.txt")
    args = [check] + (["--data-dir", data_dir] if data_dir else []) + ["--run", "--trace", trace, path]
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode != 0 or not os.path.exists(trace):
        return None
    points = [(0.0, 0.0, 0.0)]
    with open(trace) as fh:
        for line in fh:
            f = line.split()
            if f and f[0] == "record":
                points.append(tuple(int(v) / steps_per_mm for v in f[1:4]))
    return points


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
    ap.add_argument("--steps-per-mm", type=float, default=400.0, help="of the data directory's settings (default settings: 400)")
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
            mine = tarnex_path(o.tarnex_check, o.data_dir, out, o.steps_per_mm, tmp)
            if mine is None:
                path_text = "path not compared (the imported program did not run to its end)"
                path_ok = False
            else:
                step = 1.0 / o.steps_per_mm + 1e-9
                a, b = reduced(ref, step), reduced(mine, step)
                first = next((i for i, (p, q) in enumerate(zip(a, b))
                              if max(abs(x - y) for x, y in zip(p, q)) > step), None)
                if first is None and len(a) == len(b):
                    worst = max((abs(x - y) for p, q in zip(a, b) for x, y in zip(p, q)), default=0.0)
                    path_text = "path equal (%d points, largest difference %.4f mm)" % (len(a), worst)
                    path_ok = True
                else:
                    k = first if first is not None else min(len(a), len(b))
                    path_text = "path DIFFERS at point %d: %s against %s" % (
                        k, a[k] if k < len(a) else "end", b[k] if k < len(b) else "end")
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
