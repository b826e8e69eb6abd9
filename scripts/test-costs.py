#!/usr/bin/env python3
"""Writes the measured time of each test of the sharded test programs, which
their shards are dealt out by (tests/support/shardmain.cpp).

    cd build/test && GTEST_OUTPUT=xml:/tmp/costs/ ctest -j4
    scripts/test-costs.py /tmp/costs > tests/test-costs.txt

A program run in several shards writes one XML file per shard
(e2e_tests_0.xml, e2e_tests_1.xml, ...); only those programs are kept. A test that failed or
was skipped keeps the time it took.
"""
import collections
import glob
import os
import re
import sys
import xml.etree.ElementTree as ET


def main(folder):
    files = collections.defaultdict(list)
    for path in glob.glob(os.path.join(folder, "*.xml")):
        program = re.sub(r"(_\d+)?\.xml$", "", os.path.basename(path))
        files[program].append(path)
    out = ["# program\ttest\tseconds (scripts/test-costs.py)"]
    for program in sorted(files):
        if len(files[program]) < 2:
            continue
        times = {}
        for path in files[program]:
            try:
                root = ET.parse(path).getroot()
            except ET.ParseError as e:
                sys.exit(f"test-costs: {path} cannot be read ({e}): run the program again")
            for case in root.iter("testcase"):
                # A shard's file also lists the tests other shards ran, without a
                # class, a time or a result: only the tests it ran count.
                if case.get("classname") is None or case.get("result") in (None, "suppressed"):
                    continue
                name = f"{case.get('classname')}.{case.get('name')}"
                times[name] = max(times.get(name, 0.0), float(case.get("time", "0")))
        for name in sorted(times):
            out.append(f"{program}\t{name}\t{times[name]:.1f}")
    print("\n".join(out))


if __name__ == "__main__":
    if len(sys.argv) != 2 or not os.path.isdir(sys.argv[1]):
        sys.exit("usage: test-costs.py <folder of the test programs' XML output>")
    main(sys.argv[1])
