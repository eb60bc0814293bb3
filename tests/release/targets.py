"""The machines the Linux release is made for, and what names and tools follow from each."""

import platform
from dataclasses import dataclass


@dataclass(frozen=True)
class Target:
    machine: str              # as in the tarball's name and the VST3 bundle's Contents folder
    debian_architecture: str
    elf_machine: str          # as readelf names it
    loader: str               # the program interpreter the binaries name
    emulator_name: str        # the user-mode emulator that runs its programs on another machine

    @property
    def native(self):
        return platform.machine() == self.machine

    @property
    def emulator(self):
        """What runs the target's programs here: nothing on its own machine, else the emulator,
        which finds the target's loader and libraries in Debian's multiarch folders (no -L)."""
        return () if self.native else (self.emulator_name,)

    @property
    def plugin_scanner(self):
        """Qtractor's plug-in scanner, where it can load the target's modules: on their own machine."""
        return f"/usr/lib/{self.machine}-linux-gnu/qtractor/qtractor_plugin_scan" if self.native else None

    def tarball(self, version):
        return f"QuorvelleFree-{version}-linux-{self.machine}"

    def deb(self, version):
        return f"quorvelle-free_{version}-1_{self.debian_architecture}.deb"

    @property
    def vst3_module(self):
        return f"lib/vst3/QuorvelleFree.vst3/Contents/{self.machine}-linux/QuorvelleFree.so"


TARGETS = {t.machine: t for t in (
    Target("x86_64", "amd64", "Advanced Micro Devices X86-64", "ld-linux-x86-64.so.2", "qemu-x86_64-static"),
    Target("aarch64", "arm64", "AArch64", "ld-linux-aarch64.so.1", "qemu-aarch64-static"),
)}
