#!/usr/bin/python3
"""Mock-up of the editor at 600 x 775 from the generated pictures, for
checking by eye that every caption stays clear of the controls.

    /usr/bin/python3 tools/picturegen/preview.py [images folder] [output.png]

It paints roughly what the editor paints: the background, knob frames at
the default values, value boxes, the four menus, the pad cross-hair and the
picture buttons. It writes a normal and a bypassed view side by side.
"""

import os
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from PIL import Image, ImageDraw, ImageFont  # noqa: E402

import layout as L  # noqa: E402

DEFAULT_IMAGES = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "images"))
UI_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

# Default parameter positions (0..1 of the knob travel) and their texts.
KNOB_STATE = {
    "mix": (0.5, "50.00"),
    "dk": (0.5, "50.00"),
    "srr": (1.0, "100.00"),
    "hpf": (0.0, "20.0 Hz"),
    "vol": (0.604, "3.00 dB"),
    "lpf": (1.0, "20.00 kHz"),
}
MENU_TEXT = {"A": "SKYNET1", "B": "SKYNET2", "C": "SHIMDOWN", "D": "CLEAN CRUSH"}


def _font(size):
    return ImageFont.truetype(UI_FONT, size)


def _knob(canvas, strip, knob, position):
    n = strip.size[0]
    frame_h = strip.size[1] // 101
    index = int(-(-position * 100 // 1))
    frame = strip.crop((0, index * frame_h, n, (index + 1) * frame_h))
    x, y, w, _ = knob.bounds
    canvas.alpha_composite(frame.resize((w, w)), (x, y))


def _centred_text(draw, box, text, fnt, fill):
    x, y, w, h = box
    draw.text((x + w / 2.0, y + h / 2.0), text, font=fnt, fill=fill, anchor="mm")


def _menu(draw, box, text):
    x, y, w, h = box
    draw.rectangle((x, y, x + w - 1, y + h - 1), fill=(0x00, 0x22, 0x33, 255), outline=(0xdb, 0xe0, 0xe2, 255))
    _centred_text(draw, (x, y, w - 30, h), text, _font(13), (255, 255, 255, 255))
    h2 = h // 2
    draw.line([(x + w - 27, y + h2 - 2), (x + w - 20, y + h2 + 3), (x + w - 13, y + h2 - 2)],
              fill=(220, 225, 230, 230), width=2)


def view(images, bypassed):
    bg = Image.open(os.path.join(images, "BG_OFF.png" if bypassed else "BG.png")).convert("RGBA")
    canvas = bg.copy()
    draw = ImageDraw.Draw(canvas)
    value_font = _font(12)
    strips = {n: Image.open(os.path.join(images, "Knob_%s.png" % k)).convert("RGBA")
              for k, n in (("L", 166), ("M", 142), ("S", 120))}
    for knob in L.KNOBS:
        position, text = KNOB_STATE[knob.name]
        _knob(canvas, strips[knob.size], knob, position)
        _centred_text(draw, knob.value_box, text, value_font, (0x00, 0xaa, 0xff, 255))
    for letter, box, _ in L.MENUS:
        _menu(draw, box, MENU_TEXT[letter])
    for _, box in L.PAD_VALUE_BOXES:
        _centred_text(draw, box, "50.00", value_font, (0x00, 0xaa, 0xff, 255))
    if not bypassed:
        x0, y0, n = L.PAD_X, L.PAD_Y, L.PAD_SIZE
        hx = hy = (n - 1) * 0.5
        xh, yh = x0 + hx, y0 + n - 1 - hy
        draw.line([(x0, yh), (x0 + n, yh)], fill=(0xff, 0x8c, 0x00, 255))
        draw.line([(xh, y0), (xh, y0 + n)], fill=(0xff, 0x8c, 0x00, 255))
        draw.ellipse((xh - 6, yh - 6, xh + 5, yh + 5), fill=(255, 255, 255, 255))

    def picture(name, box):
        img = Image.open(os.path.join(images, name)).convert("RGBA")
        canvas.alpha_composite(img.resize((box[2], box[3])), (box[0], box[1]))

    picture("BP_ON.png" if bypassed else "BP_OFF.png", L.BYPASS_BUTTON)
    picture("Mono_ON.png", L.MONO_BUTTON)
    picture("BM_N.png", L.LOGO_BUTTON)
    picture("UnLock.png", L.MIX_LOCK_BUTTON)
    picture("Save_OFF.png", L.SAVE_BUTTON)
    vx, vy, vw, vh = L.VERSION_LABEL
    draw.text((vx + 3, vy + vh / 2.0), "v1.3.0 Free", font=_font(12), fill=(0x52, 0x60, 0x68, 255),
              anchor="lm")
    px, py, pw, ph = L.PRESET_FIELD
    draw.text((px + 8, py + ph / 2.0), "Default", font=_font(13), fill=(255, 255, 255, 255), anchor="lm")
    h2 = ph // 2
    ax = px + pw
    draw.line([(ax - 27, py + h2 - 2), (ax - 20, py + h2 + 3), (ax - 13, py + h2 - 2)],
              fill=(220, 225, 230, 230), width=3)
    return canvas


def main(argv):
    images = argv[1] if len(argv) > 1 else DEFAULT_IMAGES
    out = argv[2] if len(argv) > 2 else "editor-preview.png"
    both = Image.new("RGBA", (L.WIDTH * 2 + 10, L.HEIGHT), (0, 0, 0, 255))
    both.paste(view(images, False), (0, 0))
    both.paste(view(images, True), (L.WIDTH + 10, 0))
    both.convert("RGB").save(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
