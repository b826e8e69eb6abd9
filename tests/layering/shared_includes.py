#!/usr/bin/env python3
"""The one-way dependency of the shared code: no source or header of the
shared folders (settings/, pdl/, customnt/, pcl5e/, pclxl/, ui/) includes
anything of nt4/. Where the NT 4.0 builds differ, the shared code declares
the seam and nt4/ supplies its side.

usage: shared_includes.py <project root>
       shared_includes.py --self-test
"""
import re
import sys
import tempfile
from pathlib import Path

SHARED = ["settings", "pdl", "customnt", "pcl5e", "pclxl", "ui"]
SUFFIXES = {".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".inc", ".ipp"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def offending(root):
    """(file, line number, included path) of every include of nt4/."""
    found = []
    for folder in SHARED:
        base = root / folder
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                included = m.group(1)
                parts = Path(included).parts
                # "nt4/x.h", "../../nt4/x.h", or a path that resolves into nt4/.
                resolved = (path.parent / included).resolve()
                inside = root / "nt4"
                if "nt4" in parts or inside in resolved.parents:
                    found.append((path.relative_to(root), number, included))
    return found


def self_test():
    with tempfile.TemporaryDirectory() as d:
        root = Path(d)
        (root / "nt4" / "x").mkdir(parents=True)
        (root / "pclxl" / "src").mkdir(parents=True)
        (root / "pclxl" / "src" / "a.cpp").write_text('#include "pclxl/ok.h"\n#  include "nt4/kernel.h"\n')
        (root / "ui" / "b.h").parent.mkdir(parents=True)
        (root / "ui" / "b.h").write_text("#include <rx/wintypes.h>\n#include \"../nt4/x/y.h\"\n")
        (root / "nt4" / "x" / "c.cpp").write_text('#include "nt4/kernel.h"\n')  # nt4/ itself may
        got = {(str(f), n) for f, n, _ in offending(root)}
        want = {("pclxl/src/a.cpp", 2), ("ui/b.h", 2)}
        if got != want:
            print(f"self-test: found {sorted(got)}, expected {sorted(want)}")
            return 1
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = Path(sys.argv[1]).resolve()
    found = offending(root)
    for f, n, included in found:
        print(f"{f}:{n}: shared code includes \"{included}\" of nt4/ (declare the seam in the shared code)")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
