#!/usr/bin/env python3
"""The kernel-image check: an NT 4.0 kernel image may import the engine's
services (the graphics engine of the platform: Eng calls, the object calls,
the Rtl conversions) and the raster kit, and nothing else: it loads no other
library. Of the engine library it imports only those services, never the
library's user-mode GDI that the same library exports (CreateDCW, TextOutW,
SelectObject, the font machinery of rx::gdi). It imports nothing of the
Win32 part of the platform, and nothing of
the C or C++ run time: no memory allocation (it takes engine blocks), no
threads, locks or thread-local storage, no C++ exceptions, type information
or static destructors, no standard library, no system calls, and none of the
C string, memory, character, number and maths functions (the image carries
its own copies, memcpy and sincos included, which the optimiser calls of its
own accord). Only the compiler's arithmetic routines may stay imports (an
image links them in).

usage: kernel_imports.py <bin dir> <image> [<image> ...]
(the bin dir holds the engine and the platform's libraries; an image is a
name in it or a path)
"""
import re
import subprocess
import sys
from pathlib import Path

# The engine and the raster kit that the kernel images may call.
ENGINE_LIBRARY = "librxgdi.so"
RASTER_KIT = "VEDIZOZ.DLL"
ENGINE_LIBRARIES = [ENGINE_LIBRARY, RASTER_KIT]
# The services of the engine a kernel image may call, by name (without
# namespace or parameters): the Eng services, the callbacks of the DDI
# objects, the kernel's Rtl conversions, and the engine's table of kernel
# handles (RxEng...). Every other export of the engine library is its
# user-mode GDI.
ENGINE_SERVICE = re.compile(r"^(Eng[A-Z]\w*|RxEng[A-Z]\w*|Rtl[A-Z]\w*|"
                            r"(BRUSHOBJ|CLIPOBJ|FONTOBJ|PATHOBJ|STROBJ|XFORMOBJ|XLATEOBJ|FLOATOBJ|PALOBJ)_\w+)$")
WIN32_LIBRARIES = ["rxbase", "rxprofile", "rxregistry", "rxspooler", "rxui", "rxuser",
                   "rxipc", "rxnet", "rxmfc", "rxshell"]

# The compiler's arithmetic routines (libgcc).
COMPILER_ROUTINE = re.compile(r"^__(u?div|u?mod|mul|neg|ashl|ashr|lshr|popcount|clz|ctz|ffs|bswap|"
                              r"fix|float|extend|trunc|cmp|ucmp|abs)[a-z]*[0-9]+$")
# The loader's hooks of every shared object (weak references of its start files).
LOADER = {"__cxa_finalize", "_ITM_deregisterTMCloneTable", "_ITM_registerTMCloneTable", "__gmon_start__"}
# The sanitizers' run time of the test build.
SANITIZER = re.compile(r"^__(asan|ubsan|sanitizer|lsan|msan|tsan)_")


def needed(path):
    out = subprocess.run(["readelf", "-d", str(path)], check=True, capture_output=True, text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def symbols(path, undefined):
    flag = "--undefined-only" if undefined else "--defined-only"
    out = subprocess.run(["nm", "-D", flag, str(path)], check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if parts:
            names.add(parts[-1].split("@")[0])
    return names


def demangled(names):
    """The readable form of each symbol name (itself when it is no C++ name)."""
    names = sorted(names)
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True,
                         text=True).stdout.splitlines()
    return dict(zip(names, out)) if len(out) == len(names) else {n: n for n in names}


def service_name(readable):
    """The function name of a readable symbol: before its parameters; a name
    inside a namespace or class keeps it (and so is no engine service)."""
    return readable.split("(", 1)[0]


def defined_by(bin_dir, files):
    names = {}
    for file in files:
        so = bin_dir / file
        if so.exists():
            for name in symbols(so, undefined=False):
                names.setdefault(name, file)
    return names


def main():
    bin_dir = Path(sys.argv[1])
    engine = defined_by(bin_dir, [ENGINE_LIBRARY])
    raster = defined_by(bin_dir, [RASTER_KIT])
    win32 = defined_by(bin_dir, [f"lib{lib}.so" for lib in WIN32_LIBRARIES])
    failures = []
    if not engine:
        failures.append(f"no engine library found in {bin_dir}")
    if not win32:
        failures.append(f"no Win32 platform library found in {bin_dir}")
    for image_arg in sys.argv[2:]:
        path = bin_dir / image_arg  # a name in the bin dir, or a path
        image = path.name
        if not path.exists():
            failures.append(f"{image}: not built")
            continue
        for lib in needed(path):
            if lib not in ENGINE_LIBRARIES:
                failures.append(f"{image}: loads {lib}")
        imports = symbols(path, undefined=True)
        readable = demangled(imports)
        for name in sorted(imports, key=lambda n: readable[n]):
            if name in win32:
                failures.append(f"{image}: imports {readable[name]} from {win32[name]}")
            elif name in engine:
                if not ENGINE_SERVICE.match(service_name(readable[name])):
                    failures.append(f"{image}: imports {readable[name]} from {ENGINE_LIBRARY}, "
                                    "the engine's user-mode GDI, no service a kernel image may call")
            elif name in raster or name in LOADER:
                continue
            elif COMPILER_ROUTINE.match(name) or SANITIZER.match(name):
                continue
            else:
                failures.append(f"{image}: imports {name} of the C or C++ run time")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
