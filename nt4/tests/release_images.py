#!/usr/bin/env python3
"""The NT 4.0 kernel images as the release build makes them, checked as
kernel_imports.py checks any kernel image.

The release build compiles them with gcc, optimised (RelWithDebInfo: -O2 -g
-DNDEBUG), and the optimiser calls functions of its own accord: copy and fill
loops become memcpy and memset, a sine and a cosine of one angle sincos. The
unoptimised images of the test build never show those calls. So this
compiles the code of the three images again as the release build does, in a
build folder of its own beside the test build (-O2 -DNDEBUG; debug
information changes no code and is left out), and links each image with the
release build's own link command, against the engine and raster kit the test
build has made (which export the same names): only the images' own code is
compiled, not the libraries they link against. The images link no C library
(rx_kernel_image), so a call an image does not carry already fails its link;
the check then names whatever else an image imports or loads. A second run
compiles only what changed.

The images given (all three unless some are named) are built and checked:
CTest checks each in an entry of its own, one after the other in the one
build folder, so that no entry compiles all of the code at once; an image
compiles only the objects an image before it did not.

usage: release_images.py <cmake> <ninja> <source dir> <build dir> <test build's bin dir> <jobs> <cc> <c++>
                         [<image> ...]
"""
import re
import subprocess
import sys
from pathlib import Path

IMAGES = ["RUVA6G1", "RUVA5G1", "RUVAXG1"]
SHARED = re.compile(r"\.(so|DLL)$")


def run(args, what, cwd=None, shell=False):
    print("release_images:", what, flush=True)
    return subprocess.run(args, cwd=cwd, shell=shell).returncode == 0


def ninja_out(ninja, build, *args):
    return subprocess.run([ninja, "-C", str(build), *args], check=True, capture_output=True, text=True).stdout


def inputs(ninja, build, target):
    """The explicit and implicit inputs of the edge that makes target."""
    found, listing = [], False
    for line in ninja_out(ninja, build, "-t", "query", target).splitlines():
        if line.startswith("  input:"):
            listing = True
        elif line.startswith("  outputs:"):
            listing = False
        elif listing and not line.strip().startswith("||"):
            found.append(line.strip().lstrip("|").strip())
    return found


def final_command(ninja, build, target):
    return ninja_out(ninja, build, "-t", "commands", "-s", target).strip().splitlines()[-1]


def main():
    cmake, ninja, source, build, test_bin, jobs, cc, cxx = sys.argv[1:9]
    build, test_bin = Path(build), Path(test_bin)
    images = sys.argv[9:] or IMAGES
    unknown = [image for image in images if image not in IMAGES]
    if unknown:
        print(f"release_images: {', '.join(unknown)} is no kernel image (they are {', '.join(IMAGES)})")
        return 2
    if not (build / "CMakeCache.txt").exists():
        release_flags = "-O2 -DNDEBUG"
        if not run([cmake, "-S", source, "-B", str(build), "-G", "Ninja", f"-DCMAKE_MAKE_PROGRAM={ninja}",
                    "-DCMAKE_BUILD_TYPE=RelWithDebInfo", f"-DCMAKE_C_FLAGS_RELWITHDEBINFO={release_flags}",
                    f"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO={release_flags}", f"-DCMAKE_C_COMPILER={cc}",
                    f"-DCMAKE_CXX_COMPILER={cxx}", "-DRX_TESTS=OFF", "-DRX_SANITIZE=OFF"],
                   f"configuring {build} ({cxx}, {release_flags})"):
            print("release_images: the build folder could not be configured")
            return 1

    # The build files as the sources now describe them (CMake again when a
    # CMakeLists.txt changed), then what each image is made of: its objects,
    # the archives of kernel code, and the shared libraries it links against.
    if not run([ninja, "-C", str(build), "build.ninja"], "the build files"):
        return 1
    parts = {image: inputs(ninja, build, f"bin/{image}.DLL") for image in images}
    archives = sorted({p for ps in parts.values() for p in ps if p.endswith(".a")})
    objects = sorted({p for ps in parts.values() for p in ps if p.endswith(".o")} |
                     {o for a in archives for o in inputs(ninja, build, a) if o.endswith(".o")})
    if not run([ninja, "-C", str(build), "-j", jobs, *objects], f"compiling the images' code ({len(objects)} objects)"):
        print("release_images: the code of the kernel images did not compile as the release build compiles it")
        return 1
    # The archives and the images with the build's own commands; ninja itself
    # would first build every library the images link against.
    for archive in archives:
        if not run(final_command(ninja, build, archive), f"archive {archive}", cwd=build, shell=True):
            return 1
    (build / "bin").mkdir(exist_ok=True)
    failed = False
    for image, ps in parts.items():
        command = final_command(ninja, build, f"bin/{image}.DLL")
        for lib in (p for p in ps if SHARED.search(p)):
            made = test_bin / Path(lib).name
            if not made.exists():
                print(f"release_images: {made} is not built")
                return 1
            command = re.sub(r"(?<=\s)" + re.escape(lib) + r"(?=\s)", str(made), command)
        command = command.replace(" -o ", f" -Wl,-rpath-link,{test_bin} -o ", 1)
        if not run(command, f"linking {image}.DLL", cwd=build, shell=True):
            print(f"release_images: {image}.DLL does not link as the release build links it")
            failed = True
    if failed:
        return 1
    check = Path(__file__).with_name("kernel_imports.py")
    return subprocess.run([sys.executable, str(check), str(test_bin),
                           *[str(build / "bin" / f"{image}.DLL") for image in images]]).returncode


if __name__ == "__main__":
    sys.exit(main())
