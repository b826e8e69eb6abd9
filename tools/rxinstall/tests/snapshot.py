#!/usr/bin/env python3
"""Prints what an installation changes in a state root, in a stable order:

- the spooler store: every table but the service state and the job
  counters, printers named by their names (their row numbers differ between
  runs), so a printer's data, DEVMODE and the person's printing preferences
  (user_devmodes) are compared by printer; the service state as running or
  stopped (no row, or a stopper that ended, is running);
- the registry values below the print keys (but a printer's "CountryCode",
  which any later read stores again), every Enum\\USB key, the
  uninstall entries, the RunOnce commands and the default printer; with
  --driver-keys the driver's own keys too (its INF's values and the
  person's lists of watermarks, paper sizes, forms, ..., which an uninstall
  leaves);
- the registry's profile list (which person has which profile folder);
- every file below the root with its SHA-256 (a socket or another file that
  is no plain file by its kind), so that the install folder, the start-menu
  items, the driver and INF folders, saved settings, every person's folders,
  the files at the top of the root (the profiles, a print's output and
  whatever a print left beside it), the spool folder, the published windows
  (ui/), the lock files and mailslots (ipc/) and any temporary file or
  folder a run left behind show (an empty folder only below the temporary
  folder). Left out: the stores' own files (registry.db, spooler/spooler.db
  and their -wal, -shm and -journal files, which are compared by their
  contents above), the empty lock files of ipc/ (named mutexes, mailslots,
  rxprint's printer locks: only ever locked, kept for the next opener), the
  logs the platform only appends to (*.log) and the
  record of the job identifiers registered for notification
  (notify/registrations.txt, appended to as a log); the record of the driver
  files' stamps that rxprint and the installation keep
  (rxprint/driver-files-alike, installer/driver-files-checked: inodes and
  times, made again by the next run that misses them) is left out (its
  temporaries are not), and a job's identifier made from the
  clock (PJL "...JOBID") as "<id>"; the registry keys kept again outside
  the registry (installer/driver-file-notes, installer/update-sources)
  without the mark of the registry they were written for.

Names made from the clock are printed in a fixed form, in paths and in the
text of files up to 256 KB: the settings files of an export (UPI<time><n>.ini) and the
driver's temporary staging folders (__QuilletTemp_<n>) and the installer's work
folders (Quillet<tick>).

snapshot.py ROOT [--driver-keys] [--pending-jobs] [--cache FILE] [--stores]: with
a cache file the digests of files whose size and modification time did not
change are taken from it. With --stores only the lines of the stores (the
spooler's and the registry's) are printed, no file. With --pending-jobs the spooler's jobs are the ones waiting (not
finished), without their number and time: a job printed is history, one left
waiting by a stopped print is not."""
import hashlib
import json
import os
import re
import sqlite3
import stat
import sys

root = sys.argv[1]
options = sys.argv[2:]
cache_path = options[options.index("--cache") + 1] if "--cache" in options else None
driver_keys = "--driver-keys" in options
pending_jobs = "--pending-jobs" in options
cache = {}
if cache_path and os.path.exists(cache_path):
    with open(cache_path) as f:
        cache = json.load(f)

UPI = re.compile(rb"UPI[0-9a-fA-F]{8}([0-9a-fA-F]{2})\.ini")
STAGING = re.compile(r"__QuilletTemp_[0-9]{4}")
WORK = re.compile(r"Quillet[0-9a-f]{8}")
WORK_BYTES = re.compile(rb"Quillet[0-9a-f]{8}")


def alive(mark):
    """Whether the process a mark "<pid>.<start time>" names still runs: a
    spooler its stopper left stopped runs again once the stopper ended."""
    pid, _, start = (mark or "").partition(".")
    try:
        with open(f"/proc/{int(pid)}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return fields[19] == start
    except (ValueError, OSError, IndexError):
        return False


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
                # rxprint's job goes to a file of its own beside the output
                # (".NAME.rxprint-PID") that then takes the output's place.
                if isinstance(row.get("last_target"), str):
                    row["last_target"] = re.sub(r"\.rxprint-[0-9]+$", ".rxprint-<pid>", row["last_target"])
            elif table == "jobs" and pending_jobs:
                if row.get("finished"):
                    continue
                row.pop("id", None)
                row.pop("submitted", None)
            elif "printer" in row:
                row["printer"] = names.get(row["printer"], row["printer"])
            out.append(f"spooler {table} {sorted(row.items())!r}")
    cols = [c[1] for c in db.execute("pragma table_info(service)")]
    row = db.execute("select state, " + ("owner" if "owner" in cols else "''") +
                     " from service where name = 'Spooler'").fetchone() if cols else None
    out.append("spooler service Spooler " + ("stopped" if row and row[0] == 1 and alive(row[1]) else "running"))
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
        default = low.endswith("\\windows nt\\currentversion\\windows") and name.lower() == "device"
        own = driver_keys and "software\\varsel tordane" in low
        # A printer's "CountryCode" is the person's locale's code, stored by
        # whichever run first reads a printer without one: a run that could
        # not store it leaves what the next read makes again.
        if name == "CountryCode" and low.endswith("\\printerdriverdata"):
            continue
        if default or own or any(part in low for part in ("\\print", "\\enum\\usb", "\\uninstall\\", "\\runonce",
                                                          "\\profilelist\\")):
            out.append(f"registry {p} {name} {vtype} {bytes(data).hex()}")

if "--stores" in options:
    print("\n".join(sorted(out)))
    sys.exit(0)

STORES = {"registry.db", os.path.join("spooler", "spooler.db")}
STAMPED = {os.path.join("rxprint", "driver-files-alike"), os.path.join("installer", "driver-files-checked")}
# Records only ever appended to, as the logs: the job identifiers the driver
# registered for notification.
RECORDS = {os.path.join("notify", "registrations.txt")}
STORE_MADE = re.compile(rb"^made\t([^\t\n]*)\t[0-9]+-[0-9]+-[0-9]+\t#[0-9a-f]+$", re.M)
SEAL_END = re.compile(rb"^end\t([0-9]+)\t#[0-9a-f]+$", re.M)
# The registry keys kept again outside the registry (the driver files'
# notes, the updates' sources): the making of the registry each was written
# for (a mark as the stores made hold).
KEPT_KEYS = {os.path.join("installer", "driver-file-notes"), os.path.join("installer", "update-sources")}
NOTES_MADE = re.compile(rb"^registry\t[0-9]+-[0-9]+-[0-9]+\t#[0-9a-f]+$", re.M)
JOB_ID = re.compile(rb'(@PJL SET [A-Z]*)JOBID = "[0-9A-F]{16,31}"')


def digest_of(data):
    """SHA-256 of a file's bytes, its job identifier (made from the clock,
    PJL "...JOBID") put in a fixed form."""
    if data.find(b"JOBID") >= 0:
        data = JOB_ID.sub(rb'\1JOBID = "<id>"', data)
    return hashlib.sha256(data).hexdigest()


def digest_of_large(fh):
    """digest_of for a large file, read in pieces: the plain search for the
    identifier first (the pattern over every large file took as long as
    reading it)."""
    h = hashlib.sha256()
    tail = b""
    while True:
        piece = fh.read(1 << 20)
        if not piece:
            return h.hexdigest()
        if (tail + piece).find(b"JOBID") >= 0:
            fh.seek(0)
            return digest_of(fh.read())
        h.update(piece)
        tail = piece[-8:]


def store_file(rel):
    for suffix in ("", "-wal", "-shm", "-journal"):
        if suffix and rel.endswith(suffix):
            rel = rel[: -len(suffix)]
            break
    return rel in STORES


changed = False
for folder, dirs, files in os.walk(root):
    rel_folder = os.path.relpath(folder, root)
    if not files and not dirs and rel_folder.startswith("temp" + os.sep):
        out.append(f"folder {fixed(rel_folder)}")
    for f in files:
        rel = os.path.normpath(os.path.relpath(os.path.join(folder, f), root))
        if rel.endswith(".log") or rel in RECORDS or store_file(rel):
            continue
        p = os.path.join(root, rel)
        st = os.lstat(p)
        if not stat.S_ISREG(st.st_mode):
            kind = "socket" if stat.S_ISSOCK(st.st_mode) else "link" if stat.S_ISLNK(st.st_mode) else "fifo" \
                if stat.S_ISFIFO(st.st_mode) else "other"
            out.append(f"{kind} {fixed(rel)}")
            continue
        if rel in STAMPED:
            # A record of other files' stamps (inodes, times), made again
            # whenever they differ or it is missing: neither whether it is
            # there nor what it holds (its temporaries show as any).
            continue
        if rel.startswith("ipc" + os.sep) and st.st_size == 0 and rel.endswith((".lock", ".ref", ".guard")):
            continue  # a named object's lock file: empty, only ever locked, kept for the next opener
        stamp = f"{st.st_size}:{st.st_mtime_ns}"
        known = cache.get(p)
        if known and known[0] == stamp:
            digest = known[1]
        else:
            with open(p, "rb") as fh:
                if os.fstat(fh.fileno()).st_size <= 256 * 1024:  # a text that may name a work folder or a settings file
                    data = WORK_BYTES.sub(b"Quillet<tick>", UPI.sub(rb"UPI<time>\1.ini", fh.read()))
                    if rel == "stores":
                        # The record of the stores made: each making's mark
                        # (its time, process and number) and the seals over it.
                        data = STORE_MADE.sub(rb"made\t\1\t<mark>", data)
                        data = SEAL_END.sub(rb"end\t\1", data)
                    elif rel in KEPT_KEYS:
                        data = NOTES_MADE.sub(rb"registry\t<mark>", data)
                    digest = digest_of(data)
                else:
                    # A large file (a driver library, a program, a job) is
                    # hashed in pieces as it is read, not copied whole nor
                    # mapped (a file a stopped run's child still changes
                    # would fault a mapping); one that holds a job's
                    # identifier is read whole for the pattern.
                    digest = digest_of_large(fh)
            cache[p] = [stamp, digest]
            changed = True
        out.append(f"file {fixed(rel)} {digest}")
if cache_path and changed:
    with open(cache_path + ".new", "w") as f:
        json.dump(cache, f)
    os.replace(cache_path + ".new", cache_path)
print("\n".join(sorted(out)))
