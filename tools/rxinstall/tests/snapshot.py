#!/usr/bin/env python3
"""Prints what an installation changes in a state root, in a stable order:

- the spooler store: every table but the service state and the job
  counters, printers named by their names (their row numbers differ between
  runs), so a printer's data, DEVMODE and the person's printing preferences
  (user_devmodes) are compared by printer; the service state as running or
  stopped (no row is running);
- the registry values below the print keys, every Enum\\USB key, the
  uninstall entries, the RunOnce commands and the driver's own keys (the
  person's lists of watermarks, paper sizes, forms, ...);
- every file of the state root with its SHA-256 (the stores, their
  journals, the OS profile, the logs the platform only appends to and the
  media CD of drive D: left out), so that the install folder, the
  start-menu items, the driver and INF folders, saved settings and any
  temporary file or folder a run left behind show (an empty folder only
  below the temporary folder).

Names made from the clock are printed in a fixed form: the settings files of
an export (UPI<time><n>.ini, in names and in the index's text) and the
driver's temporary staging folders (__QuilletTemp_<n>) and the installer's work
folders (Quillet<tick>).

snapshot.py ROOT [--cache FILE]: with a cache file the digests of files
whose size and modification time did not change are taken from it."""
import hashlib
import json
import os
import re
import sqlite3
import sys

root = sys.argv[1]
cache_path = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--cache" else None
cache = {}
if cache_path and os.path.exists(cache_path):
    with open(cache_path) as f:
        cache = json.load(f)

UPI = re.compile(rb"UPI[0-9a-fA-F]{8}([0-9a-fA-F]{2})\.ini")
STAGING = re.compile(r"__QuilletTemp_[0-9]{4}")
WORK = re.compile(r"Quillet[0-9a-f]{8}")


def fixed(text):
    text = UPI.sub(rb"UPI<time>\1.ini", text.encode()).decode()
    return WORK.sub("Quillet<tick>", STAGING.sub("__QuilletTemp_<n>", text))


out = []
spooler = os.path.join(root, "spooler", "spooler.db")
if os.path.exists(spooler):
    db = sqlite3.connect(spooler)
    names = {pid: name for pid, name in db.execute("select id, name from printers")}
    for (table,) in db.execute("select name from sqlite_master where type='table' order by name"):
        if table in ("service", "sqlite_sequence"):
            continue
        cols = [c[1] for c in db.execute(f'pragma table_info("{table}")')]
        for r in db.execute(f'select * from "{table}"'):
            row = dict(zip(cols, r))
            if table == "printers":
                row.pop("id", None)
            elif "printer" in row:
                row["printer"] = names.get(row["printer"], row["printer"])
            out.append(f"spooler {table} {sorted(row.items())!r}")
    state = dict(db.execute("select name, state from service").fetchall()) if "service" in [
        t for (t,) in db.execute("select name from sqlite_master where type='table'")] else {}
    out.append("spooler service Spooler " + ("stopped" if state.get("Spooler") == 1 else "running"))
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
        if any(part in low for part in ("\\print", "\\enum\\usb", "\\uninstall\\", "\\runonce",
                                        "software\\varsel tordane")):
            out.append(f"registry {p} {name} {vtype} {bytes(data).hex()}")

SKIPPED = {"registry.db", "system.ini", "locale.ini"}
SKIPPED_FOLDERS = {"spooler", "ipc", "ui", "notify", "drive_d"}
changed = False
for folder, dirs, files in os.walk(root):
    rel_folder = os.path.relpath(folder, root)
    if rel_folder == ".":
        dirs[:] = [d for d in dirs if d not in SKIPPED_FOLDERS]
    if not files and not dirs and rel_folder.startswith("temp" + os.sep):
        out.append(f"folder {fixed(rel_folder)}")
    for f in files:
        rel = os.path.relpath(os.path.join(folder, f), root)
        if rel in SKIPPED or rel.startswith("registry.db-") or rel.endswith(".log") or rel.endswith("-journal"):
            continue
        p = os.path.join(root, rel)
        st = os.lstat(p)
        stamp = f"{st.st_size}:{st.st_mtime_ns}"
        known = cache.get(p)
        if known and known[0] == stamp:
            digest = known[1]
        else:
            with open(p, "rb") as fh:
                data = fh.read()
            digest = hashlib.sha256(UPI.sub(rb"UPI<time>\1.ini", data) if f.upper() == "UPIINFO.DAT" else data).hexdigest()
            cache[p] = [stamp, digest]
            changed = True
        out.append(f"file {fixed(rel)} {digest}")
if cache_path and changed:
    with open(cache_path + ".new", "w") as f:
        json.dump(cache, f)
    os.replace(cache_path + ".new", cache_path)
print("\n".join(sorted(out)))
