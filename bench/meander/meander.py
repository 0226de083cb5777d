#!/usr/bin/env python3
"""Write the meander set into DIR: one path of 64 semicircles of radius 5 mm (1005 mm at F2000),
once as G2/G3 arcs and once as G1 chords of about 0.3, 0.2, 0.1 and 0.05 mm. Always the same
bytes.

The semicircles alternate clockwise and counter-clockwise, so the path is smooth: where two
meet their tangents agree, and a chord turns by its length over the radius at every vertex
(0.3 mm on 5 mm: 3.4 degrees). The first half runs along +X from the origin, the second half
comes back along -X over the other halves of the same circles and ends at the origin again:
the tool starts where it stands, without a rapid, and stays well inside the default soft limits.

    python3 meander.py DIR [--radius R] [--count N] [--feed F]

Files: arcs.nc, g1_0.3.nc, g1_0.2.nc, g1_0.1.nc, g1_0.05.nc.
"""
import argparse
import math
import os

SEGMENTS = ["0.3", "0.2", "0.1", "0.05"]


def num(v):
    s = "%.4f" % v
    return "0.0000" if s == "-0.0000" else s


def semicircles(r, n):
    """(centre x, start angle, sweep) of each semicircle, centres on the X axis."""
    half = n // 2
    out = []
    for k in range(half):  # along +X: upper halves clockwise, lower ones counter-clockwise
        out.append((2 * r * k + r, math.pi, -math.pi if k % 2 == 0 else math.pi))
    for j in range(half):  # back along -X over the other halves
        out.append((2 * r * (half - j) - r, 0.0, math.pi if j % 2 == 0 else -math.pi))
    return out


def write(path, feed, body):
    lines = ["(meander of semicircles)", "G90 G21 G17", "F%d" % feed] + body + ["M30"]
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("dir")
    p.add_argument("--radius", type=float, default=5.0)
    p.add_argument("--count", type=int, default=64, help="semicircles, a multiple of 4")
    p.add_argument("--feed", type=int, default=2000)
    a = p.parse_args()
    if a.count % 4 != 0:
        p.error("--count must be a multiple of 4")
    os.makedirs(a.dir, exist_ok=True)
    r = a.radius
    parts = semicircles(r, a.count)

    arcs = []
    for cx, a0, sweep in parts:
        sx = cx + r * math.cos(a0)
        ex = cx + r * math.cos(a0 + sweep)
        arcs.append("%s X%s Y0.0000 I%s J0.0000" % ("G2" if sweep < 0 else "G3", num(ex), num(cx - sx)))
    write(os.path.join(a.dir, "arcs.nc"), a.feed, arcs)

    for seg in SEGMENTS:
        chords = round(math.pi * r / float(seg))
        body = []
        for cx, a0, sweep in parts:
            for i in range(1, chords + 1):
                t = a0 + sweep * i / chords
                body.append("G1 X%s Y%s" % (num(cx + r * math.cos(t)), num(r * math.sin(t))))
        write(os.path.join(a.dir, "g1_%s.nc" % seg), a.feed, body)


if __name__ == "__main__":
    main()
