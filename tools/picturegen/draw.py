"""Small drawing helpers on top of PIL.

Shapes are drawn on a supersampled canvas (SS times the final size) and
reduced at the end, which gives clean anti-aliased edges. Text is drawn at
the final size with FreeType, which keeps small captions crisp.

Coordinates and sizes are given at the reference scale (the 600 x 775
editor). SCALE is the number of output pixels per reference pixel: 1 for
the pictures the editor draws at its reference size, 2 for the set it draws
from on high-density screens. s(), font(), draw_text() and out() apply it.
"""

import random

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont, ImageMath

SS = 4
SCALE = 1


def set_scale(scale):
    """Output pixels per reference pixel for every picture drawn from now on."""
    global SCALE
    SCALE = scale


def out(v):
    """Reference length to output pixels."""
    return v * SCALE


def out_size(size):
    """Reference (width, height) to output pixels."""
    return (int(size[0] * SCALE), int(size[1] * SCALE))

FONT_DIR = "/usr/share/fonts/opentype/inter/"
_fonts = {}


def font(weight, size):
    """Inter at the given weight ("Regular", "Medium", "SemiBold", "Bold",
    "ExtraBold", "Light") and pixel size at the reference scale."""
    key = (weight, size * SCALE)
    if key not in _fonts:
        _fonts[key] = ImageFont.truetype(FONT_DIR + "Inter-%s.otf" % weight, size * SCALE,
                                         layout_engine=ImageFont.Layout.BASIC)
    return _fonts[key]


def hexcol(value, alpha=255):
    value = value.lstrip("#")
    return (int(value[0:2], 16), int(value[2:4], 16), int(value[4:6], 16), alpha)


def mix(c0, c1, t):
    return tuple(int(round(a + (b - a) * t)) for a, b in zip(c0, c1))


def s(v):
    """Reference coordinate to supersampled coordinate."""
    return int(round(v * SS * SCALE))


def sbox(box):
    return tuple(s(v) for v in box)


def vertical_gradient(size, stops):
    """RGBA image of the given size with a vertical gradient through
    (position 0..1, colour) stops."""
    w, h = size
    column = Image.new("RGBA", (1, h))
    px = []
    for y in range(h):
        t = y / max(1, h - 1)
        for i in range(len(stops) - 1):
            p0, c0 = stops[i]
            p1, c1 = stops[i + 1]
            if t <= p1 or i == len(stops) - 2:
                u = 0.0 if p1 == p0 else min(1.0, max(0.0, (t - p0) / (p1 - p0)))
                px.append(mix(c0, c1, u))
                break
    column.putdata(px)
    return column.resize((w, h), Image.NEAREST)


def mask_rounded(size, box, radius):
    m = Image.new("L", size, 0)
    ImageDraw.Draw(m).rounded_rectangle(box, radius=radius, fill=255)
    return m


def paste_fill(canvas, fill_image, mask, offset=(0, 0)):
    """Composite fill_image through mask onto canvas at offset."""
    layer = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
    layer.paste(fill_image, offset)
    full_mask = Image.new("L", canvas.size, 0)
    full_mask.paste(mask, offset)
    alpha = layer.getchannel("A")
    layer.putalpha(ImageChops.multiply(alpha, full_mask))
    canvas.alpha_composite(layer)


def gradient_rounded(canvas, box, radius, stops):
    """Fill a rounded rectangle (supersampled coordinates) with a vertical gradient."""
    x0, y0, x1, y1 = box
    w, h = x1 - x0, y1 - y0
    grad = vertical_gradient((w, h), stops)
    m = mask_rounded((w, h), (0, 0, w - 1, h - 1), radius)
    paste_fill(canvas, grad, m, (x0, y0))


def soft_shadow(canvas, box, radius, blur, colour, offset=(0, 0), shape="rect"):
    """Blurred dark shape under a raised element (supersampled coordinates)."""
    pad = blur * 3
    x0, y0, x1, y1 = box
    w, h = x1 - x0 + 2 * pad, y1 - y0 + 2 * pad
    m = Image.new("L", (w, h), 0)
    d = ImageDraw.Draw(m)
    inner = (pad, pad, pad + x1 - x0, pad + y1 - y0)
    if shape == "ellipse":
        d.ellipse(inner, fill=colour[3])
    else:
        d.rounded_rectangle(inner, radius=radius, fill=colour[3])
    m = m.filter(ImageFilter.GaussianBlur(blur))
    layer = Image.new("RGBA", (w, h), colour[:3] + (0,))
    layer.putalpha(m)
    canvas.alpha_composite(layer, (x0 - pad + offset[0], y0 - pad + offset[1]))


def reduce(image, size):
    """Area-average an opaque supersampled picture down to its final size."""
    return image.convert("RGB").resize(size, Image.BOX)


def reduce_rgba(image, size):
    """Area-average a supersampled RGBA picture with premultiplied colour kept
    in floating point, so thin glows keep their exact hue at low alpha."""
    r, g, b, a = [ch.convert("F") for ch in image.split()]
    coverage = a.resize(size, Image.BOX)
    channels = []
    for ch in (r, g, b):
        weighted = ImageMath.eval("c * a", c=ch, a=a).resize(size, Image.BOX)
        channels.append(ImageMath.eval("w / max(q, 0.001) + 0.5", w=weighted, q=coverage).convert("L"))
    channels.append(ImageMath.eval("q + 0.5", q=coverage).convert("L"))
    return Image.merge("RGBA", channels)


def noise_layer(size, seed, amplitude):
    """Grey grain centred on 128 (L image), the same for the same seed."""
    rng = random.Random(seed)
    w, h = size
    data = rng.randbytes(w * h)
    lut = [128 + int(round((v - 127.5) / 127.5 * amplitude)) for v in range(256)]
    img = Image.frombytes("L", size, data)
    return img.point(lut)


def text_size(fnt, text, tracking=0.0):
    """Width of the text at the reference scale."""
    width = sum(fnt.getlength(ch) for ch in text) / SCALE + tracking * max(0, len(text) - 1)
    return width


def draw_text(image, pos, text, fnt, fill, anchor="ms", tracking=0.0, shadow=None):
    """Draw text with optional letter spacing; returns its width. Position,
    tracking and shadow offset are at the reference scale. anchor: horizontal l/m/r,
    vertical as PIL ("s" baseline, "m" middle of caps via 'ms' shift)."""
    d = ImageDraw.Draw(image)
    x, y = pos[0] * SCALE, pos[1] * SCALE
    total = text_size(fnt, text, tracking)
    if anchor[0] == "m":
        x -= total * SCALE / 2.0
    elif anchor[0] == "r":
        x -= total * SCALE
    vertical = anchor[1]
    if vertical == "c":
        # centre the capital height on y
        asc = fnt.getbbox("H", anchor="ls")
        cap = -asc[1]
        y += cap / 2.0
    passes = []
    if shadow is not None:
        passes.append((shadow[0] * SCALE, shadow[1] * SCALE, shadow[2]))
    passes.append((0, 0, fill))
    for dx, dy, col in passes:
        cx = x
        for ch in text:
            d.text((round(cx + dx, 2), round(y + dy)), ch, font=fnt, fill=col, anchor="ls")
            cx += fnt.getlength(ch) + tracking * SCALE
    return total
