#!/usr/bin/env python3
"""Builds what the update tests need.

updatefixture.py media MEDIA SETTINGS_DLL
    gives the media's driver the settings library as RXDRVIF.DLL (copied by
    the INF, removed by the descriptor, named by Driver.ini) and an update key
    pair: MEDIA/UpdateKey.pem (public), MEDIA/../update-private.pem.
updatefixture.py serve MEDIA FOLDER BASEURL
    writes into FOLDER the newer package rxpcl.zip (DriverVer 08/01/2007,
    2.58.0.1), hostile packages, and one Driver.ini per case (NAME.ini with
    NAME.ini.sig): good, old, unsigned, badsig, baddigest, short, missing,
    dotdot, absolute, link, big.
"""
import hashlib
import io
import os
import re
import shutil
import stat
import subprocess
import sys
import zipfile


def edit(path, fn):
    with open(path, "r", encoding="latin-1", newline="") as f:
        text = f.read()
    with open(path, "w", encoding="latin-1", newline="") as f:
        f.write(fn(text))


def media(root, dll):
    drv = os.path.join(root, "Drivers", "RXPCL")
    shutil.copy(dll, os.path.join(drv, "RXDRVIF.DLL"))
    for name in ("RXPCL.INF", "RXPCL.UNF"):
        edit(os.path.join(drv, name), lambda t: t.replace("[RXPCL.Files]\r\n", "[RXPCL.Files]\r\nRXDRVIF.DLL\r\n", 1)
             .replace("[RXPCL.Files]\n", "[RXPCL.Files]\nRXDRVIF.DLL\n", 1))
    edit(os.path.join(root, "Drivers", "Driver.ini"),
         lambda t: re.sub(r"UninstInfo=RXPCL.UNF(\r?\n|$)", "UninstInfo=RXPCL.UNF\nDriverIFPath=RXDRVIF.DLL\n", t,
                          count=1))
    private = os.path.join(os.path.dirname(os.path.abspath(root)), "update-private.pem")
    subprocess.run(["openssl", "genpkey", "-algorithm", "ed25519", "-out", private], check=True)
    subprocess.run(["openssl", "pkey", "-in", private, "-pubout", "-out", os.path.join(root, "UpdateKey.pem")],
                   check=True)


def newer_package(root):
    buf = io.BytesIO()
    drv = os.path.join(root, "Drivers", "RXPCL")
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name in sorted(os.listdir(drv)):
            with open(os.path.join(drv, name), "rb") as f:
                data = f.read()
            if name in ("RXPCL.INF", "RXPCL.UNF"):
                data = re.sub(rb"DriverVer=[^\r\n]*", b"DriverVer=08/01/2007,2.58.0.1", data)
            z.writestr("RXPCL/" + name, data)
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
    message = private + ".msg"
    with open(message, "wb") as f:
        f.write(data)
    p = subprocess.run(["openssl", "pkeyutl", "-sign", "-inkey", private, "-rawin", "-in", message],
                       capture_output=True, check=True)
    os.remove(message)
    return p.stdout


def serve(root, folder, base):
    os.makedirs(folder, exist_ok=True)
    private = os.path.join(os.path.dirname(os.path.abspath(root)), "update-private.pem")
    with open(os.path.join(root, "Drivers", "Driver.ini"), "rb") as f:
        ini = f.read()
    packages = {"rxpcl.zip": newer_package(root)}
    for kind in ("dotdot", "absolute", "link", "big"):
        packages[kind + ".zip"] = hostile(kind)
    for name, data in packages.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    def driver_ini(date, url, digest):
        text = re.sub(rb"DriverDate=[^\r\n]*", b"DriverDate=" + date, ini)
        return re.sub(rb"(\[Comp\.1\]\r?\n)", rb"\1CompURL=" + url.encode() + rb"\nCompSHA256=" + digest.encode() +
                      rb"\nCompDate=" + date + b"\n", text, count=1)

    good = hashlib.sha256(packages["rxpcl.zip"]).hexdigest()
    cases = {
        "good": driver_ini(b"2007-0801", base + "/rxpcl.zip", good),
        "old": driver_ini(b"2006-0715", base + "/rxpcl.zip", good),
        "unsigned": driver_ini(b"2007-0801", base + "/rxpcl.zip", good),
        "badsig": driver_ini(b"2007-0801", base + "/rxpcl.zip", good),
        "baddigest": driver_ini(b"2007-0801", base + "/rxpcl.zip", "0" * 64),
        "short": driver_ini(b"2007-0801", base + "/short/rxpcl.zip", good),
        "missing": driver_ini(b"2007-0801", base + "/nothing.zip", good),
    }
    for kind in ("dotdot", "absolute", "link", "big"):
        cases[kind] = driver_ini(b"2007-0801", base + "/" + kind + ".zip",
                                 hashlib.sha256(packages[kind + ".zip"]).hexdigest())
    for name, text in cases.items():
        with open(os.path.join(folder, name + ".ini"), "wb") as f:
            f.write(text)
        if name == "unsigned":
            continue
        sig = sign(private, text if name != "badsig" else text + b"\n")
        with open(os.path.join(folder, name + ".ini.sig"), "wb") as f:
            f.write(sig)


if __name__ == "__main__":
    if sys.argv[1] == "media":
        media(sys.argv[2], sys.argv[3])
    else:
        serve(sys.argv[2], sys.argv[3], sys.argv[4])
