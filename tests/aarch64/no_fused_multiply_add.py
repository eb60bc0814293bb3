#!/usr/bin/env python3
"""The 64-bit ARM build's own audio code holds no fused multiply-add: the compiler may fuse a
multiply and an add into one instruction that rounds once instead of twice, which changes the
output's bits (the build says -ffp-contract=off). The statically linked C and C++ runtimes have
their own, which never touch the audio; they are not in these archives.

usage: no_fused_multiply_add.py OBJDUMP ARCHIVE...

Prints how many fused instructions each archive holds and fails if any does.
"""

import re
import subprocess
import sys

FUSED = re.compile(r"\s(fmla|fmls|fmadd|fmsub|fnmadd|fnmsub)\s")
ARITHMETIC = re.compile(r"\s(fmul|fadd|fsub)\s")


def main():
    objdump, archives = sys.argv[1], sys.argv[2:]
    failed = False
    for archive in archives:
        listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", archive],
                                 check=True, capture_output=True, text=True).stdout
        fused = [line.strip() for line in listing.splitlines() if FUSED.search(line)]
        plain = sum(1 for line in listing.splitlines() if ARITHMETIC.search(line))
        print(f"{archive}: {len(fused)} fused multiply-adds beside {plain} plain multiplies, adds and subtractions")
        # An archive that holds no floating-point arithmetic at all was not read as ARM code.
        if fused or plain == 0:
            failed = True
            for line in fused[:20]:
                print("  " + line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
