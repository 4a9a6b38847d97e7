#!/usr/bin/env python3
"""Counts one test step's results against its listing.

Usage: ctest_tally.py STEP LISTING JUNIT...

LISTING is what `ctest -N` printed for the step; each JUNIT is a file that
`ctest --output-junit` wrote (one per shard). The step passes only when every
listed test ran once and either passed or skipped itself with one of the
reasons declared in tests/skip_reasons.h. Prints one summary line, such as
"== windows tests: 340 passed, 12 skipped: the processor has no AVX-512".
"""
import collections
import os
import re
import sys
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def declared_reasons():
    with open(os.path.join(ROOT, "tests", "skip_reasons.h"), encoding="utf-8") as f:
        text = f.read()
    return set(re.findall(r'X\(\w+, "((?:[^"\\]|\\.)*)"\)', text))


def listed_tests(path):
    names = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"\s*Test\s+#\d+: (.*?)\s*$", line)
            if m:
                names.append(m.group(1))
    return names


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    step, listing, junits = sys.argv[1], sys.argv[2], sys.argv[3:]
    reasons = declared_reasons()
    listed = listed_tests(listing)
    passed, failed, bad_skips = [], [], []
    skipped = collections.Counter()
    seen = collections.Counter()
    for path in junits:
        try:
            cases = ET.parse(path).getroot().iter("testcase")
        except (OSError, ET.ParseError) as e:
            print(f"ctest_tally: {step}: cannot read {path}: {e}", file=sys.stderr)
            return 1
        for case in cases:
            name = case.get("name", "")
            seen[name] += 1
            status = case.get("status")
            out = case.findtext("system-out") or ""
            if status == "run" and case.find("failure") is None:
                passed.append(name)
            elif status == "notrun" and case.find("skipped") is not None:
                m = re.search(r"velmara-skip: (.*)", out)
                why = m.group(1).strip() if m else None
                if why in reasons:
                    skipped[why] += 1
                else:
                    bad_skips.append((name, why or "no declared reason"))
            else:
                failed.append(name)
    missing = [n for n in listed if seen[n] == 0]
    twice = [n for n, c in seen.items() if c > 1]
    ok = not failed and not bad_skips and not missing and not twice and listed
    for name, why in bad_skips:
        print(f"ctest_tally: {step}: {name} skipped: {why}", file=sys.stderr)
    for name in missing[:20]:
        print(f"ctest_tally: {step}: {name} never ran", file=sys.stderr)
    for name in twice[:20]:
        print(f"ctest_tally: {step}: {name} ran more than once", file=sys.stderr)
    for name in failed[:20]:
        print(f"ctest_tally: {step}: {name} failed", file=sys.stderr)
    summary = f"{len(passed)} passed"
    total_skipped = sum(skipped.values())
    if total_skipped or bad_skips:
        why = "; ".join(f"{n} {r}" if len(skipped) > 1 else r for r, n in sorted(skipped.items()))
        summary += f", {total_skipped + len(bad_skips)} skipped" + (f": {why}" if why else "")
    if failed:
        summary += f", {len(failed)} failed"
    if missing:
        summary += f", {len(missing)} of {len(listed)} never ran"
    print(f"== {step} tests: {summary}" + ("" if ok else ": FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
