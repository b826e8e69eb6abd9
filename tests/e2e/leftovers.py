#!/usr/bin/env python3
"""Prints what a state root holds, one line an item, in a stable order, for
a before-and-after comparison of an installation and its uninstall:

    key <path>                      every registry key
    value <path> <name> <digest>    every registry value
    spooler <table> <row>           every row of the spooler's store
    file <path> <digest>            every file below the root
    folder <path>                   every folder below the root

The platform's own records (the store files themselves, locks, the windows
of other processes, the spool folder, logs) and the folders named on the
command line after the root are left out."""
import hashlib
import os
import sqlite3
import sys

root = sys.argv[1]
skip = set(sys.argv[2:]) | {"registry.db", "registry.db-wal", "registry.db-shm", "spooler", "ipc", "ui", "locks"}
out = []

registry = os.path.join(root, "registry.db")
if os.path.exists(registry):
    db = sqlite3.connect(registry)
    keys = {kid: (parent, name) for kid, parent, name in db.execute("select id, parent, name from keys")}

    def path(kid):
        parts = []
        while kid in keys:
            parent, name = keys[kid]
            parts.append(name)
            kid = parent
        return "\\".join(reversed(parts))

    for kid in keys:
        out.append(f"key {path(kid)}")
    for key, name, data in db.execute("select key, name, data from vals"):
        out.append(f"value {path(key)} {name} {hashlib.sha256(bytes(data)).hexdigest()[:16]}")

spooler = os.path.join(root, "spooler", "spooler.db")
if os.path.exists(spooler):
    db = sqlite3.connect(spooler)
    for (table,) in db.execute("select name from sqlite_master where type='table' order by name"):
        if table in ("service", "sqlite_sequence", "jobs"):
            continue
        for row in db.execute(f'select * from "{table}"'):
            out.append(f"spooler {table} {row!r}")

for folder, dirs, files in os.walk(root):
    rel = os.path.relpath(folder, root)
    if rel == ".":
        dirs[:] = [d for d in dirs if d not in skip and not d.startswith("snmpd-")]
        files = [f for f in files if f not in skip and not f.endswith(".log")]
    else:
        out.append(f"folder {rel}")
    for f in files:
        p = os.path.join(folder, f)
        with open(p, "rb") as fh:
            digest = hashlib.sha256(fh.read()).hexdigest()[:16]
        out.append(f"file {os.path.relpath(p, root)} {digest}")
print("\n".join(sorted(out)))
