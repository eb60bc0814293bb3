#!/usr/bin/python3
"""The Windows installer under Wine, silent, in a Wine prefix of its own, as a user would go through
it: a preset library and a bundle copied by hand from the zip are already there; the installer runs,
then runs again over its own installation; the hosting tests load the installed module; the
uninstaller named in "Apps & features" runs. The files and registry entries of each stage are
compared, and the installer's own resources read back.

    check_installer.py INSTALLER STAGE WINE_RUN PREFIX HOSTING_TESTS.exe
"""

import hashlib
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import unittest

import pefile

INSTALLER, STAGE, WINE_RUN, PREFIX, HOSTING_TESTS = sys.argv[1:6]
del sys.argv[1:6]
STAGE = pathlib.Path(STAGE)
PREFIX = pathlib.Path(PREFIX)
DRIVE_C = PREFIX / "drive_c"

APPS = "Program Files/Brellmark/Quorvelle Free"
BUNDLE = "Program Files/Common Files/VST3/QuorvelleFree.vst3"
SHORTCUT = "ProgramData/Microsoft/Windows/Start Menu/Programs/Quorvelle Free.lnk"
MODULE_WINDOWS_PATH = r"C:\Program Files\Common Files\VST3\QuorvelleFree.vst3\Contents\x86_64-win\QuorvelleFree.vst3"
CLAP = "Program Files/Common Files/CLAP/QuorvelleFree.clap"
UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvelle Free"

INSTALLED_FILES = {
    f"{BUNDLE}/Contents/x86_64-win/QuorvelleFree.vst3": STAGE / "QuorvelleFree.vst3/Contents/x86_64-win/QuorvelleFree.vst3",
    CLAP: STAGE / "QuorvelleFree.clap",
    f"{APPS}/Quorvelle Free.exe": STAGE / "Quorvelle Free.exe",
    f"{APPS}/quorvelle-render.exe": STAGE / "quorvelle-render.exe",
    f"{APPS}/LICENSE.txt": pathlib.Path(__file__).resolve().parents[2] / "LICENSE",
    f"{APPS}/Uninstall Quorvelle Free.exe": None,
    SHORTCUT: None,
}

# Where Windows programs keep passing files of their own (the uninstaller runs from a copy there).
TEMPORARY = re.compile(r"^(windows/temp|users/[^/]+/(AppData/Local/)?Temp)/", re.IGNORECASE)


def wine(*arguments, **environment):
    """Runs a Windows program in the prefix and waits until every process it started has ended."""
    env = dict(os.environ, QUORVELLE_WINE_PREFIX=str(PREFIX), **environment)
    env.pop("WINEPREFIX", None)
    result = subprocess.run([WINE_RUN, *arguments], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, errors="replace")
    subprocess.run([WINE_RUN, "--wait-session"], env=env, check=False)
    return result


def files():
    """Every file of drive C outside the temporary folders, by path: its size and a hash of its contents."""
    found = {}
    for path in DRIVE_C.rglob("*"):
        relative = path.relative_to(DRIVE_C).as_posix()
        if path.is_file() and not path.is_symlink() and not TEMPORARY.match(relative):
            data = path.read_bytes()
            found[relative] = (len(data), hashlib.sha256(data).hexdigest())
    return found


def registry():
    """{hive/key: {value name: value}} of the prefix's machine and user registry, as Wine stores it."""
    keys = {}
    for hive in ("system.reg", "user.reg"):
        current = None
        for line in (PREFIX / hive).read_text(errors="replace").splitlines():
            header = re.match(r"^\[(.*)\] \d+", line)
            if header:
                current = keys.setdefault(f"{hive}/{header.group(1).replace(chr(92) * 2, chr(92))}", {})
            elif current is not None and line.startswith(("\"", "@")) and "=" in line:
                name, _, value = line.partition("=")
                current[name.strip('"')] = value
    return keys


def string_value(text):
    assert text.startswith('"') and text.endswith('"'), text
    return text[1:-1].replace('\\"', '"').replace("\\\\", "\\")


def ours(keys):
    """The registry keys, and values anywhere, that name the product or its maker."""
    pattern = re.compile("quorvelle|brellmark", re.IGNORECASE)
    return {f"{key} {name}={value}" if name else key
            for key, values in keys.items()
            for name, value in [(None, None), *values.items()]
            if pattern.search(key if name is None else f"{key} {name}={value}")}


def report(title, listing):
    print(f"\n{title}", file=sys.stderr)
    for line in sorted(listing):
        print(f"    {line}", file=sys.stderr)


class Installer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(PREFIX, ignore_errors=True)
        wine("cmd.exe", "/c", "exit")
        roaming = [p for p in DRIVE_C.glob("users/*/AppData/Roaming") if p.parent.parent.name != "Public"]
        assert len(roaming) == 1, roaming

        # The user's preset library and the standalone application's settings, and a bundle that an
        # earlier version left, copied by hand from its zip: an old module and a file it no longer has.
        cls.library = roaming[0] / "Quorvelle Free"
        (cls.library / "User").mkdir(parents=True)
        (cls.library / "User/Mine.QuorvellePreset").write_text('<PARAM id="dk" value="80"/>\n')
        (roaming[0] / "Quorvelle Free.settings").write_text("<PROPERTIES/>\n")
        cls.before = files()
        cls.registry_before = registry()
        old_module = DRIVE_C / BUNDLE / "Contents/x86_64-win/QuorvelleFree.vst3"
        old_module.parent.mkdir(parents=True)
        old_module.write_bytes(b"MZ an earlier build")
        (DRIVE_C / BUNDLE / "Contents/Resources").mkdir()
        (DRIVE_C / BUNDLE / "Contents/Resources/earlier.txt").write_text("left by an earlier copy\n")

        cls.first_install = wine(INSTALLER, "/S")
        cls.installed = files()
        cls.shortcut = (DRIVE_C / SHORTCUT).read_bytes() if (DRIVE_C / SHORTCUT).exists() else b""
        cls.registry_installed = registry()

        cls.second_install = wine(INSTALLER, "/S")
        cls.reinstalled = files()
        cls.registry_reinstalled = registry()

        cls.hosting = wine(HOSTING_TESTS, "--gtest_filter=Formats/Hosting.*", QUORVELLE_INSTALLED_VST3=MODULE_WINDOWS_PATH)

        cls.before_uninstall = files()
        entry = cls.registry_reinstalled.get(f"system.reg/{UNINSTALL_KEY}", {})
        quiet = string_value(entry.get("QuietUninstallString", '""'))
        program, _, arguments = quiet[1:].partition('" ')
        cls.uninstall = wine(program, *arguments.split()) if quiet.startswith('"') else None
        cls.uninstalled = files()
        cls.registry_uninstalled = registry()

        report("Installed files (bytes):", {f"{path} ({size})" for path, (size, _) in cls.installed.items()
                                            if path not in cls.before})
        report("Registry entries of the installation:", ours(cls.registry_installed) - ours(cls.registry_before))
        report("Files left after uninstalling, besides those there before:",
               set(cls.uninstalled) - set(cls.before))
        report("Registry entries left after uninstalling:", ours(cls.registry_uninstalled))

    def test_installer_runs_silently_and_twice(self):
        self.assertEqual(self.first_install.returncode, 0, self.first_install.stdout)
        self.assertEqual(self.second_install.returncode, 0, self.second_install.stdout)

    def test_installs_the_bundle_the_programs_and_a_start_menu_entry(self):
        new = set(self.installed) - set(self.before)
        self.assertEqual(new, set(INSTALLED_FILES))
        for path, source in INSTALLED_FILES.items():
            if source is not None:
                with self.subTest(path=path):
                    self.assertEqual(self.installed[path][1], hashlib.sha256(source.read_bytes()).hexdigest())

    def test_shortcut_starts_the_standalone_application(self):
        # A shell link keeps its target's path as text.
        target = r"Brellmark\Quorvelle Free\Quorvelle Free.exe"
        self.assertTrue(target.encode() in self.shortcut or target.encode("utf-16-le") in self.shortcut,
                        self.shortcut)

    def test_uninstall_entry_in_the_64_bit_registry_view(self):
        entry = self.registry_installed[f"system.reg/{UNINSTALL_KEY}"]
        apps = r"C:\Program Files\Brellmark\Quorvelle Free"
        strings = {name: string_value(value) for name, value in entry.items() if value.startswith('"')}
        self.assertEqual(strings, {
            "DisplayName": "Quorvelle Free",
            "Publisher": "Brellmark",
            "DisplayVersion": "1.2",
            "DisplayIcon": apps + r"\Quorvelle Free.exe,0",
            "InstallLocation": apps,
            "UninstallString": f'"{apps}\\Uninstall Quorvelle Free.exe"',
            "QuietUninstallString": f'"{apps}\\Uninstall Quorvelle Free.exe" /S',
        })
        self.assertEqual(entry["NoModify"], "dword:00000001")
        self.assertEqual(entry["NoRepair"], "dword:00000001")

        # The estimated size is the installed files' size in KiB.
        size = sum(self.installed[path][0] for path in INSTALLED_FILES if path != SHORTCUT)
        self.assertAlmostEqual(int(entry["EstimatedSize"].split(":")[1], 16), size / 1024, delta=len(INSTALLED_FILES))

        # Nothing went to the 32-bit view.
        self.assertFalse([key for key in ours(self.registry_installed) if "wow6432node" in key.lower()])

    def test_installing_again_over_the_installation_gives_the_same_installation(self):
        # (The shortcut changes: it records its target's file times.)
        self.assertEqual(set(self.reinstalled), set(self.installed))
        self.assertEqual({p: d for p, d in self.reinstalled.items() if p != SHORTCUT},
                         {p: d for p, d in self.installed.items() if p != SHORTCUT})
        self.assertEqual(ours(self.registry_reinstalled), ours(self.registry_installed))

    def test_installed_module_loads_in_the_hosting_tests(self):
        self.assertEqual(self.hosting.returncode, 0, self.hosting.stdout)
        self.assertRegex(self.hosting.stdout, r"\[  PASSED  \] [1-9]\d* tests")

    def test_uninstaller_removes_everything_it_installed_and_leaves_the_user_data(self):
        self.assertIsNotNone(self.uninstall, "no QuietUninstallString")
        self.assertEqual(self.uninstall.returncode, 0, self.uninstall.stdout)

        removed = set(self.before_uninstall) - set(self.uninstalled)
        self.assertEqual(removed, set(INSTALLED_FILES))
        self.assertEqual(set(self.uninstalled) - set(self.before_uninstall), set())
        self.assertEqual({p: d for p, d in self.uninstalled.items() if p in self.before_uninstall},
                         {p: d for p, d in self.before_uninstall.items() if p in self.uninstalled})

        # No folder of ours remains, and the registry holds nothing of ours.
        for folder in (APPS, "Program Files/Brellmark", BUNDLE):
            self.assertFalse((DRIVE_C / folder).exists(), folder)
        self.assertEqual(ours(self.registry_uninstalled), set())

        # The preset library (which the hosted plug-in filled with the factory presets) and the
        # settings are as they were before uninstalling; the user's own preset is as it was written.
        def library(snapshot):
            return {p: d for p, d in snapshot.items() if "/AppData/Roaming/Quorvelle Free" in p}

        self.assertEqual(library(self.uninstalled), library(self.before_uninstall))
        self.assertLessEqual(library(self.before).items(), library(self.uninstalled).items())

    def test_installer_carries_the_version_information_and_the_icon(self):
        pe = pefile.PE(INSTALLER)
        self.assertEqual(pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
        fixed = pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), ((1 << 16) | 2, 0))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), ((1 << 16) | 2, 0))
        strings = {}
        for info in pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                for table in info.StringTable:
                    strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
        for key, value in {"CompanyName": "Brellmark", "ProductName": "Quorvelle Free",
                           "FileDescription": "Quorvelle Free Setup", "FileVersion": "1.2",
                           "ProductVersion": "1.2"}.items():
            self.assertEqual(strings.get(key), value, key)

        # The icon group holds the application icon's images, byte for byte.
        ico = (pathlib.Path(__file__).resolve().parents[2] / "resources/windows/Quorvelle.ico").read_bytes()
        _, _, count = struct.unpack_from("<HHH", ico, 0)
        expected = []
        for i in range(count):
            size, offset = struct.unpack_from("<II", ico, 6 + 16 * i + 8)
            expected.append(ico[offset:offset + size])

        icons, groups = {}, []
        for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for item in entry.directory.entries:
                for language in item.directory.entries:
                    data = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
                    if entry.id == pefile.RESOURCE_TYPE["RT_ICON"]:
                        icons[item.id] = data
                    elif entry.id == pefile.RESOURCE_TYPE["RT_GROUP_ICON"]:
                        groups.append(data)
        self.assertEqual(len(groups), 1)
        _, _, group_count = struct.unpack_from("<HHH", groups[0], 0)
        images = [icons[struct.unpack_from("<H", groups[0], 6 + 14 * i + 12)[0]] for i in range(group_count)]
        self.assertEqual(sorted(images), sorted(expected))


if __name__ == "__main__":
    unittest.main(verbosity=2)
