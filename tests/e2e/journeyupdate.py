#!/usr/bin/env python3
"""Publishes a newer driver of a media for its web update.

journeyupdate.py MEDIA FOLDER BASEURL KEY
    writes into FOLDER the packages rxpcl.zip and rxpcl4.zip (the media's
    driver packages RXPCL and RXPCL4, the NT 4.0 driver, with DriverVer
    08/01/2007,2.58.0.1) and Driver.ini with Driver.ini.sig: the media's
    Driver.ini dated 2007-0801 (its component 20070801-1), each CompURL of it
    naming the package of the same name here (CompURL, CompSHA256), signed
    with the Ed25519 private key KEY (the other half of the media's
    UpdateKey.pem). The media's own Driver.ini then names BASEURL/Driver.ini
    as its update source ([Common] URL)."""
import hashlib
import io
import os
import re
import subprocess
import sys
import zipfile

if len(sys.argv) != 5:
    sys.exit(__doc__)
media, folder, base, key = sys.argv[1:5]
# Checked before anything is written: a URL in the place of the folder would
# otherwise become a folder "http:/..." in the current directory.
if not os.path.isfile(os.path.join(media, "Drivers", "Driver.ini")):
    sys.exit("journeyupdate.py: " + media + " is no media folder (no Drivers/Driver.ini)")
if "://" in folder or not re.match(r"(https?|ftp)://", base):
    sys.exit("journeyupdate.py: FOLDER " + folder + " and BASEURL " + base + " are swapped or malformed")
os.makedirs(folder, exist_ok=True)
packages = {}
for package_name, sub in (("rxpcl.zip", "RXPCL"), ("rxpcl4.zip", "RXPCL4")):
    drv = os.path.join(media, "Drivers", sub)
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_STORED) as z:
        for name in sorted(os.listdir(drv)):
            with open(os.path.join(drv, name), "rb") as f:
                data = f.read()
            if name.endswith((".INF", ".UNF")):
                data = re.sub(rb"DriverVer=[^\r\n]*", b"DriverVer=08/01/2007,2.58.0.1", data)
            z.writestr(sub + "/" + name, data)
    packages[package_name] = buf.getvalue()
    with open(os.path.join(folder, package_name), "wb") as f:
        f.write(packages[package_name])

ini_path = os.path.join(media, "Drivers", "Driver.ini")
with open(ini_path, "rb") as f:
    ini = f.read()
newer = re.sub(rb"DriverDate=[^\r\n]*", b"DriverDate=2007-0801", ini)
newer = re.sub(rb"CompDate=[^\r\n]*", b"CompDate=20070801-1", newer)
newer = re.sub(rb"CompVer=[^\r\n]*", b"CompVer=2.58.0.1", newer)
newer = re.sub(rb"CompURL=[^\r\n]*/([^/\r\n]*)",
               lambda m: ("CompURL=" + base + "/" + m.group(1).decode() + "\nCompSHA256=" +
                          hashlib.sha256(packages[m.group(1).decode()]).hexdigest()).encode(), newer)
newer = re.sub(rb"URL=http[^\r\n]*Driver.ini", ("URL=" + base + "/Driver.ini").encode(), newer)
target = os.path.join(folder, "Driver.ini")
with open(target, "wb") as f:
    f.write(newer)
subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", key, "-in", target, "-out", target + ".sig"],
               check=True)
with open(ini_path, "wb") as f:
    f.write(re.sub(rb"URL=http[^\r\n]*Driver.ini", ("URL=" + base + "/Driver.ini").encode(), ini))
