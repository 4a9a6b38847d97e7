#!/usr/bin/env python3
"""Wall time of commands run in turn, round after round, so that a machine's load falls on
all of them alike; prints each command's median and each one's ratio to the first.

  scripts/alternate.py --runs 15 --dir /tmp/out \\
      'before=/tmp/base/velmara render --size 2048 -o x.png' \\
      'after=build/bench/velmara render --size 2048 -o x.png'

Each argument is LABEL=COMMAND (split as a shell would, not run through one); the
environment is passed on as it is (GLIBC_TUNABLES, VELMARA_CPU). One warm-up run each first.
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=11, help="rounds (default 11)")
    parser.add_argument("--dir", default=".", help="folder the commands run in (default: this one)")
    parser.add_argument("commands", nargs="+", metavar="LABEL=COMMAND")
    args = parser.parse_args()
    if args.runs < 1:
        parser.error("--runs takes 1 or more")
    commands = []
    for item in args.commands:
        label, sep, command = item.partition("=")
        if not sep or not label or not command.strip():
            parser.error(f"{item!r}: want LABEL=COMMAND")
        commands.append((label, shlex.split(command)))

    def run(argv):
        start = time.perf_counter()
        done = subprocess.run(argv, cwd=args.dir, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if done.returncode != 0:
            sys.exit(f"{shlex.join(argv)}: exit {done.returncode}: {done.stderr.decode(errors='replace').strip()}")
        return (time.perf_counter() - start) * 1000.0

    for _, argv in commands:
        run(argv)
    times = {label: [] for label, _ in commands}
    for _ in range(args.runs):
        for label, argv in commands:
            times[label].append(run(argv))
    first = statistics.median(times[commands[0][0]])
    for label, _ in commands:
        t = times[label]
        median = statistics.median(t)
        print(f"{label:16s} median {median:8.1f} ms  (min {min(t):.1f}, max {max(t):.1f})  "
              f"ratio to {commands[0][0]} {median / first:.3f}")


if __name__ == "__main__":
    main()
