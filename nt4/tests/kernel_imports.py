#!/usr/bin/env python3
"""The kernel-image check: an NT 4.0 kernel image may call the engine's
services, the object calls and Rtl conversions, and the C and C++ run time,
but nothing of the Win32 part of the platform and none of the C library
functions that the kernel run time replaces.

usage: kernel_imports.py <bin dir> <image> [<image> ...]
"""
import subprocess
import sys
from pathlib import Path

WIN32_LIBRARIES = ["rxbase", "rxprofile", "rxregistry", "rxspooler", "rxui", "rxuser",
                   "rxipc", "rxnet", "rxmfc", "rxshell"]

REPLACED = {
    "wcscpy", "wcscat", "wcsncpy", "wcsncat", "wcslen", "wcscmp", "_wcsicmp", "wcsicmp", "wcscasecmp",
    "atoi", "_itoa", "_ltoa", "_ultoa", "itoa", "ltoa",
    "sprintf", "swprintf", "snprintf", "vsprintf", "vswprintf", "vsnprintf",
    "__sprintf_chk", "__snprintf_chk", "__vsprintf_chk", "__vsnprintf_chk", "__swprintf_chk", "__vswprintf_chk",
}


def symbols(path, undefined):
    flag = "--undefined-only" if undefined else "--defined-only"
    out = subprocess.run(["nm", "-D", flag, str(path)], check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if parts:
            names.add(parts[-1].split("@")[0])
    return names


def main():
    bin_dir = Path(sys.argv[1])
    win32 = {}
    for lib in WIN32_LIBRARIES:
        so = bin_dir / f"lib{lib}.so"
        if so.exists():
            for name in symbols(so, undefined=False):
                win32.setdefault(name, lib)
    failures = []
    if not win32:
        failures.append(f"no Win32 platform library found in {bin_dir}")
    for image in sys.argv[2:]:
        path = bin_dir / image
        if not path.exists():
            failures.append(f"{image}: not built")
            continue
        for name in sorted(symbols(path, undefined=True)):
            if name in REPLACED:
                failures.append(f"{image}: imports {name}, which the kernel run time replaces")
            elif name in win32:
                failures.append(f"{image}: imports {name} from {win32[name]}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
