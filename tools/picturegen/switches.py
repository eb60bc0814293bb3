"""Switch and button pictures: bypass, mono, mix lock, SAVE and the maker logo."""

from PIL import Image, ImageDraw, ImageFilter

import draw
from draw import draw_text, font, gradient_rounded, hexcol, out, out_size, s, soft_shadow

# (top, bottom, edge, highlight, text, led) per look
DARK = (hexcol("#3b434c"), hexcol("#242a31"), hexcol("#07090b"), hexcol("#5a6571"),
        hexcol("#a9b3bd"), hexcol("#171b20"))
ORANGE = (hexcol("#ffae4d"), hexcol("#e8720a"), hexcol("#4a2200"), hexcol("#ffd6a3"),
          hexcol("#2a1200"), hexcol("#fff4e0"))
BLUE = (hexcol("#4fb0ff"), hexcol("#1a6fd0"), hexcol("#06233f"), hexcol("#b0dcff"),
        hexcol("#ffffff"), hexcol("#f0f8ff"))


def _body(size, look, radius=5, inset=1.0):
    """A raised rounded key on a transparent canvas, supersampled."""
    w, h = size
    top, bottom, edge, light, _, _ = look
    img = Image.new("RGBA", (s(w), s(h)), (0, 0, 0, 0))
    box = (s(inset), s(inset), s(w - inset), s(h - inset))
    soft_shadow(img, (box[0], box[1] + s(0.5), box[2], box[3] - s(0.5)), s(radius), s(0.8),
                (0, 0, 0, 150), offset=(0, s(0.7)))
    gradient_rounded(img, box, s(radius), [(0.0, edge), (1.0, edge)])
    b1 = (box[0] + s(1), box[1] + s(1), box[2] - s(1), box[3] - s(1))
    gradient_rounded(img, b1, s(radius - 1), [(0.0, light), (0.18, top), (1.0, bottom)])
    b2 = (b1[0], b1[1] + s(1.2), b1[2], b1[3])
    gradient_rounded(img, b2, s(radius - 1), [(0.0, top), (1.0, bottom)])
    return img


def _led(img, cx, cy, look):
    r = 2.6
    lit = look is not DARK
    d = ImageDraw.Draw(img)
    if lit:
        glow = Image.new("L", img.size, 0)
        ImageDraw.Draw(glow).ellipse((s(cx - r - 1), s(cy - r - 1), s(cx + r + 1), s(cy + r + 1)),
                                     fill=210)
        glow = glow.filter(ImageFilter.GaussianBlur(s(1.6)))
        layer = Image.new("RGBA", img.size, hexcol("#ffffff")[:3] + (0,))
        layer.putalpha(glow)
        img.alpha_composite(layer)
    d.ellipse((s(cx - r - 0.8), s(cy - r - 0.8), s(cx + r + 0.8), s(cy + r + 0.8)),
              fill=look[2] if not lit else (0, 0, 0, 90))
    d.ellipse((s(cx - r), s(cy - r), s(cx + r), s(cy + r)), fill=look[5])


def toggle(size, text, look):
    """BYPASS / MONO switch: a key with an indicator light and its name."""
    w, h = size
    img = _body(size, look)
    _led(img, 11.5, h / 2.0, look)
    img = img.resize(out_size(size), Image.BOX)
    fnt = font("Bold", 10)
    shadow = (0, 1, hexcol("#0b0d10")) if look is DARK else None
    draw_text(img, ((w + 18) / 2.0, h / 2.0), text, fnt, look[4], anchor="mc", tracking=1.0,
              shadow=shadow)
    return img


def save_button(background_patch, lit):
    """SAVE key on the background it covers (the picture has no alpha)."""
    w, h = (v // draw.SCALE for v in background_patch.size)
    look = BLUE if lit else DARK
    key = _body((w, h), look, radius=4, inset=1.0).resize(background_patch.size, Image.BOX)
    img = background_patch.convert("RGBA")
    img.alpha_composite(key)
    draw_text(img, (w / 2.0, h / 2.0), "SAVE", font("Bold", 11), look[4], anchor="mc",
              tracking=2.2, shadow=(0, 1, hexcol("#0b0d10")) if not lit else None)
    return img.convert("RGB")


def padlock(closed):
    """16 x 16 padlock: closed and lit blue, or open and grey."""
    k = 8 * draw.SCALE
    n = 16 * k
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    colour = hexcol("#49adff") if closed else hexcol("#8794a1")
    dark = hexcol("#0a2036") if closed else hexcol("#1a1f25")
    d = ImageDraw.Draw(img)
    # shackle
    sw = 1.7 * k
    sx0, sx1 = 4.6 * k, 11.4 * k
    top = 1.4 * k if closed else 0.4 * k
    leg = 7.8 * k if closed else 6.0 * k
    d.arc((sx0, top, sx1, top + (sx1 - sx0)), 180, 360, fill=colour, width=int(sw))
    mid = top + (sx1 - sx0) / 2.0
    d.rectangle((sx0, mid, sx0 + sw, leg), fill=colour)      # left leg
    if closed:
        d.rectangle((sx1 - sw, mid, sx1, leg), fill=colour)
    else:
        # open: the shackle sits raised and its right leg stops short of the body
        d.rectangle((sx1 - sw, mid, sx1, mid + 1.2 * k), fill=colour)
    # body
    body = (2.6 * k, 7.0 * k, 13.4 * k, 15.2 * k)
    d.rounded_rectangle(body, radius=int(1.6 * k), fill=colour)
    # keyhole
    cx = 8 * k
    d.ellipse((cx - 1.2 * k, 9.3 * k, cx + 1.2 * k, 11.7 * k), fill=dark)
    d.rectangle((cx - 0.5 * k, 11.0 * k, cx + 0.5 * k, 13.2 * k), fill=dark)
    return img.resize(out_size((16, 16)), Image.BOX)


def maker_logo(lit):
    """79 x 30 logo key for the maker Brellmark: a ring mark and the name."""
    w, h = 79, 30
    img = Image.new("RGBA", (s(w), s(h)), (0, 0, 0, 0))
    colour = hexcol("#63bfff") if lit else hexcol("#9aa7b4")
    # mark: a ring with two stacked bars, like the letter B laid in a circle
    cx, cy, r = 9.5, h / 2.0, 7.6
    mark = Image.new("RGBA", img.size, (0, 0, 0, 0))
    d = ImageDraw.Draw(mark)
    d.ellipse((s(cx - r), s(cy - r), s(cx + r), s(cy + r)), outline=colour, width=s(1.7))
    d.rounded_rectangle((s(cx - 3.4), s(cy - 4.3), s(cx + 3.0), s(cy - 0.8)), radius=s(1.7), fill=colour)
    d.rounded_rectangle((s(cx - 3.4), s(cy + 0.6), s(cx + 3.9), s(cy + 4.3)), radius=s(1.8), fill=colour)
    if lit:
        glow = mark.getchannel("A").filter(ImageFilter.GaussianBlur(s(2.2)))
        layer = Image.new("RGBA", img.size, hexcol("#1e8fff")[:3] + (0,))
        layer.putalpha(glow.point(lambda v: min(255, int(v * 1.6))))
        img.alpha_composite(layer)
    img.alpha_composite(mark)
    img = img.resize(out_size((w, h)), Image.BOX)
    text = "BRELLMARK"
    text_x = 20.5
    fnt = font("ExtraBold", 8)
    if lit:
        halo = Image.new("RGBA", out_size((w, h)), (0, 0, 0, 0))
        draw_text(halo, (text_x, cy), text, fnt, hexcol("#1e8fff"), anchor="lc", tracking=0.9)
        halo = halo.filter(ImageFilter.GaussianBlur(out(1.6)))
        img.alpha_composite(halo)
    draw_text(img, (text_x, cy), text, fnt, colour if not lit else hexcol("#d8eeff"), anchor="lc",
              tracking=0.9)
    return img
