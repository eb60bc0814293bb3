#!/usr/bin/python3
"""Writes the editor's sixteen PNG pictures into resources/images/, the same pictures drawn at twice
the size into resources/images/2x/ (for screens and hosts that scale the editor up), and the Windows
application icon into resources/windows/.

    /usr/bin/python3 tools/picturegen/picturegen.py [output folder [icon folder]]

The 2x set has the names of the 1x pictures with "_2x" added (BG_2x.png). The knob film strips are
cut into pieces of FRAMES_PER_PIECE frames (Knob_L_2x_00.png holds frames 0 to 9, ...), so that the
editor decodes only the pieces it shows. The product picture, which no control draws, is 1x only.

The output is the same on every run: no clock, no unseeded randomness.
"""

import os
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from PIL import Image  # noqa: E402

import background  # noqa: E402
import draw  # noqa: E402
import emblem  # noqa: E402
import icon  # noqa: E402
import knobs  # noqa: E402
import layout as L  # noqa: E402
import switches  # noqa: E402

DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "images"))
DEFAULT_ICON_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "windows"))
HIGH_DENSITY_SCALE = 2
FRAMES_PER_PIECE = 10


def _save_button_pair(bg):
    x, y, w, h = (int(draw.out(v)) for v in L.SAVE_BUTTON)
    patch = bg.crop((x, y, x + w, y + h))
    return switches.save_button(patch, lit=False), switches.save_button(patch, lit=True)


def pictures():
    """(file name, factory, mode) in the order they are written."""
    bg = {}

    def background_of(bypassed):
        if bypassed not in bg:
            bg[bypassed] = background.render(bypassed)
        return bg[bypassed]

    return [
        ("BG.png", lambda: background_of(False), "RGB"),
        ("BG_OFF.png", lambda: background_of(True), "RGB"),
        ("Knob_L.png", lambda: knobs.render_strip(int(draw.out(166))), "RGBA"),
        ("Knob_M.png", lambda: knobs.render_strip(int(draw.out(142))), "RGBA"),
        ("Knob_S.png", lambda: knobs.render_strip(int(draw.out(120))), "RGBA"),
        ("BP_OFF.png", lambda: switches.toggle((79, 30), "BYPASS", switches.DARK), "RGBA"),
        ("BP_ON.png", lambda: switches.toggle((79, 30), "BYPASS", switches.ORANGE), "RGBA"),
        ("Mono_OFF.png", lambda: switches.toggle((70, 30), "MONO", switches.DARK), "RGBA"),
        ("Mono_ON.png", lambda: switches.toggle((70, 30), "MONO", switches.BLUE), "RGBA"),
        ("UnLock.png", lambda: switches.padlock(closed=False), "RGBA"),
        ("Lock.png", lambda: switches.padlock(closed=True), "RGBA"),
        ("Save_OFF.png", lambda: _save_button_pair(background_of(False))[0], "RGB"),
        ("Save_ON.png", lambda: _save_button_pair(background_of(False))[1], "RGB"),
        ("BM_N.png", lambda: switches.maker_logo(lit=False), "RGBA"),
        ("BM_P.png", lambda: switches.maker_logo(lit=True), "RGBA"),
        ("Quorvelle_512.png", emblem.render, "RGBA"),
    ]


EXPECTED_SIZES = {
    "BG.png": (600, 775), "BG_OFF.png": (600, 775),
    "Knob_L.png": (166, 166 * knobs.FRAMES), "Knob_M.png": (142, 142 * knobs.FRAMES),
    "Knob_S.png": (120, 120 * knobs.FRAMES),
    "BP_OFF.png": (79, 30), "BP_ON.png": (79, 30), "Mono_OFF.png": (70, 30), "Mono_ON.png": (70, 30),
    "UnLock.png": (16, 16), "Lock.png": (16, 16), "Save_OFF.png": (100, 27), "Save_ON.png": (100, 27),
    "BM_N.png": (79, 30), "BM_P.png": (79, 30), "Quorvelle_512.png": (512, 512),
}


def _write(image, path, mode):
    image.save(path, format="PNG", optimize=True)
    with Image.open(path) as written:
        if written.size != image.size or written.mode != mode:
            print("%s came out %s %s" % (path, written.size, written.mode), file=sys.stderr)
            return False
    print("%-22s %4d x %-5d %-4s %8d bytes" % (os.path.basename(path), image.size[0], image.size[1], mode,
                                               os.path.getsize(path)))
    return True


def _write_set(out, scale):
    """Every picture at `scale` output pixels per reference pixel; False if one came out wrong."""
    draw.set_scale(scale)
    os.makedirs(out, exist_ok=True)
    for name, make, mode in pictures():
        if scale != 1 and name == "Quorvelle_512.png":
            continue
        image = make().convert(mode)
        expected = tuple(v * scale for v in EXPECTED_SIZES[name])
        if image.size != expected:
            print("%s came out %s at scale %d" % (name, image.size, scale), file=sys.stderr)
            return False
        stem = name[:-len(".png")]
        if scale == 1:
            pieces = [(name, image)]
        elif name.startswith("Knob_"):
            side = image.size[0]
            pieces = [("%s_%dx_%02d.png" % (stem, scale, k),
                       image.crop((0, first * side, side, min(knobs.FRAMES, first + FRAMES_PER_PIECE) * side)))
                      for k, first in enumerate(range(0, knobs.FRAMES, FRAMES_PER_PIECE))]
        else:
            pieces = [("%s_%dx.png" % (stem, scale), image)]
        for piece_name, piece in pieces:
            if not _write(piece, os.path.join(out, piece_name), mode):
                return False
    draw.set_scale(1)
    return True


def main(argv):
    out = argv[1] if len(argv) > 1 else DEFAULT_OUT
    if not _write_set(out, 1) or not _write_set(os.path.join(out, "%dx" % HIGH_DENSITY_SCALE), HIGH_DENSITY_SCALE):
        return 1

    icon_out = argv[2] if len(argv) > 2 else DEFAULT_ICON_OUT
    os.makedirs(icon_out, exist_ok=True)
    icon_path = os.path.join(icon_out, "Quorvelle.ico")
    with open(icon_path, "wb") as f:
        f.write(icon.ico_bytes())
    print("%-18s %s %18d bytes" % ("Quorvelle.ico", "/".join(map(str, icon.SIZES)),
                                   os.path.getsize(icon_path)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
