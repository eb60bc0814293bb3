#!/usr/bin/env python3
"""Writes the factory preset files and the embedded factory archive.

    python3 tools/presetarchive/build_presets.py           # write everything
    python3 tools/presetarchive/build_presets.py --check   # verify, exit 1 on any mismatch

From the table in preset_table.py it writes
  resources/presets/<folder>/<name>.QuorvellePreset   (44 files)
  resources/factory_presets.zip                        (47 Deflate entries)
  the preset table section of docs/factory-presets.md

Values are written as the parameters hold them: the 32-bit float after the
parameter's snapping, widened to double and printed the way JUCE prints a
double-valued property. Standard library only.
"""

import argparse
import io
import math
import struct
import sys
import xml.etree.ElementTree as ElementTree
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from preset_table import PRESETS  # noqa: E402

REPO = Path(__file__).resolve().parents[2]
PRESET_DIR = REPO / "resources" / "presets"
ARCHIVE_PATH = REPO / "resources" / "factory_presets.zip"
DOCS_PATH = REPO / "docs" / "factory-presets.md"

EXTENSION = ".QuorvellePreset"
ROOT_NAME = "QuorvelleIdentifier2"
FOLDERS = ("Factory", "Tavrolin", "Brellmark")
EXPECTED_COUNTS = {"Factory": 5, "Tavrolin": 5, "Brellmark": 34}

ALGORITHMS = ("CELL", "ROD", "CAN", "REVERDOX", "SKYNET1", "SKYNET2", "SHIMUP1",
              "SHIMUP2", "SHIMDOWN", "CLEAN CRUSH", "WHITE NOISE", "SILENCE")

# id: (start, end, interval, skew centre or None)
PARAMETERS = {
    "algoa": (0.0, 11.0, 1.0, None),
    "algob": (0.0, 11.0, 1.0, None),
    "algoc": (0.0, 11.0, 1.0, None),
    "algod": (0.0, 11.0, 1.0, None),
    "blendx": (0.0, 100.0, 0.0, None),
    "blendy": (0.0, 100.0, 0.0, None),
    "bp": (0.0, 1.0, 1.0, None),
    "dk": (0.0, 100.0, 0.0, None),
    "hpf": (20.0, 20000.0, 0.1, 1000.0),
    "lpf": (20.0, 20000.0, 0.1, 1000.0),
    "mix": (0.0, 100.0, 0.0, None),
    "srr": (0.0, 100.0, 0.0, None),
    "vol": (0.25, 4.0, 0.001, 1.0),
}
SORTED_IDS = sorted(PARAMETERS)
BLEND_FIRST_IDS = ["blendx", "blendy", "bp", "dk", "hpf", "lpf", "mix", "srr", "vol",
                   "algoa", "algob", "algoc", "algod"]
ORDERS = {"sorted": SORTED_IDS, "blendfirst": BLEND_FIRST_IDS}

# The one factory file written by an older version: it keeps its editor line,
# placed after the ninth PARAM line.
OLD_EDITOR_LINE = '<editor sizeX="600" sizeY="775" patchA="2" patchB="3" patchC="6" patchD="9"/>'
OLD_EDITOR_PRESET = ("Brellmark", "Lo-Fi - Crushed Particles")
OLD_EDITOR_POSITION = 9

DOCS_BEGIN = "<!-- preset-table:begin (written by tools/presetarchive/build_presets.py) -->"
DOCS_END = "<!-- preset-table:end -->"

ZIP_TIMESTAMP = (2024, 1, 1, 0, 0, 0)


# ---- 32-bit arithmetic ---------------------------------------------------------------
# Every single-precision operation below is done in double and rounded once to float;
# for +, -, * and / on floats that gives the exact single-precision result.

def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def snap(param_id, value):
    """The value a parameter holds after JUCE's snapping, as a float32."""
    start, end, interval, _ = PARAMETERS[param_id]
    start, end, interval, v = f32(start), f32(end), f32(interval), f32(value)
    if interval > 0.0:
        steps = math.floor(f32(f32(v - start) / interval) + 0.5)
        v = f32(start + f32(interval * f32(steps)))
    if v <= start or end <= start:
        return start
    return end if v >= end else v


def skew_of(param_id):
    start, end, _, centre = PARAMETERS[param_id]
    if centre is None:
        return 1.0
    return f32(math.log(0.5) / math.log((centre - start) / (end - start)))


def normalisation_round_trip(param_id, value, ulps=0):
    """Plain value -> 0..1 -> plain value, as the parameter state does when it loads one.
    `ulps` nudges the normalised value of a skewed range, to allow for the rounding of
    the float pow, log and exp that this emulates in double."""
    start, end, _, _ = PARAMETERS[param_id]
    start, end = f32(start), f32(end)
    skew = skew_of(param_id)
    proportion = f32(f32(value - start) / f32(end - start))
    if skew != 1.0:
        proportion = f32(proportion ** skew)
    if ulps and skew != 1.0 and proportion > 0.0:
        bits = struct.unpack("<I", struct.pack("<f", proportion))[0] + ulps
        proportion = struct.unpack("<f", struct.pack("<I", bits))[0]
    proportion = min(max(proportion, 0.0), 1.0)
    if skew != 1.0 and proportion > 0.0:
        proportion = f32(math.exp(math.log(proportion) / skew))
    return snap(param_id, f32(start + f32(f32(end - start) * proportion)))


# ---- text ------------------------------------------------------------------------

# Decimal places by magnitude: (below this, use this many places).
DECIMAL_PLACES = ((0.01, 18), (0.1, 17), (1.0, 16), (10.0, 15), (100.0, 14), (1000.0, 13),
                  (10000.0, 12), (100000.0, 11))


def format_double(value):
    """A double as JUCE writes a double-valued XML property."""
    if value == int(value):
        return "%.1f" % value
    magnitude = abs(value)
    if magnitude < 1e-5 or magnitude >= 1e5:
        raise ValueError("value outside the range the factory files use: %r" % value)
    places = next(count for limit, count in DECIMAL_PLACES if magnitude < limit)
    text = "%.*f" % (places, value)
    text = text.rstrip("0")
    return text + "0" if text.endswith(".") else text


def preset_values(row):
    """The thirteen snapped values of a table row, by parameter id."""
    (_, _, _, a, b, c, d, blendx, blendy, dk, hpf, lpf, mix, srr, vol, _) = row
    plain = {
        "algoa": ALGORITHMS.index(a), "algob": ALGORITHMS.index(b),
        "algoc": ALGORITHMS.index(c), "algod": ALGORITHMS.index(d),
        "blendx": blendx, "blendy": blendy, "bp": 0, "dk": dk, "hpf": hpf,
        "lpf": lpf, "mix": mix, "srr": srr, "vol": vol,
    }
    return {pid: snap(pid, float(v)) for pid, v in plain.items()}


def preset_text(row):
    folder, name, order = row[0], row[1], row[2]
    values = preset_values(row)
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "", "<%s>" % ROOT_NAME]
    for position, pid in enumerate(ORDERS[order]):
        if (folder, name) == OLD_EDITOR_PRESET and position == OLD_EDITOR_POSITION:
            lines.append("  " + OLD_EDITOR_LINE)
        lines.append('  <PARAM id="%s" value="%s"/>' % (pid, format_double(values[pid])))
    lines.append("</%s>" % ROOT_NAME)
    return "".join(line + "\r\n" for line in lines).encode("utf-8")


def entry_name(row):
    return "%s/%s%s" % (row[0], row[1], EXTENSION)


# ---- table checks ------------------------------------------------------------------

def table_problems():
    problems = []
    seen = set()
    for row in PRESETS:
        if len(row) != 16:
            problems.append("%s: row has %d columns" % (row[1], len(row)))
            continue
        folder, name, order = row[0], row[1], row[2]
        if folder not in FOLDERS:
            problems.append("%s: unknown folder %s" % (name, folder))
        if order not in ORDERS:
            problems.append("%s: unknown order %s" % (name, order))
        if (folder, name) in seen:
            problems.append("%s/%s listed twice" % (folder, name))
        seen.add((folder, name))
        unknown = [a for a in row[3:7] if a not in ALGORITHMS]
        if unknown or order not in ORDERS:
            problems.append("%s: unknown algorithm %s" % (name, unknown) if unknown else
                            "%s: cannot be written" % name)
            continue
        plain = dict(zip(("blendx", "blendy", "dk", "hpf", "lpf", "mix", "srr", "vol"), row[7:15]))
        values = preset_values(row)
        for pid, value in values.items():
            start, end, _, _ = PARAMETERS[pid]
            if pid in plain and not start <= plain[pid] <= end:
                problems.append("%s: %s %r outside %r..%r" % (name, pid, plain[pid], start, end))
            if snap(pid, value) != value:
                problems.append("%s: %s %r is not stable under snapping" % (name, pid, value))
            for ulps in (-2, 0, 2):
                if normalisation_round_trip(pid, value, ulps) != value:
                    problems.append("%s: %s %r changes when normalised and back" % (name, pid, value))
                    break
            if 0.0 < abs(value) < 0.1:
                problems.append("%s: %s %r is too small for the file format" % (name, pid, value))
    for folder, count in EXPECTED_COUNTS.items():
        actual = sum(1 for row in PRESETS if row[0] == folder)
        if actual != count:
            problems.append("folder %s has %d presets, expected %d" % (folder, actual, count))
    return problems


# ---- archive -----------------------------------------------------------------------

def archive_entries():
    """(name, bytes or None for a folder) in archive order: each folder, then its presets."""
    entries = []
    for folder in FOLDERS:
        entries.append((folder + "/", None))
        for row in PRESETS:
            if row[0] == folder:
                entries.append((entry_name(row), preset_text(row)))
    return entries


def build_archive(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=ZIP_TIMESTAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            if data is None:
                info.external_attr = (0o40755 << 16) | 0x10
                data = b""
            else:
                info.external_attr = 0o100644 << 16
            archive.writestr(info, data, compresslevel=9)
    return buffer.getvalue()


def archive_problems(archive_bytes, entries):
    problems = []
    try:
        archive = zipfile.ZipFile(io.BytesIO(archive_bytes))
    except zipfile.BadZipFile as error:
        return ["archive unreadable: %s" % error]
    with archive:
        infos = archive.infolist()
        names = [info.filename for info in infos]
        expected_names = [name for name, _ in entries]
        if names != expected_names:
            problems.append("archive entries differ: %s" % sorted(set(names) ^ set(expected_names)
                                                                 or ["(order)"]))
        for info in infos:
            if info.compress_type != zipfile.ZIP_DEFLATED:
                problems.append("%s is not Deflate-compressed" % info.filename)
        expected = dict(entries)
        for info in infos:
            if info.filename in expected and expected[info.filename] is not None:
                if archive.read(info) != expected[info.filename]:
                    problems.append("%s differs from the preset file" % info.filename)
        if archive.testzip() is not None:
            problems.append("archive CRC check failed")
    return problems


# ---- files on disk -----------------------------------------------------------------

def file_problems(path, data):
    """Checks a preset file by itself, without the table."""
    problems = []
    label = str(path.relative_to(REPO))
    if data.startswith(b"\xef\xbb\xbf"):
        problems.append("%s starts with a byte-order mark" % label)
    if not data.endswith(b"\r\n") or data.count(b"\n") != data.count(b"\r\n"):
        problems.append("%s does not end every line with CR LF" % label)
    lines = data.decode("utf-8").split("\r\n")
    if lines[:3] != ['<?xml version="1.0" encoding="UTF-8"?>', "", "<%s>" % ROOT_NAME]:
        problems.append("%s has an unexpected header" % label)
    try:
        root = ElementTree.fromstring(data)
    except ElementTree.ParseError as error:
        return problems + ["%s is not well-formed: %s" % (label, error)]
    params = [child for child in root if child.tag == "PARAM"]
    ids = [child.get("id") for child in params]
    if sorted(ids) != SORTED_IDS:
        problems.append("%s has PARAM ids %s" % (label, ids))
    for child in params:
        pid, text = child.get("id"), child.get("value")
        if pid not in PARAMETERS:
            continue
        value = f32(float(text))
        start, end, interval, _ = PARAMETERS[pid]
        if not start <= value <= end:
            problems.append("%s: %s %s out of range" % (label, pid, text))
        if interval == 1.0 and value != int(value):
            problems.append("%s: %s %s is not a whole number" % (label, pid, text))
        if snap(pid, value) != value or format_double(value) != text:
            problems.append("%s: %s %s is not a written parameter value" % (label, pid, text))
    if root.find("PARAM[@id='bp']") is not None and root.find("PARAM[@id='bp']").get("value") != "0.0":
        problems.append("%s is stored bypassed" % label)
    return problems


def disk_problems(entries):
    problems = []
    expected = {name: data for name, data in entries if data is not None}
    present = {str(p.relative_to(PRESET_DIR)).replace("\\", "/")
               for p in PRESET_DIR.rglob("*")
               if p.is_file() and p.name != ".gitattributes"} if PRESET_DIR.is_dir() else set()
    for extra in sorted(present - set(expected)):
        problems.append("unexpected file resources/presets/%s" % extra)
    for name, data in expected.items():
        path = PRESET_DIR / name
        if not path.is_file():
            problems.append("missing resources/presets/%s" % name)
            continue
        on_disk = path.read_bytes()
        problems += file_problems(path, on_disk)
        if on_disk != data:
            problems.append("resources/presets/%s differs from the table" % name)
    return problems


# ---- documentation -----------------------------------------------------------------

def docs_table():
    header = ("| Folder | Preset | A | B | C | D | X | Y | DECAY | HPF | LPF | MIX | WARP "
              "| LEVEL | Idea |")
    rule = "|" + "---|" * 15
    lines = [header, rule]
    for row in PRESETS:
        values = preset_values(row)
        vol = row[14]
        lines.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            row[0], row[1], row[3], row[4], row[5], row[6],
            *(format_double(values[pid]) for pid in ("blendx", "blendy", "dk")),
            *(format_double(values[pid]) for pid in ("hpf", "lpf", "mix", "srr")),
            "%s (%+.1f dB)" % (format_double(values["vol"]), 20.0 * math.log10(vol)),
            row[15]))
    return "\n".join(lines) + "\n"


def docs_with_table(text):
    begin, end = text.find(DOCS_BEGIN), text.find(DOCS_END)
    if begin < 0 or end < begin:
        raise ValueError("docs/factory-presets.md lacks the preset table markers")
    return text[:begin + len(DOCS_BEGIN)] + "\n\n" + docs_table() + "\n" + text[end:]


# ---- main --------------------------------------------------------------------------

def write_all(entries):
    for name, data in entries:
        if data is not None:
            path = PRESET_DIR / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
    ARCHIVE_PATH.write_bytes(build_archive(entries))
    if DOCS_PATH.is_file():
        DOCS_PATH.write_text(docs_with_table(DOCS_PATH.read_text(encoding="utf-8")),
                             encoding="utf-8", newline="\n")


def check_all(entries):
    problems = disk_problems(entries)
    if not ARCHIVE_PATH.is_file():
        problems.append("missing resources/factory_presets.zip")
    else:
        committed = ARCHIVE_PATH.read_bytes()
        problems += archive_problems(committed, entries)
        if not problems and committed != build_archive(entries):
            # Same entries and contents; only the Deflate stream differs (another zlib).
            print("note: the archive's compressed bytes differ from a fresh build")
    if not DOCS_PATH.is_file():
        problems.append("missing docs/factory-presets.md")
    else:
        try:
            text = DOCS_PATH.read_text(encoding="utf-8")
            if docs_with_table(text) != text:
                problems.append("the table in docs/factory-presets.md is out of date")
        except ValueError as error:
            problems.append(str(error))
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="verify the committed files and archive; write nothing")
    args = parser.parse_args(argv)

    problems = table_problems()
    if problems:
        print("\n".join("table: " + p for p in problems), file=sys.stderr)
        return 1
    entries = archive_entries()
    if not args.check:
        write_all(entries)
    problems = check_all(entries)
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    print("%d presets, %d archive entries: ok" % (len(PRESETS), len(entries)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
