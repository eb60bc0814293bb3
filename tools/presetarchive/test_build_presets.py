"""Checks of the factory preset builder and of the preset table.

    python3 -m unittest discover -s tools/presetarchive
"""

import contextlib
import io
import itertools
import math
import shutil
import struct
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile
from pathlib import Path

import build_presets as builder
from preset_table import PRESETS

FACTORY_NAMES = {
    "Factory": ["Classic", "Default", "Lo-Fi", "Shimmer", "Space"],
    "Tavrolin": ["Guitar - Broken Cosmospeaker - INSERT", "Guitar - Lush Space - BUS",
                 "Lo-Fi - Dry Crush - BUS", "Melodic - Vintage Gritty Reflections - BUS",
                 "Vocal - Dark Space - BUS"],
    "Brellmark": [
        "Ambient - Cold Outer Space", "Ambient - Shimmer Down", "Ambient - Shimmer Up",
        "Ambient - Shimmer UpDown", "Drums - Bright Space", "Drums - Cymbal Trails",
        "Drums - Dark Space", "Drums - Deep Space Pad", "Drums - Factory Floor", "Drums - Hall",
        "Drums - Hangar", "Drums - Percussion Space Echos", "Generator - Dark Matter",
        "Generator - High Drone", "Generator - Low Drone", "Generator - Midfreque Drone",
        "Generator - Space Octave", "Generator - Space Sub", "Lo-Fi - Bad Radio",
        "Lo-Fi - Crushed Particles", "Lo-Fi - Dictaphone Hall", "Lo-Fi - Lost Definition",
        "Lo-Fi - Noisy Hall", "Lo-Fi - Sparkle", "Lo-Fi - Starnoiser", "Lo-Fi - Weak Signal",
        "Melodic - Classic Space", "Melodic - Dreamy Space", "Melodic - Galactic Orchestra 1",
        "Melodic - Galactic Orchestra 2", "Melodic - Lo-Fi Journey", "Melodic - Mystic Galaxy",
        "Melodic - Radiation Noise", "Melodic - Warm Pad"],
}

# The fixed factory presets, value text by value text, in sorted id order
# (algoa algob algoc algod blendx blendy bp dk hpf lpf mix srr vol).
FACTORY_VALUES = {
    "Classic": "0.0 0.0 1.0 2.0 50.0 50.0 0.0 50.0 80.0 10000.0 50.0 100.0 1.995000123977661",
    "Default": "4.0 5.0 8.0 9.0 50.0 50.0 0.0 50.0 20.0 20000.0 50.0 100.0 1.413000106811523",
    "Lo-Fi": "1.0 1.0 10.0 9.0 12.5 12.5 0.0 25.0 120.0 4200.0 100.0 50.0 1.413000106811523",
    "Shimmer": "6.0 7.0 8.0 8.0 50.0 50.0 0.0 67.0 60.0 5000.0 50.0 100.0 1.995000123977661",
    "Space": "3.0 3.0 5.0 4.0 50.0 25.0 0.0 75.0 160.0 8000.0 50.0 100.0 1.778000116348267",
}

DESIGNED = [row for row in PRESETS if row[0] != "Factory"]


def params(row):
    root = ElementTree.fromstring(builder.preset_text(row))
    return {child.get("id"): child.get("value") for child in root if child.tag == "PARAM"}


def algorithm_weights(row):
    """Blend weight per algorithm name, from the pad position."""
    x, y = row[7] / 100.0, row[8] / 100.0
    weights = {}
    for algorithm, weight in zip(row[3:7], ((1 - x) * y, x * y, x * (1 - y), (1 - x) * (1 - y))):
        weights[algorithm] = weights.get(algorithm, 0.0) + weight
    return weights


class ValueText(unittest.TestCase):
    def test_double_formatting_follows_the_magnitude_rule(self):
        from_bits = lambda bits: struct.unpack("<f", struct.pack("<I", bits))[0]
        cases = [
            (from_bits(0x3FB4DD30), "1.413000106811523"),
            (builder.f32(0.9), "0.8999999761581421"),
            (builder.f32(46.87), "46.86999893188477"),
            (builder.f32(3713.1), "3713.10009765625"),
            (builder.f32(12345.6), "12345.599609375"),
            (50.0, "50.0"), (20000.0, "20000.0"), (4.0, "4.0"), (0.0, "0.0"), (12.5, "12.5"),
        ]
        for value, text in cases:
            with self.subTest(text=text):
                self.assertEqual(builder.format_double(value), text)

    def test_snapping_matches_the_parameter_steps(self):
        # vol 1.413 snaps to one float step above the float nearest to 1.413
        self.assertEqual(struct.pack("<f", builder.snap("vol", 1.413)), struct.pack("<I", 0x3FB4DD30))
        self.assertEqual(builder.format_double(builder.snap("lpf", 3713.1)), "3713.10009765625")
        self.assertEqual(builder.snap("lpf", 3713.14), builder.snap("lpf", 3713.1))
        self.assertEqual(builder.snap("vol", 9.0), 4.0)
        self.assertEqual(builder.snap("hpf", 1.0), 20.0)


class PresetFiles(unittest.TestCase):
    def test_names_and_folders_are_the_factory_list(self):
        listed = {folder: [row[1] for row in PRESETS if row[0] == folder] for folder in builder.FOLDERS}
        self.assertEqual(listed, FACTORY_NAMES)

    def test_factory_folder_holds_the_fixed_values(self):
        for row in PRESETS[:5]:
            with self.subTest(preset=row[1]):
                values = params(row)
                self.assertEqual(" ".join(values[pid] for pid in builder.SORTED_IDS),
                                 FACTORY_VALUES[row[1]])

    def test_default_file_is_exact(self):
        expected = ('<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<QuorvelleIdentifier2>\r\n'
                    '  <PARAM id="algoa" value="4.0"/>\r\n  <PARAM id="algob" value="5.0"/>\r\n'
                    '  <PARAM id="algoc" value="8.0"/>\r\n  <PARAM id="algod" value="9.0"/>\r\n'
                    '  <PARAM id="blendx" value="50.0"/>\r\n  <PARAM id="blendy" value="50.0"/>\r\n'
                    '  <PARAM id="bp" value="0.0"/>\r\n  <PARAM id="dk" value="50.0"/>\r\n'
                    '  <PARAM id="hpf" value="20.0"/>\r\n  <PARAM id="lpf" value="20000.0"/>\r\n'
                    '  <PARAM id="mix" value="50.0"/>\r\n  <PARAM id="srr" value="100.0"/>\r\n'
                    '  <PARAM id="vol" value="1.413000106811523"/>\r\n</QuorvelleIdentifier2>\r\n')
        default = next(row for row in PRESETS if row[1] == "Default")
        self.assertEqual(builder.preset_text(default), expected.encode("utf-8"))

    def test_every_file_has_thirteen_params_in_one_of_the_two_orders(self):
        orders = {"sorted": 0, "blendfirst": 0}
        for row in PRESETS:
            with self.subTest(preset=row[1]):
                root = ElementTree.fromstring(builder.preset_text(row))
                ids = [child.get("id") for child in root if child.tag == "PARAM"]
                self.assertIn(ids, (builder.SORTED_IDS, builder.BLEND_FIRST_IDS))
                orders["sorted" if ids == builder.SORTED_IDS else "blendfirst"] += 1
        self.assertEqual(orders, {"sorted": 9, "blendfirst": 35})

    def test_crushed_particles_keeps_its_editor_line_between_params(self):
        row = next(row for row in PRESETS if row[1] == "Lo-Fi - Crushed Particles")
        lines = builder.preset_text(row).decode("utf-8").split("\r\n")
        position = lines.index("  " + builder.OLD_EDITOR_LINE)
        self.assertTrue(lines[position - 1].startswith("  <PARAM "))
        self.assertTrue(lines[position + 1].startswith("  <PARAM "))
        self.assertEqual(len(params(row)), 13)
        # its algorithms are the ones the old editor line names
        self.assertEqual([params(row)[k] for k in ("algoa", "algob", "algoc", "algod")],
                         ["2.0", "3.0", "6.0", "9.0"])

    def test_the_table_has_no_problems(self):
        self.assertEqual(builder.table_problems(), [])


class SoundDesign(unittest.TestCase):
    """The designed presets must sound like their names and differ from each other."""

    def test_names_describe_the_sound(self):
        holding = lambda row: sum(w for a, w in algorithm_weights(row).items()
                                  if a == "WHITE NOISE" or (a in ("CELL", "SHIMUP1") and row[9] >= 99))
        for row in DESIGNED:
            name, w = row[1], algorithm_weights(row)
            blendx, blendy, dk, hpf, lpf, mix, srr, vol = row[7:15]
            with self.subTest(preset=name):
                if "Dark" in name:
                    self.assertLessEqual(lpf, 3000)
                if "Generator" in name or "Drone" in name:
                    self.assertGreaterEqual(holding(row), 0.3)
                if "Lo-Fi" in name:
                    self.assertGreaterEqual(hpf, 100)
                    self.assertLessEqual(lpf, 8000)
                    self.assertLessEqual(srr, 70)
                if name.endswith("INSERT"):
                    self.assertTrue(20 <= mix <= 35)
                if name.endswith("BUS"):
                    self.assertEqual(mix, 100)
                if "Shimmer Up" in name:
                    self.assertGreaterEqual(w.get("SHIMUP1", 0) + w.get("SHIMUP2", 0), 0.5)
                if "Shimmer Down" in name or "Shimmer UpDown" in name:
                    self.assertGreaterEqual(w.get("SHIMDOWN", 0), 0.5)
                if "Echos" in name:
                    self.assertGreaterEqual(w.get("REVERDOX", 0), 0.5)
                if "Bright" in name:
                    self.assertGreaterEqual(lpf, 16000)

    def test_plate_is_never_run_where_its_ring_grows(self):
        # The plate's ring gain passes 1.0 near a decay of 99.6; a slot runs even at weight 0.
        for row in PRESETS:
            if "ROD" in row[3:7]:
                self.assertLessEqual(row[9], 95, row[1])

    def test_designed_presets_differ_audibly(self):
        def differences(a, b):
            wa, wb = algorithm_weights(a), algorithm_weights(b)
            mix_distance = sum(abs(wa.get(k, 0) - wb.get(k, 0)) for k in set(wa) | set(wb))
            return sum((mix_distance >= 0.4,
                        abs(a[9] - b[9]) >= 8,
                        abs(math.log2(a[10] / b[10])) >= 0.5,
                        abs(math.log2(a[11] / b[11])) >= 0.5,
                        abs(a[12] - b[12]) >= 15,
                        abs(a[13] - b[13]) >= 15))
        for a, b in itertools.combinations(DESIGNED, 2):
            with self.subTest(a=a[1], b=b[1]):
                self.assertGreaterEqual(differences(a, b), 2)


class Archive(unittest.TestCase):
    def test_archive_layout_and_reproducibility(self):
        entries = builder.archive_entries()
        data = builder.build_archive(entries)
        self.assertEqual(data, builder.build_archive(entries))
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            infos = archive.infolist()
            self.assertEqual(len(infos), 47)
            self.assertEqual([i.filename for i in infos if i.is_dir()], ["Factory/", "Tavrolin/", "Brellmark/"])
            self.assertTrue(all(i.compress_type == zipfile.ZIP_DEFLATED for i in infos))
            for folder, names in FACTORY_NAMES.items():
                for name in names:
                    self.assertIn("%s/%s.QuorvellePreset" % (folder, name), archive.namelist())
        self.assertEqual(builder.archive_problems(data, entries), [])

    def test_check_finds_stale_files_and_archive(self):
        with tempfile.TemporaryDirectory() as temp:
            root = Path(temp)
            saved = builder.REPO, builder.PRESET_DIR, builder.ARCHIVE_PATH, builder.DOCS_PATH
            try:
                builder.REPO = root
                builder.PRESET_DIR = root / "resources" / "presets"
                builder.ARCHIVE_PATH = root / "resources" / "factory_presets.zip"
                builder.DOCS_PATH = root / "docs" / "factory-presets.md"
                builder.DOCS_PATH.parent.mkdir(parents=True)
                builder.DOCS_PATH.write_text("# Presets\n%s\n%s\n" % (builder.DOCS_BEGIN, builder.DOCS_END))
                (root / "resources").mkdir()
                entries = builder.archive_entries()
                builder.write_all(entries)
                self.assertEqual(builder.check_all(entries), [])

                hall = builder.PRESET_DIR / "Brellmark" / "Drums - Hall.QuorvellePreset"
                hall.write_bytes(hall.read_bytes().replace(b"\r\n", b"\n"))
                problems = builder.check_all(entries)
                self.assertTrue(any("CR LF" in p for p in problems), problems)
                self.assertTrue(any("differs from the table" in p for p in problems), problems)

                builder.write_all(entries)
                shutil.copy(builder.ARCHIVE_PATH, root / "good.zip")
                with zipfile.ZipFile(builder.ARCHIVE_PATH, "w") as archive:
                    for name, data in entries:
                        archive.writestr(name, data or b"", zipfile.ZIP_STORED)
                problems = builder.check_all(entries)
                self.assertTrue(any("not Deflate" in p for p in problems), problems)
                quiet = io.StringIO()
                with contextlib.redirect_stdout(quiet), contextlib.redirect_stderr(quiet):
                    self.assertEqual(builder.main(["--check"]), 1)
                    shutil.copy(root / "good.zip", builder.ARCHIVE_PATH)
                    self.assertEqual(builder.main(["--check"]), 0)
            finally:
                builder.REPO, builder.PRESET_DIR, builder.ARCHIVE_PATH, builder.DOCS_PATH = saved


if __name__ == "__main__":
    unittest.main()
