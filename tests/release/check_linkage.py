#!/usr/bin/env python3
"""The Linux deliverables need no shared library beyond what every desktop Linux has under a
stable name, and none of the C++ runtime's versioned symbols.

usage: check_linkage.py MACHINE MAX_GLIBC BINARY... (a binary named quorvelle-free may need ALSA too)

Checked for each binary, built for MACHINE (x86_64 or aarch64): it is built for that machine, its
NEEDED entries (readelf -d) lie in the allowed set, it imports no GLIBCXX_, CXXABI_ or GCC_ symbol
version (readelf --dyn-syms: libstdc++ and libgcc are linked in), and no GLIBC_ version above
MAX_GLIBC. Prints each binary's NEEDED list and highest GLIBC_ version.
"""

import os
import re
import subprocess
import sys

from targets import TARGETS

ALLOWED = {"libc.so.6", "libm.so.6", "libpthread.so.0", "libdl.so.2", "librt.so.1", "libfreetype.so.6"}
STANDALONE_ALSO = {"libasound.so.2"}


def version_key(text):
    return tuple(int(part) for part in text.split("."))


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in TARGETS:
        print(__doc__)
        return 2
    target = TARGETS[sys.argv[1]]
    max_glibc = sys.argv[2]
    failures = []
    for binary in sys.argv[3:]:
        name = os.path.basename(binary)

        def readelf(*options):
            return subprocess.run(["readelf", "-W", *options, binary], check=True, capture_output=True, text=True).stdout

        machine = re.search(r"Machine:\s+(.*)", readelf("-h")).group(1).strip()
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", readelf("-d"))
        imported = [line for line in readelf("--dyn-syms").splitlines() if " UND " in line]
        glibc = sorted({v for line in imported for v in re.findall(r"GLIBC_([0-9.]+)", line)}, key=version_key)
        runtime = sorted({m.group(0) for line in imported for m in [re.search(r"(GLIBCXX|CXXABI|GCC)_[0-9.]+", line)] if m})

        print(f"{name} ({machine}): NEEDED {' '.join(needed)}; highest GLIBC_{glibc[-1] if glibc else '-'}")
        if machine != target.elf_machine:
            failures.append(f"{name} is built for {machine}, not {target.machine}")
        allowed = ALLOWED | {target.loader} | (STANDALONE_ALSO if name == "quorvelle-free" else set())
        unexpected = sorted(set(needed) - allowed)
        if unexpected:
            failures.append(f"{name} needs {unexpected}")
        if runtime:
            failures.append(f"{name} imports C++ runtime symbol versions {runtime}")
        if glibc and version_key(glibc[-1]) > version_key(max_glibc):
            failures.append(f"{name} needs GLIBC_{glibc[-1]}, above {max_glibc}")

    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
