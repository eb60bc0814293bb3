#!/usr/bin/env python3
"""The release's Linux packages in dist/, as a user installs them.

usage: package_tests.py tarball MACHINE DIST VERSION
       package_tests.py deb MACHINE DIST VERSION

MACHINE (x86_64 or aarch64) is the one the packages are made for (see targets.py).
tarball: unpacked in a temporary folder, its install script run as an ordinary user (nobody, with
  a temporary HOME: ~/.vst3, ~/.lv2, ~/.clap, ~/.local/bin, ~/.local/share) and as root with
  --prefix, run twice (the second replaces the first), the installed renderer run (under the
  emulator for 64-bit ARM) and, for this machine's own packages, the installed CLAP found by
  Qtractor's plug-in scanner; --uninstall leaves no file of it behind.
deb: its control data (name, version, architecture, Depends on nothing but the C library, FreeType
  and ALSA), its exact file list, and lintian with no error.
"""

import os
import shutil
import subprocess
import sys
import tempfile

from checks import check, verdict
from targets import TARGETS


def run(command, **kwargs):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300, **kwargs)
    if result.returncode != 0:
        print(result.stdout)
        raise RuntimeError(f"{' '.join(command)} exited with {result.returncode}")
    return result.stdout


def files_under(folder):
    found = set()
    for directory, _, names in os.walk(folder):
        found.update(os.path.relpath(os.path.join(directory, n), folder) for n in names)
    return found


def installed_files(target):
    """What either package installs, relative to its prefix (lib/vst3, lib/lv2 and lib/clap are
    ~/.vst3, ~/.lv2 and ~/.clap for a user, share is ~/.local/share)."""
    return {
        target.vst3_module,
        "lib/lv2/QuorvelleFree.lv2/libQuorvelleFree.so",
        "lib/lv2/QuorvelleFree.lv2/manifest.ttl",
        "lib/lv2/QuorvelleFree.lv2/dsp.ttl",
        "lib/lv2/QuorvelleFree.lv2/ui.ttl",
        "lib/clap/QuorvelleFree.clap",
        "bin/quorvelle-free",
        "bin/quorvelle-render",
        "share/applications/quorvelle-free.desktop",
        "share/icons/hicolor/512x512/apps/quorvelle-free.png",
    }


def test_tarball(target, dist, version):
    expected = installed_files(target)
    name = target.tarball(version)
    with tempfile.TemporaryDirectory(prefix="quorvelle-tarball-") as root:
        os.chmod(root, 0o755)
        run(["tar", "-C", root, "-xzf", os.path.join(dist, name + ".tar.gz")])
        unpacked = os.path.join(root, name)
        for top in ("install.sh", "README.txt", "LICENSE", "THIRD-PARTY-NOTICES"):
            check(os.path.isfile(os.path.join(unpacked, top)), f"the tarball has no {top}")
        check(files_under(unpacked) - {"install.sh", "README.txt", "LICENSE", "THIRD-PARTY-NOTICES"} == expected,
              f"the tarball holds {sorted(files_under(unpacked))}")

        # As an ordinary user, into a home of their own.
        home = os.path.join(root, "home")
        os.makedirs(home)
        shutil.chown(home, "nobody", "nogroup")
        as_user = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "env", "-i",
                   f"HOME={home}", "PATH=/usr/bin:/bin"]
        before = files_under(home)
        for _ in range(2):
            run(as_user + [os.path.join(unpacked, "install.sh")])
        user_paths = {"lib/vst3": ".vst3", "lib/lv2": ".lv2", "lib/clap": ".clap", "bin": ".local/bin", "share": ".local/share"}

        def in_home(path):
            for prefix, there in user_paths.items():
                if path.startswith(prefix + "/"):
                    return there + path[len(prefix):]

        installed = files_under(home) - before
        check(installed == {in_home(p) for p in expected}, f"per user, install.sh installed {sorted(installed)}")
        with open(os.path.join(home, ".local/share/applications/quorvelle-free.desktop")) as f:
            check(f"Exec={home}/.local/bin/quorvelle-free\n" in f.read(), "the user's menu entry does not start the installed program")
        render = list(target.emulator) + [os.path.join(home, ".local/bin/quorvelle-render")]
        presets = run(as_user + render + ["--list-presets"])
        check("Factory/" in presets, f"the installed renderer lists no factory preset: {presets[:200]}")

        # A real host finds the installed CLAP: Qtractor's scanner, which offers it no extension.
        if target.plugin_scanner:
            clap = os.path.join(home, ".clap/QuorvelleFree.clap")
            scanned = subprocess.run(as_user + [target.plugin_scanner], input=f"CLAP:{clap}\n", stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, timeout=120).stdout
            print("Qtractor's scanner:", scanned.strip())
            check(scanned.startswith("CLAP|Quorvelle Free|2:2|0:0|14:0|") and f"|{clap}|" in scanned,
                  f"Qtractor's scanner answered {scanned!r}")

        run(as_user + [os.path.join(unpacked, "install.sh"), "--uninstall"])
        left = {p for p in files_under(home) - before if not p.startswith(".config/")}
        check(not left, f"per user, --uninstall left {sorted(left)}")

        # As root, under a prefix.
        prefix = os.path.join(root, "prefix")
        for _ in range(2):
            run([os.path.join(unpacked, "install.sh"), "--prefix", prefix])
        check(files_under(prefix) == expected, f"under a prefix, install.sh installed {sorted(files_under(prefix))}")
        mode = os.stat(os.path.join(prefix, "bin/quorvelle-render")).st_mode
        check(mode & 0o111 == 0o111, f"the installed renderer's mode is {oct(mode)}")
        run([os.path.join(unpacked, "install.sh"), "--uninstall", "--prefix", prefix])
        check(not files_under(prefix), f"under a prefix, --uninstall left {sorted(files_under(prefix))}")


def test_deb(target, dist, version):
    deb = os.path.join(dist, target.deb(version))
    fields = {}
    for line in run(["dpkg-deb", "-f", deb]).splitlines():
        if not line.startswith(" ") and ": " in line:
            key, value = line.split(": ", 1)
            fields[key] = value
    print("control:", fields)
    check(fields.get("Package") == "quorvelle-free", f"Package: {fields.get('Package')}")
    check(fields.get("Version") == f"{version}-1", f"Version: {fields.get('Version')}")
    check(fields.get("Architecture") == target.debian_architecture, f"Architecture: {fields.get('Architecture')}")
    depends = {d.strip().split(" ")[0] for d in fields.get("Depends", "").split(",")}
    check(depends == {"libc6", "libfreetype6", "libasound2"}, f"Depends names {sorted(depends)}")

    listing = run(["dpkg-deb", "-c", deb])
    files = {line.split()[-1].lstrip(".") for line in listing.splitlines() if not line.startswith("d")}
    expected = {"/usr/" + p for p in installed_files(target)} | {"/usr/share/doc/quorvelle-free/" + n for n in
                                                    ("copyright", "changelog.Debian.gz", "THIRD-PARTY-NOTICES.gz")} \
        | {"/usr/share/lintian/overrides/quorvelle-free"}
    check(files == expected, f"the package holds {sorted(files)}")

    lint = subprocess.run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", deb],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=600)
    print("lintian:\n" + lint.stdout)
    check(lint.returncode == 0 and "\nE: " not in "\n" + lint.stdout, "lintian reports errors")


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in ("tarball", "deb") or sys.argv[2] not in TARGETS:
        print(__doc__)
        return 2
    kind, machine, dist, version = sys.argv[1:]
    {"tarball": test_tarball, "deb": test_deb}[kind](TARGETS[machine], os.path.abspath(dist), version)
    return verdict()


if __name__ == "__main__":
    sys.exit(main())
