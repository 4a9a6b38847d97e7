#!/usr/bin/env python3
"""Wall time of commands run in turn, round after round, so that a machine's load falls on
all of them alike; prints each command's median and each one's ratio to the first.

  scripts/alternate.py --runs 15 --dir /tmp/out \\
      'before=/tmp/base/velmara render --size 2048 -o x.png' \\
      'after=build/bench/velmara render --size 2048 -o x.png'

Each argument is LABEL=COMMAND (split as a shell would, not run through one); the
environment is passed on as it is (GLIBC_TUNABLES, VELMARA_CPU). One warm-up run each first.

With --benchmarks the commands are Google Benchmark programs, whose wall time their own
minimum time fixes: each benchmark's figure (ns_per_eval where it reports one, else its
real time) is read from the run's JSON, and the medians and ratios are the benchmarks'.

  scripts/alternate.py --benchmarks --runs 7 \\
      'before=/tmp/base/velmara_bench --benchmark_filter=EvalPattern/default' \\
      'after=build/bench/bench/velmara_bench --benchmark_filter=EvalPattern/default'
"""
import argparse
import json
import os
import tempfile
import shlex
import statistics
import subprocess
import sys
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=11, help="rounds (default 11)")
    parser.add_argument("--dir", default=".", help="folder the commands run in (default: this one)")
    parser.add_argument("--benchmarks", action="store_true",
                        help="compare the benchmarks' own figures, not wall time")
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
        out = None
        if args.benchmarks:
            fd, out = tempfile.mkstemp(suffix=".json")
            os.close(fd)
            argv = argv + [f"--benchmark_out={out}", "--benchmark_out_format=json"]
        start = time.perf_counter()
        done = subprocess.run(argv, cwd=args.dir, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        elapsed = (time.perf_counter() - start) * 1000.0
        if done.returncode != 0:
            sys.exit(f"{shlex.join(argv)}: exit {done.returncode}: {done.stderr.decode(errors='replace').strip()}")
        if not args.benchmarks:
            return {"wall time": elapsed}
        with open(out) as f:
            report = json.load(f)
        os.unlink(out)
        figures = {}
        for b in report["benchmarks"]:
            if b.get("run_type", "iteration") != "iteration":
                continue
            if "ns_per_eval" in b:
                figures[b["name"]] = b["ns_per_eval"] * 1e9
            else:
                scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
                figures[b["name"]] = b["real_time"] * scale
        return figures

    for _, argv in commands:
        run(argv)
    times = {label: {} for label, _ in commands}
    for _ in range(args.runs):
        for label, argv in commands:
            for name, figure in run(argv).items():
                times[label].setdefault(name, []).append(figure)
    names = []
    for label, _ in commands:
        names += [name for name in times[label] if name not in names]
    for name in names:
        indent = ""
        if args.benchmarks:
            print(name)
            indent = "  "
        base = times[commands[0][0]].get(name)
        for label, _ in commands:
            t = times[label].get(name)
            if not t:
                print(f"{indent}{label:16s} (none)")
                continue
            median = statistics.median(t)
            figures = (f"median {median:8.2f} ns  (min {min(t):.2f}, max {max(t):.2f})" if args.benchmarks else
                       f"median {median:8.1f} ms  (min {min(t):.1f}, max {max(t):.1f})")
            ratio = f"  ratio to {commands[0][0]} {median / statistics.median(base):.3f}" if base else ""
            print(f"{indent}{label:16s} {figures}{ratio}")

if __name__ == "__main__":
    main()
