#!/usr/bin/env python3
"""An NT 4.0 library exports exactly the entries of its 2000/XP counterpart:
the defined dynamic symbols of its code, without the C++ run time's own
(mangled std:: symbols and the ELF start and end routines).

usage: same_exports.py <bin dir> <nt4 library> <2000/XP library>
"""
import subprocess
import sys
from pathlib import Path


def exports(path):
    out = subprocess.run(["nm", "-D", "--defined-only", str(path)], check=True, capture_output=True,
                         text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if not parts:
            continue
        name = parts[-1].split("@")[0]
        if name.startswith("_ZNSt") or name.startswith("_ZSt") or name in ("_init", "_fini"):
            continue
        names.add(name)
    return names


def main():
    bin_dir = Path(sys.argv[1])
    nt4, xp = (bin_dir / sys.argv[2], bin_dir / sys.argv[3])
    for p in (nt4, xp):
        if not p.exists():
            print(f"{p.name}: not built")
            return 1
    a, b = exports(nt4), exports(xp)
    for name in sorted(a - b):
        print(f"{nt4.name} exports {name}, which {xp.name} does not")
    for name in sorted(b - a):
        print(f"{nt4.name} lacks {name}, which {xp.name} exports")
    print(f"{nt4.name}: {', '.join(sorted(a))}")
    return 1 if a != b else 0


if __name__ == "__main__":
    sys.exit(main())
