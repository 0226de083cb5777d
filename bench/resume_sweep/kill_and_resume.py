#!/usr/bin/env python3
"""Power cuts in the middle of a job: `tarnex-check --run --journal` killed with SIGKILL at random
instants, each time resumed from break point 6 with `tarnex-check --run --break 5`, and the
resumed job compared with the uninterrupted one: the same end ("run end X Y Z A", exit status 0)
and, in the simulated machine's trace, the same records from where the resume took up the job
(its `record` lines are the last ones of the uninterrupted run's, so that a resume that skips
or displaces a part of the job is caught even where it ends in the right place).

    kill_and_resume.py TARNEX_CHECK [--kills 100] [--seed S] [--program FILE]

Without --program the job is a built-in one of strokes and arcs. Uses a data directory of its
own under /tmp (removed at the end). Prints one line per kill and the totals; exit status 0 when
every resumed job ended exactly, 1 otherwise.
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


def traced_records(path):
    # The program records the simulated machine finished, in order (positioning moves left out).
    with open(path) as f:
        return [line.split()[1:] for line in f if line.startswith("record ")]


def takes_up(resumed, whole):
    # The resumed run's records are the uninterrupted run's from one of them to the end.
    return 0 < len(resumed) <= len(whole) and resumed == whole[len(whole) - len(resumed):]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("check")
    ap.add_argument("--kills", type=int, default=100)
    ap.add_argument("--seed", type=int, default=25)
    ap.add_argument("--program", help="the job to kill and resume (default: the built-in one)")
    args = ap.parse_args()
    rnd = random.Random(args.seed)
    base = tempfile.mkdtemp(prefix="kill-resume-")
    data = os.path.join(base, "tarnex") + "/"
    os.makedirs(data)
    job = os.path.join(base, "job.nc")
    if args.program:
        shutil.copyfile(args.program, job)
    else:
        with open(job, "w") as f:
            f.write(stroke_job())
    whole_trace = os.path.join(base, "whole.trace")
    resumed_trace = os.path.join(base, "resumed.trace")
    journal = os.path.join(data, ".break5")
    check = [args.check, "--data-dir", data]
    try:
        whole = subprocess.run(check + ["--run", "--trace", whole_trace, job], capture_output=True, text=True)
        want = run_end(whole.stdout)
        if whole.returncode != 0 or not want:
            print("the uninterrupted job did not run:", whole.stdout, whole.stderr)
            return 1
        whole_records = traced_records(whole_trace)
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
            if os.path.exists(resumed_trace):
                os.remove(resumed_trace)
            resumed = subprocess.run(check + ["--run", "--break", "5", "--trace", resumed_trace, job],
                                     capture_output=True, text=True)
            if "its job ran to its end" in resumed.stderr:
                finished += 1  # killed after the end: break point 6 says the job is finished
                seconds *= 0.9
                continue
            kills += 1
            got = run_end(resumed.stdout)
            records = traced_records(resumed_trace) if os.path.exists(resumed_trace) else []
            same_records = takes_up(records, whole_records)
            ok = resumed.returncode == 0 and got == want and same_records
            exact += ok
            why = "" if ok else " %s (%d records%s) %s" % (
                got, len(records), "" if same_records else ", not the uninterrupted run's last ones",
                resumed.stderr.strip())
            print("kill %3d: resumed %s%s" % (kills, "exactly" if ok else "NOT exactly:", why))
            sys.stdout.flush()
        print("%d kills, %d resumed jobs ended exactly (%d runs finished before their kill)"
              % (kills, exact, finished))
        return 0 if exact == kills and kills == args.kills else 1
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
