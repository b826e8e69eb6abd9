#!/usr/bin/env python3
"""Prints the figures of the last scripts/fuzz.sh runs as a Markdown table:
figures.py [LOGDIR] (default build/fuzz/logs)."""
import os
import re
import sys

logdir = sys.argv[1] if len(sys.argv) > 1 else 'build/fuzz/logs'
line = re.compile(r'^#(\d+)\s+(INITED|DONE)\s+cov: (\d+) ft: (\d+) corp: (\d+)/(\S+)(?: lim: \d+)? exec/s: (\d+) rss: (\S+)')
print('| target | seconds | executions | exec/s | edges at start | edges at end | features | corpus | peak RSS | result |')
print('|---|---:|---:|---:|---:|---:|---:|---:|---:|---|')
for name in sorted(os.listdir(logdir)):
    if not name.endswith('.log'):
        continue
    target = name[:-4]
    text = open(os.path.join(logdir, name), errors='replace').read()
    start = end = None
    for l in text.splitlines():
        m = line.match(l)
        if m and m.group(2) == 'INITED':
            start = m
        elif m and m.group(2) == 'DONE':
            end = m
    units = re.search(r'stat::number_of_executed_units:\s+(\d+)', text)
    rss = re.search(r'stat::peak_rss_mb:\s+(\d+)', text)
    done = re.search(r'^Done \d+ runs in (\d+) second', text, re.M)
    seconds = done.group(1) if done else '?'
    rc_file = os.path.join(logdir, target + '.rc')
    rc = open(rc_file).read().strip() if os.path.exists(rc_file) else '?'
    # A run that ended by its time prints DONE; a finding stops it before.
    if end and rc in ('0', '?'):
        result = 'no finding'
    elif rc == '?':
        result = 'not finished'  # still running, or killed
    else:
        result = 'finding (exit %s)' % rc
    if not end:
        print('| %s | %s | %s | | %s | | | | %s MB | %s |' % (
            target, seconds, units.group(1) if units else '?', start.group(3) if start else '?',
            rss.group(1) if rss else '?', result))
        continue
    print('| %s | %s | %s | %s | %s | %s | %s | %s (%s) | %s MB | %s |' % (
        target, seconds, units.group(1) if units else end.group(1), end.group(7), start.group(3) if start else '?',
        end.group(3), end.group(4), end.group(5), end.group(6), rss.group(1) if rss else end.group(8), result))
