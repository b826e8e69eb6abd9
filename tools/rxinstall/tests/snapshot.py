#!/usr/bin/env python3
"""Prints what an installation changes in a state root, in a stable order:
the spooler store (every table but the service state), the registry values
below the print keys and every Enum\\USB key, and the files (with their
SHA-256; the standard folders may be made by the first installation) below drivers/, driverstore/ and windows/inf/."""
import hashlib
import os
import sqlite3
import sys

root = sys.argv[1]
out = []
spooler = os.path.join(root, "spooler", "spooler.db")
if os.path.exists(spooler):
    db = sqlite3.connect(spooler)
    for (table,) in db.execute("select name from sqlite_master where type='table' order by name"):
        if table in ("service", "sqlite_sequence"):
            continue
        for row in sorted(repr(r) for r in db.execute(f'select * from "{table}"')):
            out.append(f"spooler {table} {row}")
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

    for key, name, vtype, data in db.execute("select key, name, type, data from vals"):
        p = path(key)
        low = p.lower()
        if "\\print" in low or "\\enum\\usb" in low:
            out.append(f"registry {p} {name} {vtype} {bytes(data).hex()}")
for sub in ("drivers", "driverstore", os.path.join("windows", "inf")):
    base = os.path.join(root, sub)
    for folder, dirs, files in os.walk(base):
        for f in files:
            p = os.path.join(folder, f)
            with open(p, "rb") as fh:
                digest = hashlib.sha256(fh.read()).hexdigest()
            out.append(f"file {os.path.relpath(p, root)} {digest}")
print("\n".join(sorted(out)))
