#!/usr/bin/env python3
"""Starts from a line: each program is started with `tarnex-check --run --from-line N` from every
line N from 2 to its last, and each start compared with the uninterrupted run: the same end ("run
end X Y Z A", exit status 0) and, in the simulated machine's trace, the same records from the start
line on (its `record` lines are the last ones of the uninterrupted run's), so that a start that is
carried to the wrong point or goes on displaced is caught. A start that goes on from an earlier
line than asked, on the right path, passes both checks (it runs more of the uninterrupted run's
records, and the trace does not say which line a record belongs to); the number of records each
start ran is printed with -v to see it: it must fall as the start line moves past a move.

    start_lines.py TARNEX_CHECK PROGRAM... [--data-dir DIR] [-v]

A line after which nothing moves any more ("no motion after line N to start from", exit status 2)
has nothing to start and is counted apart; the lines after the first M2 or M30 are not tried (the
uninterrupted run ends there). Without --data-dir tarnex-check finds its own (the shipped files,
with the system library the cycles call). Prints one line per start that differs and a total per
program; exit status 0 when every start ended as the uninterrupted run, 1 otherwise.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile


def run_end(out):
    for line in out.splitlines():
        if line.startswith("run end "):
            return line
    return None


# M2 or M30 as a word of its own, outside a comment.
END_WORD = re.compile(r"(?<![A-Z0-9.])M0*(2|30)(?![0-9.])", re.IGNORECASE)


def last_line_to_start(path):
    # The program's lines up to and with its first M2 / M30 (all of them without one).
    with open(path, errors="replace") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for n, line in enumerate(lines, 1):
        code = re.sub(r"\([^)]*\)|;.*", "", line)
        if END_WORD.search(code):
            return n
    return len(lines)


def traced_records(path):
    # The program records the simulated machine finished, in order (positioning moves left out).
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [line.split()[1:] for line in f if line.startswith("record ")]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("check")
    ap.add_argument("programs", nargs="+")
    ap.add_argument("--data-dir", help="the data directory to run with (default: tarnex-check's own)")
    ap.add_argument("-v", "--verbose", action="store_true", help="print the records each start ran")
    args = ap.parse_args()
    base = tempfile.mkdtemp(prefix="start-lines-")
    trace = os.path.join(base, "run.trace")
    check = [args.check] + (["--data-dir", args.data_dir] if args.data_dir else []) + ["--run", "--trace", trace]
    all_exact = True
    try:
        for program in args.programs:
            whole = subprocess.run(check + [program], capture_output=True, text=True)
            want = run_end(whole.stdout)
            if whole.returncode != 0 or not want:
                print("%s: the uninterrupted run did not reach the end: %s"
                      % (program, (whole.stderr.strip().splitlines() or [""])[0]))
                all_exact = False
                continue
            whole_records = traced_records(trace)
            started = exact = nothing = 0
            for n in range(2, last_line_to_start(program) + 1):
                if os.path.exists(trace):
                    os.remove(trace)
                r = subprocess.run(check + ["--from-line", str(n), program], capture_output=True, text=True)
                if r.returncode == 2 and "no motion after line" in r.stderr:
                    nothing += 1
                    continue
                started += 1
                got = run_end(r.stdout)
                records = traced_records(trace)
                same_records = 0 < len(records) <= len(whole_records) and \
                    records == whole_records[len(whole_records) - len(records):]
                if args.verbose:
                    print("%s: line %d: %d of the %d records" % (program, n, len(records), len(whole_records)))
                if r.returncode == 0 and got == want and same_records:
                    exact += 1
                    continue
                print("%s: line %d: %s (%d records%s) %s" % (
                    program, n, got, len(records),
                    "" if same_records else ", not the uninterrupted run's last ones",
                    (r.stderr.strip().splitlines() or [""])[-1]))
            print("%s: %d starts, %d exact, %d lines with nothing after them to start"
                  % (program, started, exact, nothing))
            sys.stdout.flush()
            all_exact = all_exact and exact == started
        return 0 if all_exact else 1
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
