#!/usr/bin/env python3
"""The Linux deliverables need no shared library beyond what every desktop Linux has under a
stable name, and none of the C++ runtime's versioned symbols.

usage: check_linkage.py MAX_GLIBC BINARY... (a binary named quorvelle-free may need ALSA too)

Checked for each binary: its NEEDED entries (readelf -d) lie in the allowed set, it imports no
GLIBCXX_, CXXABI_ or GCC_ symbol version (objdump -T: libstdc++ and libgcc are linked in), and no
GLIBC_ version above MAX_GLIBC. Prints each binary's NEEDED list and highest GLIBC_ version.
"""

import os
import re
import subprocess
import sys

ALLOWED = {"libc.so.6", "libm.so.6", "libpthread.so.0", "libdl.so.2", "librt.so.1",
           "ld-linux-x86-64.so.2", "libfreetype.so.6"}
STANDALONE_ALSO = {"libasound.so.2"}


def version_key(text):
    return tuple(int(part) for part in text.split("."))


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    max_glibc = sys.argv[1]
    failures = []
    for binary in sys.argv[2:]:
        name = os.path.basename(binary)
        dynamic = subprocess.run(["readelf", "-d", "-W", binary], check=True, capture_output=True, text=True).stdout
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)
        symbols = subprocess.run(["objdump", "-T", binary], check=True, capture_output=True, text=True).stdout
        imported = [line for line in symbols.splitlines() if "*UND*" in line]
        glibc = sorted({v for line in imported for v in re.findall(r"GLIBC_([0-9.]+)", line)}, key=version_key)
        runtime = sorted({m.group(0) for line in imported for m in [re.search(r"(GLIBCXX|CXXABI|GCC)_[0-9.]+", line)] if m})

        print(f"{name}: NEEDED {' '.join(needed)}; highest GLIBC_{glibc[-1] if glibc else '-'}")
        allowed = ALLOWED | (STANDALONE_ALSO if name == "quorvelle-free" else set())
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
