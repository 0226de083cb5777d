#!/usr/bin/env python3
"""Power cuts in the middle of a job: `tarnex-check --run --journal` killed with SIGKILL at random
instants, each time resumed from break point 6 with `tarnex-check --run --break 5`, and the
resumed job's end compared with the uninterrupted one's ("run end X Y Z A" and exit status 0).

    kill_and_resume.py TARNEX_CHECK [--kills 100] [--seed S]

Uses a data directory of its own under /tmp (removed at the end). Prints one line per kill and
the totals; exit status 0 when every resumed job ended exactly, 1 otherwise.
"""
import argparse
import math
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def stroke_job():
    # 150 short strokes and a few arcs at a slow feed: about two minutes of machine time.
    lines = ["G0 X0 Y0 Z2", "G1 Z-0.5 F300"]
    for i in range(150):
        a = i * 0.12
        lines.append("G1 X%.3f Y%.3f F120" % (20 + 15 * math.cos(a), 20 + 15 * math.sin(a)))
        if i % 25 == 12:
            lines.append("G3 X%.3f Y%.3f R15" % (20 + 15 * math.cos(a + 0.06), 20 + 15 * math.sin(a + 0.06)))
    lines += ["G0 Z5", "M30"]
    return "\n".join(lines) + "\n"


def run_end(out):
    for line in out.splitlines():
        if line.startswith("run end "):
            return line
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("check")
    ap.add_argument("--kills", type=int, default=100)
    ap.add_argument("--seed", type=int, default=25)
    args = ap.parse_args()
    rnd = random.Random(args.seed)
    base = tempfile.mkdtemp(prefix="kill-resume-")
    data = os.path.join(base, "tarnex") + "/"
    os.makedirs(data)
    job = os.path.join(base, "job.nc")
    with open(job, "w") as f:
        f.write(stroke_job())
    journal = os.path.join(data, ".break5")
    check = [args.check, "--data-dir", data]
    try:
        whole = subprocess.run(check + ["--run", job], capture_output=True, text=True)
        want = run_end(whole.stdout)
        if whole.returncode != 0 or not want:
            print("the uninterrupted job did not run:", whole.stdout, whole.stderr)
            return 1
        # How long a journalled run takes here, once the journal exists: the range of the kills.
        started = time.monotonic()
        subprocess.run(check + ["--run", "--journal", job], capture_output=True)
        seconds = time.monotonic() - started
        kills = exact = finished = 0
        while kills < args.kills and finished < 10 * args.kills:
            if os.path.exists(journal):
                os.remove(journal)
            p = subprocess.Popen(check + ["--run", "--journal", job], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 60
            while not os.path.exists(journal) and time.monotonic() < deadline and p.poll() is None:
                time.sleep(0.0002)
            time.sleep(rnd.uniform(0, seconds))
            p.send_signal(signal.SIGKILL)
            status = p.wait()
            if status != -signal.SIGKILL:
                finished += 1  # the job was over before the kill; kill earlier next time
                seconds *= 0.9
                continue
            resumed = subprocess.run(check + ["--run", "--break", "5", job], capture_output=True, text=True)
            if "its job ran to its end" in resumed.stderr:
                finished += 1  # killed after the end: break point 6 says the job is finished
                seconds *= 0.9
                continue
            kills += 1
            got = run_end(resumed.stdout)
            ok = resumed.returncode == 0 and got == want
            exact += ok
            print("kill %3d: resumed %s%s" % (kills, "exactly" if ok else "NOT exactly: " + str(got),
                                              "" if ok else " " + resumed.stderr.strip()))
            sys.stdout.flush()
        print("%d kills, %d resumed jobs ended exactly (%d runs finished before their kill)"
              % (kills, exact, finished))
        return 0 if exact == kills and kills == args.kills else 1
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
