#!/usr/bin/python3
"""Reads the built Windows deliverables as Windows would: the plug-in modules export exactly their
three entry points; the module and both programs import only Windows' own DLLs; the module and the
standalone application carry the version information, the two icon groups and the manifest.

    check_deliverables.py MODULE.vst3 STANDALONE.exe RENDERER.exe
"""

import io
import struct
import sys
import unittest

import pefile

MODULE, STANDALONE, RENDERER, CLAP = sys.argv[1:5]
del sys.argv[1:5]

# DLLs that come with every Windows installation (and Wine); the runtime of the compiler
# (libstdc++-6, libgcc_s_seh-1, libwinpthread-1) and zlib1 must not be among the imports.
SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "dwmapi.dll", "gdi32.dll",
    "imm32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "opengl32.dll",
    "rpcrt4.dll", "setupapi.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "uxtheme.dll",
    "version.dll", "winmm.dll", "wininet.dll", "ws2_32.dll", "wsock32.dll", "dxgi.dll",
    "d2d1.dll", "d3d11.dll", "dwrite.dll", "usp10.dll", "winspool.drv", "bcrypt.dll",
}

EXPECTED_STRINGS = {
    "CompanyName": "Brellmark",
    "FileDescription": "Quorvelle Free",
    "ProductName": "Quorvelle Free",
    "FileVersion": "1.2",
    "ProductVersion": "1.2",
}

RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24


def load(path):
    return pefile.PE(path, fast_load=False)


def resources(pe, type_id):
    """(name or id, [(language entry data)]) for each resource of a type."""
    found = {}
    directory = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for entry in directory.entries if directory is not None else []:
        if entry.id != type_id:
            continue
        for item in entry.directory.entries:
            key = item.name.decode() if item.name is not None else item.id
            found[key] = [lang.data for lang in item.directory.entries]
    return found


def resource_bytes(pe, data):
    return pe.get_data(data.struct.OffsetToData, data.struct.Size)


class Deliverables(unittest.TestCase):
    def test_module_exports_exactly_its_entry_points(self):
        pe = load(MODULE)
        names = {e.name.decode() for e in pe.DIRECTORY_ENTRY_EXPORT.symbols if e.name}
        self.assertEqual(names, {"GetPluginFactory", "InitDll", "ExitDll"})

    def test_clap_module_exports_only_its_entry(self):
        pe = load(CLAP)
        names = {e.name.decode() for e in pe.DIRECTORY_ENTRY_EXPORT.symbols if e.name}
        self.assertEqual(names, {"clap_entry"})

    def test_every_deliverable_imports_only_system_dlls(self):
        for path in (MODULE, STANDALONE, RENDERER, CLAP):
            with self.subTest(path=path):
                pe = load(path)
                imported = {e.dll.decode().lower() for e in pe.DIRECTORY_ENTRY_IMPORT}
                self.assertTrue(imported, "no imports read")
                self.assertLessEqual(imported, SYSTEM_DLLS, "not a system DLL")

    def test_module_and_application_carry_the_version_information(self):
        for path, file_type in ((MODULE, 2), (CLAP, 2), (STANDALONE, 1)):  # VFT_DLL, VFT_APP
            with self.subTest(path=path):
                pe = load(path)
                fixed = pe.VS_FIXEDFILEINFO[0]
                self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), ((1 << 16) | 2, 0))
                self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0, 0))
                self.assertEqual(fixed.FileType, file_type)
                strings = {}
                for info in pe.FileInfo[0]:
                    if info.Key == b"StringFileInfo":
                        for table in info.StringTable:
                            strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
                self.assertEqual(strings, EXPECTED_STRINGS)

    def test_module_and_application_carry_both_icon_groups_with_four_sizes(self):
        for path in (MODULE, CLAP, STANDALONE):
            with self.subTest(path=path):
                pe = load(path)
                groups = resources(pe, RT_GROUP_ICON)
                self.assertEqual(set(groups), {"IDI_ICON1", "IDI_ICON2"})
                icons = resources(pe, RT_ICON)
                for name, (data,) in groups.items():
                    raw = resource_bytes(pe, data)
                    _, _, count = struct.unpack_from("<HHH", raw, 0)
                    sizes = []
                    for i in range(count):
                        w, h, _, _, planes, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", raw, 6 + 14 * i)
                        sizes.append(w or 256)
                        self.assertEqual(bits, 32, name)
                        image = resource_bytes(pe, icons[icon_id][0])
                        # The 256-pixel image is a PNG, the others 32-bit bitmaps.
                        if (w or 256) == 256:
                            self.assertEqual(image[:8], b"\x89PNG\r\n\x1a\n")
                        else:
                            self.assertEqual(struct.unpack_from("<IiiHH", image, 0)[4], 32)
                    self.assertEqual(sorted(sizes), [16, 32, 48, 256], name)

    def test_module_and_application_carry_the_manifest(self):
        for path, manifest_id in ((MODULE, 2), (CLAP, 2), (STANDALONE, 1)):
            with self.subTest(path=path):
                pe = load(path)
                manifests = resources(pe, RT_MANIFEST)
                self.assertEqual(list(manifests), [manifest_id])
                text = resource_bytes(pe, manifests[manifest_id][0]).decode()
                self.assertIn('requestedExecutionLevel level="asInvoker"', text)
                self.assertIn('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"', text)


if __name__ == "__main__":
    unittest.main(verbosity=2)
