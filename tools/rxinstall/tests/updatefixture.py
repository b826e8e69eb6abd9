#!/usr/bin/env python3
"""Publishes what the update tests serve, for a media folder as the build
makes it.

updatefixture.py MEDIA FOLDER BASEURL KEY
    writes into FOLDER the newer package rxpcl.zip (DriverVer 08/01/2007,
    2.58.0.1), nt4.zip of the NT 4.0 driver (RXPCL4) alike, hostile
    packages, and one Driver.ini per case (NAME.ini with NAME.ini.sig, signed
    with the Ed25519 private key KEY, the other half of the media's
    UpdateKey.pem): good, old, stale (a later DriverDate over the media's
    components), unsigned, badsig, baddigest, short, missing,
    dotdot, absolute, link, big, nodate (DriverDate "banana"), notzip (a
    package that is no archive); clients.ini, whose NT 4.0 client driver
    comes from nt4.zip ([Comp.1.NT]); and beside it backdated (an older
    DriverDate over its newer components), older (an older DriverDate and
    older components), nont4 (no newer NT 4.0 component), nt4missing
    (no NT 4.0 component of its own), nt4only (only the NT 4.0 component
    newer) and dashed (a CompDate "2007-08-01", which is no date).
"""
import hashlib
import io
import os
import re
import shutil
import stat
import subprocess
import tempfile
import sys
import time
import zipfile


def newer_package(root, sub="RXPCL"):
    buf = io.BytesIO()
    drv = os.path.join(root, "Drivers", sub)
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name in sorted(os.listdir(drv)):
            with open(os.path.join(drv, name), "rb") as f:
                data = f.read()
            if name.endswith((".INF", ".UNF")):
                data = re.sub(rb"DriverVer=[^\r\n]*", b"DriverVer=08/01/2007,2.58.0.1", data)
            z.writestr(sub + "/" + name, data)
    return buf.getvalue()


def hostile(kind):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        if kind == "dotdot":
            z.writestr("RXPCL/../../evil.txt", b"evil")
        elif kind == "absolute":
            z.writestr("/tmp/rx-update-evil.txt", b"evil")
        elif kind == "link":
            info = zipfile.ZipInfo("RXPCL/RUVA6G2.DLL")
            info.create_system = 3
            info.external_attr = (stat.S_IFLNK | 0o777) << 16
            z.writestr(info, "/etc/passwd")
        elif kind == "big":
            info = zipfile.ZipInfo("RXPCL/big.bin")
            info.compress_type = zipfile.ZIP_DEFLATED
            with z.open(info, "w", force_zip64=True) as f:
                chunk = bytes(1 << 20)
                for _ in range(300):
                    f.write(chunk)
    return buf.getvalue()


def sign(private, data):
    # Each signature has a message file of its own: test programs running at
    # once share the key, never the message.
    with tempfile.NamedTemporaryFile(prefix="rxsign-", suffix=".msg") as message:
        message.write(data)
        message.flush()
        p = subprocess.run(["openssl", "pkeyutl", "-sign", "-inkey", private, "-rawin", "-in", message.name],
                           capture_output=True, check=True)
    return p.stdout


def make_packages(root):
    packages = {"rxpcl.zip": newer_package(root)}
    packages["nt4.zip"] = newer_package(root, "RXPCL4")
    for kind in ("dotdot", "absolute", "link", "big"):
        packages[kind + ".zip"] = hostile(kind)
    packages["notzip.zip"] = b"This is a text file, no archive.\n"
    return packages


def kept_packages(root):
    """The packages of the media's drivers, made once and kept in the
    temporary folder under the digest of the drivers and of this script:
    every update test serves the same packages, and deflating the sanitized
    drivers (90 MB) and the "big" member (300 MB) takes seconds each time.
    Kept ones unused for a day go."""
    h = hashlib.sha256()
    with open(os.path.abspath(__file__), "rb") as f:
        h.update(f.read())
    for sub in ("RXPCL", "RXPCL4"):
        drv = os.path.join(root, "Drivers", sub)
        for name in sorted(os.listdir(drv)):
            with open(os.path.join(drv, name), "rb") as f:
                h.update(b"%s/%s\0%d\0" % (sub.encode(), name.encode(), os.fstat(f.fileno()).st_size))
                h.update(f.read())
    top = tempfile.gettempdir()
    kept = os.path.join(top, "rxupdatefixture-" + h.hexdigest()[:20])
    if not os.path.isdir(kept):
        made = tempfile.mkdtemp(prefix="rxupdatefixture-new-", dir=top)
        for name, data in make_packages(root).items():
            with open(os.path.join(made, name), "wb") as f:
                f.write(data)
        try:
            os.rename(made, kept)
        except OSError:  # another process kept them first
            shutil.rmtree(made, ignore_errors=True)
    os.utime(kept)
    now = time.time()
    for other in os.listdir(top):
        path = os.path.join(top, other)
        if other.startswith("rxupdatefixture-") and path != kept:
            try:
                if now - os.stat(path).st_mtime > 86400:
                    shutil.rmtree(path, ignore_errors=True)
            except OSError:
                pass
    return kept


def serve(root, folder, base, private):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(root, "Drivers", "Driver.ini"), "rb") as f:
        ini = f.read()
    kept = kept_packages(root)
    packages = {}
    for name in sorted(os.listdir(kept)):
        shutil.copyfile(os.path.join(kept, name), os.path.join(folder, name))
        with open(os.path.join(kept, name), "rb") as f:
            packages[name] = f.read()

    def driver_ini(date, url, digest, component=None):
        # The component's CompDate and CompVer say what its package holds:
        # the DriverDate's day (yyyymmdd-1) and the package's version, unless
        # the case gives the component's date of its own.
        text = re.sub(rb"DriverDate=[^\r\n]*", b"DriverDate=" + date, ini)
        day = re.fullmatch(rb"(\d{4})-(\d{4})", date)
        if component is None:
            component = day.group(1) + day.group(2) + b"-1" if day else date
        text = re.sub(rb"CompDate=[^\r\n]*", b"CompDate=" + component, text)
        if component >= b"20070801":
            text = re.sub(rb"CompVer=[^\r\n]*", b"CompVer=2.58.0.1", text)
        return re.sub(rb"(\[Comp\.1\]\r?\n)", rb"\1CompURL=" + url.encode() + rb"\nCompSHA256=" + digest.encode() +
                      b"\n", text, count=1)

    good = hashlib.sha256(packages["rxpcl.zip"]).hexdigest()
    cases = {
        "good": driver_ini(b"2007-0801", base + "/rxpcl.zip", good),
        "old": driver_ini(b"2006-0715", base + "/rxpcl.zip", good),
        # A later DriverDate over components that are the media's own.
        "stale": driver_ini(b"2007-0801", base + "/rxpcl.zip", good, b"20060715-1"),
        "unsigned": driver_ini(b"2007-0801", base + "/rxpcl.zip", good),
        "badsig": driver_ini(b"2007-0801", base + "/rxpcl.zip", good),
        "baddigest": driver_ini(b"2007-0801", base + "/rxpcl.zip", "0" * 64),
        "short": driver_ini(b"2007-0801", base + "/short/rxpcl.zip", good),
        "missing": driver_ini(b"2007-0801", base + "/nothing.zip", good),
        "nodate": driver_ini(b"banana", base + "/rxpcl.zip", good),
        "notzip": driver_ini(b"2007-0801", base + "/notzip.zip", hashlib.sha256(packages["notzip.zip"]).hexdigest()),
    }
    for kind in ("dotdot", "absolute", "link", "big"):
        cases[kind] = driver_ini(b"2007-0801", base + "/" + kind + ".zip",
                                 hashlib.sha256(packages[kind + ".zip"]).hexdigest())
    # For the wizard, which compares the components' CompDate: the driver
    # and its NT 4.0 client driver, each of a package of its own.
    clients = re.sub(rb"DriverDate=[^\r\n]*", b"DriverDate=2007-0801", ini)
    clients = re.sub(rb"CompDate=[^\r\n]*", b"CompDate=20070801-1", clients)
    clients = re.sub(rb"CompVer=[^\r\n]*", b"CompVer=2.58.0.1", clients)
    clients = re.sub(rb"CompURL=[^\r\n]*", ("CompURL=" + base + "/rxpcl.zip\nCompSHA256=" + good).encode(), clients)
    nt4 = ("CompURL=" + base + "/nt4.zip\nCompSHA256=" + hashlib.sha256(packages["nt4.zip"]).hexdigest()).encode()
    own = re.compile(rb"(\[Comp\.1\.NT\][^\[]*?)CompURL=[^\r\n]*\nCompSHA256=[^\r\n]*")
    if own.search(clients):
        cases["clients"] = own.sub(lambda m: m.group(1) + nt4, clients, count=1)
    else:
        cases["clients"] = clients + b"\n[Comp.1.NT]\n" + nt4 + b"\n"
    # The kinds of Driver.ini an update is decided over, every system's
    # component with a package of its own (as clients): an older DriverDate
    # over newer components ("backdated"); an older DriverDate over older
    # components ("older"); a later DriverDate whose newer component is the
    # 2000/XP/Vista one alone, the NT 4.0 component being the media's
    # ("nont4"); the same without NT 4.0 sections, so that NT 4.0 reads
    # the 2000/XP/Vista component as its own ("nt4missing").
    cases["backdated"] = re.sub(rb"DriverDate=[^\r\n]*", b"DriverDate=2006-0701", cases["clients"])
    cases["older"] = driver_ini(b"2006-0101", base + "/rxpcl.zip", good)
    media_nt4 = b"CompDate=20060715-1\nCompVer=2.57.0.1\nCompURL=" + (base + "/nothing-nt4.zip").encode()
    cases["nt4missing"] = re.sub(rb"\[Comp\.1\.NT\][^\[]*", b"", cases["clients"])
    cases["nont4"] = re.sub(rb"(\[Comp\.1\.NT\][^\[]*?)CompURL=[^\r\n]*\nCompSHA256=[^\r\n]*",
                            lambda m: m.group(1) + media_nt4, cases["clients"], count=1)
    # Only the NT 4.0 client driver newer: the 2000/XP/Vista component is
    # the media's (its date and version), the NT 4.0 one of its own newer
    # ("nt4only"); a CompDate that is no date ("2007-08-01") beside a
    # DriverDate that is one ("dashed").
    def comp_values(text, section, values):
        head = re.search(rb"\[" + re.escape(section.encode()) + rb"\]\r?\n", text)
        end = text.find(b"[", head.end())
        body = text[head.end():end if end >= 0 else len(text)]
        for key, value in values:
            body, n = re.subn(rb"(?m)^" + key + rb"=[^\r\n]*", key + b"=" + value, body)
            if not n:
                body = key + b"=" + value + b"\n" + body
        return text[:head.end()] + body + (text[end:] if end >= 0 else b"")
    nt4only = comp_values(cases["clients"], "Comp.1", [(b"CompDate", b"20060715-1"), (b"CompVer", b"2.57.0.1")])
    cases["nt4only"] = comp_values(nt4only, "Comp.1.NT", [(b"CompDate", b"20070801-1"), (b"CompVer", b"2.58.0.1")])
    cases["dashed"] = comp_values(cases["clients"], "Comp.1", [(b"CompDate", b"2007-08-01")])
    for name, text in cases.items():
        with open(os.path.join(folder, name + ".ini"), "wb") as f:
            f.write(text)
        if name == "unsigned":
            continue
        sig = sign(private, text if name != "badsig" else text + b"\n")
        with open(os.path.join(folder, name + ".ini.sig"), "wb") as f:
            f.write(sig)


def arguments(argv):
    """The four arguments, checked before anything is written: a URL in the
    place of a folder would otherwise become a folder "http:/..." here."""
    if len(argv) != 5:
        sys.exit(__doc__)
    root, folder, base, private = argv[1:]
    if not os.path.isfile(os.path.join(root, "Drivers", "Driver.ini")):
        sys.exit("updatefixture.py: " + root + " is no media folder (no Drivers/Driver.ini)")
    if "://" in folder or re.match(r"[a-z]+:", folder):
        sys.exit("updatefixture.py: the folder " + folder + " is a URL")
    if not re.match(r"(https?|ftp)://", base):
        sys.exit("updatefixture.py: the base URL " + base + " is no http, https or ftp URL")
    if not os.path.isfile(private):
        sys.exit("updatefixture.py: no private key " + private)
    return root, folder, base, private


if __name__ == "__main__":
    serve(*arguments(sys.argv))
