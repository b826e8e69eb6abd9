#!/usr/bin/env python3
"""Checks that every test each test program lists ran exactly once across the
shards CTest ran it in.

    scripts/tests-ran.py --build build/test          # after a whole ctest run
    scripts/tests-ran.py --ran DIR --program EXE SHARDS [--program ...]

Each CTest entry of a test program (rx_gtest in cmake/rx.cmake) writes what
it ran into the folder RX_TESTS_RAN names (tests/support/shardmain.cpp), one
file a program and shard, "<program>.<shard>": "shard <index> <total>", a
line "plan <test>" for each test the shard is to run, then "ran <test>" as
each ends ("skipped <test>" before it when it skipped). This compares, for every program,
the tests `--gtest_list_tests` lists (the disabled ones left out) with those
lines: a test no shard ran (named with the shard it was dealt to, when one
planned it: a shard that crashed or was stopped shows its missing tests by
name), a test run by more than one shard, a shard that wrote nothing, and
names each test that skipped.

With --build, the programs and their shards are CTest's own entries of the
build folder (`ctest --show-only=json-v1`: the entries whose environment
names RX_TESTS_RAN), and the folder is the one they name. Only a run of
every entry is checked so: scripts/test.sh runs this when it is given no
arguments (docs/testing.md).
"""
import argparse
import collections
import concurrent.futures
import json
import os
import subprocess
import sys

# A shard's own variables: the listing is the whole program's.
SHARD_VARS = ("GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "RX_TESTS_RAN")
# The names shown of one kind of fault for a program (the rest counted).
SHOWN = 40


class Program:
    def __init__(self, exe, shards, env=None, cwd=None):
        self.exe = exe
        self.name = os.path.basename(exe)
        self.shards = shards
        self.env = env or {}
        self.cwd = cwd


def listed(program):
    """The tests a program lists, in its order; raises on failure."""
    env = {k: v for k, v in os.environ.items() if k not in SHARD_VARS}
    env.update({k: v for k, v in program.env.items() if k not in SHARD_VARS})
    run = subprocess.run([program.exe, "--gtest_list_tests"], env=env, cwd=program.cwd,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    out = run.stdout.decode("utf-8", "replace")
    if run.returncode != 0:
        raise RuntimeError(f"{program.exe} --gtest_list_tests ended with {run.returncode}:\n{out[-2000:]}")
    tests, suite = [], None
    for line in out.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
            if not suite.endswith("."):
                raise RuntimeError(f"{program.exe} --gtest_list_tests: cannot read the line {line!r}")
            continue
        name = line.split("#")[0].strip()
        if suite is None or not name:
            raise RuntimeError(f"{program.exe} --gtest_list_tests: cannot read the line {line!r}")
        if "DISABLED_" in suite or name.startswith("DISABLED_") or "/DISABLED_" in suite:
            continue
        tests.append(suite + name)
    return tests


def read_record(path):
    """(plan, ran, skipped) of one shard's record, or None when it is not there."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except FileNotFoundError:
        return None
    plan, ran, skipped = [], [], []
    for line in text.splitlines():
        kind, _, test = line.partition("\t")
        if kind == "plan":
            plan.append(test)
        elif kind == "ran":
            ran.append(test)
        elif kind == "skipped":
            skipped.append(test)
    return plan, ran, skipped


def check(program, ran_dir, tests, notes=None):
    """The faults found of one program, each a line naming the program, the
    shard and the test; the tests that skipped go to `notes` when given (a
    run outside CI), else they are faults."""
    faults = []
    planned_in = collections.defaultdict(list)
    ran_in = collections.defaultdict(list)
    skipped_in = collections.defaultdict(list)
    for shard in range(program.shards):
        record = read_record(os.path.join(ran_dir, f"{program.name}.{shard}"))
        if record is None:
            faults.append(f"{program.name} shard {shard}: wrote no record of what it ran "
                          f"(it did not start, or not through the tests' main)")
            continue
        plan, ran, skipped = record
        for t in plan:
            planned_in[t].append(shard)
        for t in ran:
            ran_in[t].append(shard)
        for t in skipped:
            skipped_in[t].append(shard)
    known = set(tests)
    kinds = collections.OrderedDict(
        (("missing", []), ("twice", []), ("unlisted", []), ("skipped", [])))
    for t in tests:
        if t in skipped_in:
            line = (f"{program.name} shard {','.join(map(str, skipped_in[t]))}: {t} skipped (its reason is in "
                    f"that shard's output)")
            (notes if notes is not None else kinds["skipped"]).append(line)
    for t in tests:
        shards = ran_in.get(t, [])
        if not shards:
            where = planned_in.get(t)
            if where:
                kinds["missing"].append(
                    f"{program.name} shard {','.join(map(str, where))}: {t} did not run "
                    f"(dealt to that shard, which stopped before it ended: crashed, killed or timed out)")
            else:
                kinds["missing"].append(f"{program.name}: {t} was dealt to no shard and did not run")
        elif len(shards) > 1:
            kinds["twice"].append(f"{program.name} shards {','.join(map(str, shards))}: {t} ran "
                                  f"{len(shards)} times")
    for t in sorted(set(ran_in) - known):
        kinds["unlisted"].append(f"{program.name} shard {','.join(map(str, ran_in[t]))}: {t} ran but the "
                                 f"program does not list it")
    for lines in kinds.values():
        faults.extend(lines[:SHOWN])
        if len(lines) > SHOWN:
            faults.append(f"{program.name}: ... and {len(lines) - SHOWN} more like these")
    return faults


def from_ctest(build):
    """The test programs CTest runs in `build`, and the folder their runs
    write to."""
    out = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, stdout=subprocess.PIPE, check=True).stdout
    programs, ran_dir = {}, None
    for test in json.loads(out).get("tests", []):
        env, cwd = {}, None
        for prop in test.get("properties", []):
            if prop.get("name") == "ENVIRONMENT":
                for v in prop.get("value", []):
                    k, _, val = v.partition("=")
                    env[k] = val
            elif prop.get("name") == "WORKING_DIRECTORY":
                cwd = prop.get("value")
        if "RX_TESTS_RAN" not in env or not test.get("command"):
            continue
        ran_dir = ran_dir or env["RX_TESTS_RAN"]
        exe = test["command"][0]
        shards = int(env.get("GTEST_TOTAL_SHARDS", "1"))
        p = programs.setdefault(exe, Program(exe, shards, env, cwd))
        if p.shards != shards:
            sys.exit(f"tests-ran: {exe} is run by CTest with {p.shards} and {shards} shards")
    return list(programs.values()), ran_dir


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", help="the build folder whose CTest entries ran")
    parser.add_argument("--ran", help="the folder the runs wrote to (with --build: the one they name)")
    parser.add_argument("--program", nargs=2, action="append", default=[], metavar=("EXE", "SHARDS"))
    args = parser.parse_args()
    programs = [Program(os.path.abspath(exe), int(n)) for exe, n in args.program]
    ran_dir = args.ran
    if args.build:
        found, named = from_ctest(args.build)
        programs += found
        ran_dir = ran_dir or named
    if not programs or not ran_dir:
        parser.error("no test program to check (--build with rx_gtest entries, or --program) or no --ran folder")
    faults = []
    # A test that skipped is named (a walk skips the points another seed
    # takes; need.h fails a test in CI that cannot run for want of a peer).
    notes = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(2, os.cpu_count() or 2)) as pool:
        lists = {p.exe: pool.submit(listed, p) for p in programs}
        for p in sorted(programs, key=lambda p: p.name):
            try:
                tests = lists[p.exe].result()
            except (RuntimeError, subprocess.TimeoutExpired, OSError) as e:
                faults.append(f"{p.name}: its tests cannot be listed: {e}")
                continue
            faults += check(p, ran_dir, tests, notes)
    if faults:
        print(f"tests-ran: FAILED: not every test listed ran exactly once across its shards "
              f"({len(programs)} programs checked, records in {ran_dir}):", file=sys.stderr)
        for f in faults:
            print("tests-ran: " + f, file=sys.stderr)
        return 1
    for n in notes or []:
        print("tests-ran: " + n)
    print(f"tests-ran: every test of the {len(programs)} test programs ran exactly once across its shards"
          + (f" ({len(notes)} of them skipped, named above)" if notes else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
