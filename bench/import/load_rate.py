#!/usr/bin/env python3
"""How many programs of a corpus load, before and after the CAM import.

  load_rate.py [--tarnex-check BIN] [--data-dir DIR] FILE...

For each FILE: whether tarnex-check loads it as it is, whether tarnex-check --import writes it
(a written import has been checked to load), once without and once with
--accept-motion-changes (what the window's "Yes" does), and the first refusal otherwise.
Prints one line per file and the three rates.
"""
import argparse
import os
import subprocess
import sys
import tempfile


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tarnex-check", default=os.path.join(os.path.dirname(__file__), "../../build/release/bin/tarnex-check"))
    ap.add_argument("--data-dir", default="")
    ap.add_argument("files", nargs="+")
    o = ap.parse_args()
    data = ["--data-dir", o.data_dir] if o.data_dir else []
    before = strict = accepted = 0
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.nc")
        for f in o.files:
            loads = subprocess.run([o.tarnex_check] + data + [f], capture_output=True).returncode == 0
            s = subprocess.run([o.tarnex_check, "--import", f, out] + data, capture_output=True, text=True)
            a = subprocess.run([o.tarnex_check, "--import", f, out, "--accept-motion-changes"] + data,
                               capture_output=True, text=True)
            before += loads
            strict += s.returncode == 0
            accepted += a.returncode == 0
            why = ""
            if a.returncode != 0:
                why = "  " + (a.stdout.splitlines() or ["exit %d" % a.returncode])[0]
            elif s.returncode != 0:
                why = "  (needs --accept-motion-changes) " + (s.stdout.splitlines() or [""])[0]
            print("%-32s before %-3s import %-3s accepted %-3s%s" % (
                os.path.basename(f), "yes" if loads else "no", "yes" if s.returncode == 0 else "no",
                "yes" if a.returncode == 0 else "no", why))
    n = len(o.files)
    print("programs %d: load before %d (%.0f %%), after import %d (%.0f %%), after import with motion changes accepted %d (%.0f %%)"
          % (n, before, 100.0 * before / n, strict, 100.0 * strict / n, accepted, 100.0 * accepted / n))
    return 0


if __name__ == "__main__":
    sys.exit(main())
