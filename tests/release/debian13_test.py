#!/usr/bin/env python3
"""The release tried where its users are: a Debian 13 root (tests/release/debian13-root: run-time
packages and Ardour 8, no compiler, no -dev package, no JUCE), seen through an overlay so that the
cached root stays as it was.

usage: debian13_test.py MACHINE ROOT DIST VERSION QUORVELLE_RENDER

MACHINE (see targets.py) is the one the packages are made for, and this machine's own: the root is
made of Debian's packages for it and its programs run natively.

Checked inside the root:
- the tarball unpacks and its install script, as root, installs under /usr/local;
- the installed renderer renders a case bit-identical to QUORVELLE_RENDER (the build machine's);
- the installed VST3 module, loaded with dlopen, lists the plug-in in its factory;
- the installed standalone application opens its window on an Xvfb;
- Debian 13's Ardour finds both installed plug-ins and bounces through each give the renderer's
  samples (tests/daw/ardour_test.py, run inside the root);
- install.sh --uninstall leaves nothing under /usr/local;
- the Debian package installs with apt-get (its dependencies resolved there), its programs run,
  and apt-get purge leaves none of its files behind.
"""

import os
import shutil
import subprocess
import sys
import tempfile

from checks import check, verdict
from targets import TARGETS

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT_TOOL = os.path.join(HERE, "debian13-root")
DAW_TESTS = os.path.join(os.path.dirname(HERE), "daw")
INSIDE = "/var/tmp/quorvelle"          # the test's folder inside the root
RENDER_CASE = ["--demo", "--tail", "0", "--set", "dk=80", "--set", "algoa=ROD", "--set", "blendx=25"]
TIMEOUT = 900



class Root:
    def __init__(self, root, changes):
        self.root = root
        self.changes = changes
        self.environment = dict(os.environ, QUORVELLE_ROOT_CHANGES=changes)

    def run(self, *command, check_status=True):
        result = subprocess.run([ROOT_TOOL, "run", self.root] + list(command), env=self.environment,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                errors="replace", timeout=TIMEOUT)
        if check_status and result.returncode != 0:
            print(result.stdout)
            raise RuntimeError(f"{' '.join(command)} exited with {result.returncode} in the Debian 13 root")
        return result

    def shell(self, script, check_status=True):
        return self.run("/bin/sh", "-c", script, check_status=check_status)

    def host_path(self, path):
        """Where a file written inside the root lies (the overlay keeps it in its upper folder)."""
        return os.path.join(self.changes, "upper", path.lstrip("/"))


def main():
    if len(sys.argv) != 6 or sys.argv[1] not in TARGETS:
        print(__doc__)
        return 2
    target = TARGETS[sys.argv[1]]
    root, dist, render = (os.path.abspath(a) for a in (sys.argv[2], sys.argv[3], sys.argv[5]))
    version = sys.argv[4]
    tarball = target.tarball(version)
    deb = target.deb(version)

    subprocess.run([ROOT_TOOL, "make", root], check=True, timeout=3600)

    with tempfile.TemporaryDirectory(prefix="quorvelle-debian13-") as changes:
        r = Root(root, changes)
        # What the test brings in: the release files and the DAW test's scripts.
        staged = r.host_path(INSIDE)
        os.makedirs(staged)
        for name in (tarball + ".tar.gz", deb):
            shutil.copy(os.path.join(dist, name), staged)
        for name in os.listdir(HERE):
            if name.endswith(".py"):
                shutil.copy(os.path.join(HERE, name), staged)
        shutil.copytree(DAW_TESTS, os.path.join(staged, "daw"), ignore=shutil.ignore_patterns("__pycache__"))

        print(r.run("sh", "-c", ". /etc/os-release; echo $PRETTY_NAME; ldd --version | head -n 1").stdout.strip())
        dev = r.shell("dpkg-query -W -f '${Package}\\n' | grep -E -- '-dev$|^(gcc|g\\+\\+|cpp|clang)(-[0-9]+)?$|juce' || true").stdout.split()
        check(not dev, f"the Debian 13 root holds build packages: {dev}")

        # The tarball, installed system-wide.
        r.shell(f"cd {INSIDE} && tar -xzf {tarball}.tar.gz && {INSIDE}/{tarball}/install.sh")
        installed = r.shell("find /usr/local -type f | sort").stdout.split()
        print("installed:", " ".join(installed))
        for path in ("/usr/local/" + target.vst3_module,
                     "/usr/local/lib/lv2/QuorvelleFree.lv2/manifest.ttl", "/usr/local/lib/clap/QuorvelleFree.clap",
                     "/usr/local/bin/quorvelle-free",
                     "/usr/local/bin/quorvelle-render", "/usr/local/share/applications/quorvelle-free.desktop"):
            check(path in installed, f"install.sh did not install {path}")

        # The renderer, against the build machine's.
        r.run("/usr/local/bin/quorvelle-render", *RENDER_CASE, INSIDE + "/debian13.wav")
        with tempfile.TemporaryDirectory() as here:
            subprocess.run([render] + RENDER_CASE + [os.path.join(here, "build.wav")], check=True,
                           stdout=subprocess.DEVNULL, timeout=TIMEOUT)
            with open(os.path.join(here, "build.wav"), "rb") as a, open(r.host_path(INSIDE + "/debian13.wav"), "rb") as b:
                check(a.read() == b.read(), "the renderer's output in Debian 13 differs from the build machine's")

        # The VST3 module through dlopen.
        listed = r.run("python3", INSIDE + "/vst3_factory.py", "/usr/local/" + target.vst3_module).stdout
        print(listed.strip())
        check("Audio Module Class\tQuorvelle Free" in listed and "vendor\tBrellmark" in listed,
              "the VST3 factory does not list Quorvelle Free by Brellmark")

        # The standalone application's window, on an Xvfb inside the root.
        window = r.shell(
            "Xvfb :61 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!; sleep 2; "
            "HOME=/var/tmp/quorvelle/home; mkdir -p $HOME; export HOME DISPLAY=:61; "
            "quorvelle-free >/var/tmp/quorvelle/standalone.log 2>&1 & app=$!; "
            "for i in $(seq 1 60); do xwininfo -root -tree | grep -q '\"Quorvelle Free\"' && break; sleep 1; done; "
            "xwininfo -root -tree | grep '\"Quorvelle Free\"'; kill $app; wait $app; kill $xvfb; wait $xvfb",
            check_status=False).stdout
        print(window.strip())
        check('"Quorvelle Free"' in window, "the standalone application opened no window on the Xvfb")

        # Ardour 8, as tests/daw/ardour_test.py drives it on the build machine.
        ardour = r.run("python3", INSIDE + "/daw/ardour_test.py", "/usr/local/lib/vst3/QuorvelleFree.vst3",
                       "/usr/local/lib/lv2/QuorvelleFree.lv2", "/usr/local/bin/quorvelle-render", check_status=False)
        print(ardour.stdout.strip())
        check(ardour.returncode == 0, f"the Ardour test in Debian 13 exited with {ardour.returncode}")

        r.shell(f"{INSIDE}/{tarball}/install.sh --uninstall")
        left = r.shell("find /usr/local -type f").stdout.split()
        check(not left, f"install.sh --uninstall left {left}")

        # The Debian package, installed and purged with apt.
        r.shell(f"DEBIAN_FRONTEND=noninteractive apt-get install -y -q {INSIDE}/{deb}")
        files = [f for f in r.run("dpkg", "-L", "quorvelle-free").stdout.split() if f != "/."]
        print(f"the package installed {len(files)} paths")
        presets = r.shell("HOME=/var/tmp/quorvelle/home quorvelle-render --list-presets").stdout
        check("Factory/" in presets, "the packaged renderer lists no factory preset")
        listed = r.run("python3", INSIDE + "/vst3_factory.py", "/usr/" + target.vst3_module).stdout
        check("Quorvelle Free" in listed, "the packaged VST3 module does not list the plug-in")
        check("/usr/lib/clap/QuorvelleFree.clap" in files, "the package did not install the CLAP module in /usr/lib/clap")
        r.shell("DEBIAN_FRONTEND=noninteractive apt-get purge -y -q quorvelle-free")
        ours = [f for f in files if "quorvelle" in f.lower()]
        remaining = r.shell("for f in " + " ".join(ours) + "; do [ -e \"$f\" ] && echo \"$f\"; done; true").stdout.split()
        check(not remaining, f"apt-get purge left {remaining}")
        status = r.shell("dpkg-query -W -f '${Status}' quorvelle-free 2>&1 || true").stdout
        check("installed" not in status or "not-installed" in status, f"after purging, dpkg says: {status}")

    return verdict()


if __name__ == "__main__":
    sys.exit(main())
