"""The editor backgrounds: BG.png (active) and BG_OFF.png (bypassed).

Both are 600 x 775 RGB. Shapes are painted supersampled and reduced, text
is set at the final size. Every caption sits where no control paints: in
the free corners and the bottom gap of the knob frames, beside the value
boxes, or on the plain panel.
"""

from PIL import Image, ImageChops, ImageDraw, ImageFilter

import knobs
import layout as L
from draw import (draw_text, font, gradient_rounded, hexcol, mix, noise_layer, out, out_size, reduce, s,
                  sbox, soft_shadow, text_size, vertical_gradient)

CHASSIS_TOP = hexcol("#171d24")
CHASSIS_BOTTOM = hexcol("#10151a")
PLATE_TOP = hexcol("#26303b")
PLATE_BOTTOM = hexcol("#1e262f")
PLATE_EDGE = hexcol("#080b0e")
PLATE_HIGHLIGHT = hexcol("#3a4654")

HEADING = hexcol("#8497aa")
ACCENT = hexcol("#2f95f0")
CAPTION = hexcol("#d5dde6")
SCALE_MARK = hexcol("#8194a7")

FIELD = hexcol("#090d11")
FIELD_LIGHT = hexcol("#2f3b48")

BAR_TOP, BAR_BOTTOM = hexcol("#2d86d8"), hexcol("#1a5d9e")
BAR_EDGE, BAR_LIGHT = hexcol("#0a2743"), hexcol("#68b4f4")
BAR_OFF_TOP, BAR_OFF_BOTTOM = hexcol("#2c3641"), hexcol("#232b34")
BAR_OFF_EDGE, BAR_OFF_LIGHT = hexcol("#0c1014"), hexcol("#3b4652")

PAD_CENTRE, PAD_RIM = hexcol("#10243a"), hexcol("#070f18")
PAD_MINOR, PAD_MAJOR, PAD_AXIS, PAD_BORDER = (hexcol("#142c44"), hexcol("#1b3d5e"),
                                              hexcol("#28598a"), hexcol("#3b85cf"))
BYPASS_ORANGE = hexcol("#ff8c1a")


def _cap_centre(knob, fy):
    """Editor coordinates of a point given in frame fractions."""
    x, y, w, _ = knob.frame
    return (x + w * fy[0], y + w * fy[1])


class BackgroundPainter:
    def __init__(self, bypassed):
        self.bypassed = bypassed
        self.hi = Image.new("RGBA", (s(L.WIDTH), s(L.HEIGHT)), (0, 0, 0, 255))

    # ---- shapes, supersampled -------------------------------------------

    def paint_shapes(self):
        self._chassis()
        self._title_bar()
        for _, box in L.PANELS:
            self._plate(box)
        for knob in L.KNOBS:
            self._field(knob.value_box)
        for _, box in L.PAD_VALUE_BOXES:
            self._field(box)
        for letter, box, side in L.MENUS:
            self._menu_bar(box, side)
        for caption, box in L.PAD_VALUE_BOXES:
            self._axis_arrows(caption, box)
        self._title_mark()
        self._pad()
        self._footer()

    def _chassis(self):
        grad = vertical_gradient(self.hi.size, [(0.0, CHASSIS_TOP), (1.0, CHASSIS_BOTTOM)])
        self.hi.alpha_composite(grad)

    def _title_bar(self):
        box = (0, 0, s(L.WIDTH), s(L.TITLE_BAR_H))
        grad = vertical_gradient((box[2], box[3]), [(0.0, hexcol("#28323d")),
                                                    (0.08, hexcol("#212a34")),
                                                    (1.0, hexcol("#141a20"))])
        self.hi.alpha_composite(grad)
        d = ImageDraw.Draw(self.hi)
        d.rectangle((0, s(L.TITLE_BAR_H) - s(1), s(L.WIDTH), s(L.TITLE_BAR_H)), fill=hexcol("#06080a"))
        d.rectangle((0, s(L.TITLE_BAR_H), s(L.WIDTH), s(L.TITLE_BAR_H + 1)), fill=hexcol("#222a33"))
        # A thin blue line, brightest in the middle, under the product name.
        x0, x1 = L.WIDTH / 2.0 - 110, L.WIDTH / 2.0 + 110
        glow = Image.new("L", self.hi.size, 0)
        gd = ImageDraw.Draw(glow)
        y = s(L.TITLE_BAR_H) - s(1)
        gd.rectangle((s(x0), y, s(x1), y + s(1)), fill=255)
        glow = glow.filter(ImageFilter.GaussianBlur(s(2.5)))
        layer = Image.new("RGBA", self.hi.size, ACCENT[:3] + (0,))
        layer.putalpha(glow.point(lambda v: int(v * 0.55)))
        self.hi.alpha_composite(layer)
        line = Image.new("L", (s(x1 - x0), 1), 0)
        for x in range(line.size[0]):
            t = abs(x / (line.size[0] - 1) * 2 - 1)
            line.putpixel((x, 0), int(255 * max(0.0, 1 - t) ** 0.7))
        row = Image.new("RGBA", (line.size[0], s(1)), ACCENT[:3] + (0,))
        row.putalpha(line.resize(row.size))
        self.hi.alpha_composite(row, (s(x0), y))
        # Screw heads at both ends of the title bar.
        for cx in (11, 589):
            self._screw(cx, 25)

    def _screw(self, cx, cy):
        r = 4.2
        soft_shadow(self.hi, sbox((cx - r, cy - r, cx + r, cy + r)), 0, s(1.2),
                    (0, 0, 0, 200), offset=(0, s(0.8)), shape="ellipse")
        head = vertical_gradient((s(2 * r), s(2 * r)), [(0.0, hexcol("#6d7a88")),
                                                        (1.0, hexcol("#20272f"))])
        m = Image.new("L", head.size, 0)
        ImageDraw.Draw(m).ellipse((0, 0, head.size[0] - 1, head.size[1] - 1), fill=255)
        layer = Image.new("RGBA", head.size, (0, 0, 0, 0))
        layer.paste(head, (0, 0), m)
        d = ImageDraw.Draw(layer)
        c = head.size[0] / 2.0
        d.line([(c - s(2.6), c - s(1.4)), (c + s(2.6), c + s(1.4))], fill=hexcol("#161b21"),
               width=s(1.1))
        self.hi.alpha_composite(layer, (s(cx - r), s(cy - r)))

    def _plate(self, box):
        b = sbox(box)
        soft_shadow(self.hi, b, s(6), s(3), (0, 0, 0, 170), offset=(0, s(1.5)))
        gradient_rounded(self.hi, (b[0] - s(1), b[1] - s(1), b[2] + s(1), b[3] + s(1)),
                         s(7), [(0.0, PLATE_EDGE), (1.0, PLATE_EDGE)])
        gradient_rounded(self.hi, b, s(6), [(0.0, PLATE_HIGHLIGHT), (1.0, hexcol("#1a2129"))])
        inner = (b[0] + s(1), b[1] + s(1), b[2] - s(1), b[3] - s(1))
        gradient_rounded(self.hi, inner, s(5), [(0.0, PLATE_TOP), (1.0, PLATE_BOTTOM)])

    def _field(self, box, radius=3):
        x, y, w, h = box
        b = sbox((x, y, x + w, y + h))
        # light lip below, dark recess, inner shadow along the top
        gradient_rounded(self.hi, (b[0] - s(1), b[1] - s(1), b[2] + s(1), b[3] + s(1)), s(radius + 1),
                         [(0.0, hexcol("#05070a")), (0.6, hexcol("#10161c")), (1.0, FIELD_LIGHT)])
        gradient_rounded(self.hi, b, s(radius), [(0.0, hexcol("#030507")), (0.25, FIELD),
                                                 (1.0, hexcol("#0c1117"))])

    def _menu_bar(self, box, side):
        x, y, w, h = box
        cell = 16
        rim = 3
        if side == "left":
            bar = (x - cell - rim + 2, y - rim, x + w + rim, y + h + rim)
        else:
            bar = (x - rim, y - rim, x + w + cell + rim - 2, y + h + rim)
        top, bottom, edge, light = ((BAR_OFF_TOP, BAR_OFF_BOTTOM, BAR_OFF_EDGE, BAR_OFF_LIGHT)
                                    if self.bypassed else (BAR_TOP, BAR_BOTTOM, BAR_EDGE, BAR_LIGHT))
        b = sbox(bar)
        soft_shadow(self.hi, b, s(4), s(2.5), (0, 0, 0, 160), offset=(0, s(1)))
        gradient_rounded(self.hi, (b[0] - s(1), b[1] - s(1), b[2] + s(1), b[3] + s(1)), s(5),
                         [(0.0, edge), (1.0, edge)])
        gradient_rounded(self.hi, b, s(4), [(0.0, light), (0.12, top), (1.0, bottom)])
        # The menu draws its own box; give it a dark seat so its edge reads cleanly.
        seat = sbox((x - 1, y - 1, x + w + 1, y + h + 1))
        ImageDraw.Draw(self.hi).rectangle(seat, fill=edge)

    def _axis_arrows(self, caption, box):
        """Small arrows either side of the X and Y captions: the direction in
        which that value grows on the pad."""
        x, y, w, _ = box
        cx, cy = x + w / 2.0, y - 10
        for sign in (-1, 1):
            if caption == "X":
                self._arrow((cx + sign * 17, cy), (sign, 0))
            else:
                self._arrow((cx + sign * 17, cy), (0, -sign))

    def _arrow(self, centre, direction, length=11.0, colour=hexcol("#4f9fe6")):
        cx, cy = centre
        dx, dy = direction
        half = length / 2.0
        tail = (cx - dx * half, cy - dy * half)
        point = (cx + dx * half, cy + dy * half)
        base = (point[0] - dx * 4.5, point[1] - dy * 4.5)
        px, py = -dy, dx
        d = ImageDraw.Draw(self.hi)
        d.line([(s(tail[0]), s(tail[1])), (s(base[0] + dx), s(base[1] + dy))], fill=colour, width=s(1.3))
        d.polygon([(s(point[0]), s(point[1])),
                   (s(base[0] + px * 3), s(base[1] + py * 3)),
                   (s(base[0] - px * 3), s(base[1] - py * 3))], fill=colour)

    def _title_mark(self):
        """A small ringed planet left of the product name."""
        cx, cy = self._title_mark_centre()
        size = s(40)
        c = size / 2.0
        ring_box = (c - s(14), c - s(4.6), c + s(14), c + s(4.6))
        ring = Image.new("RGBA", (size, size), (0, 0, 0, 0))
        ImageDraw.Draw(ring).ellipse(ring_box, outline=hexcol("#3d9eff"), width=s(1.7))
        front = ring.copy()
        clip = Image.new("L", ring.size, 0)
        ImageDraw.Draw(clip).rectangle((0, c, size, size), fill=255)
        front.putalpha(ImageChops.multiply(front.getchannel("A"), clip))
        tilt = 18
        ring = ring.rotate(tilt, resample=Image.BICUBIC)
        front = front.rotate(tilt, resample=Image.BICUBIC)
        ball = Image.new("RGBA", (size, size), (0, 0, 0, 0))
        bd = ImageDraw.Draw(ball)
        bd.ellipse((c - s(6.5), c - s(6.5), c + s(6.5), c + s(6.5)), fill=hexcol("#8fcbff"))
        bd.ellipse((c - s(5.6), c - s(6.2), c + s(5.0), c + s(4.2)), fill=hexcol("#e6f4ff"))
        glow = Image.new("RGBA", (size, size), (0, 0, 0, 0))
        glow.alpha_composite(ring)
        glow.alpha_composite(ball)
        glow = glow.filter(ImageFilter.GaussianBlur(s(2.2)))
        origin = (s(cx) - size // 2, s(cy) - size // 2)
        for layer in (glow, ring, ball, front):
            self.hi.alpha_composite(layer, origin)

    def _title_mark_centre(self):
        _, _, _, start = self._title_metrics()
        return (start - 18, L.TITLE_BAR_H / 2.0)

    def _title_metrics(self):
        bold, light = font("Bold", 22), font("Light", 22)
        gap, mark = 7, 32
        w1 = text_size(bold, "Quorvelle", 0.3)
        w2 = text_size(light, "Free", 0.3)
        start = L.WIDTH / 2.0 - (mark + w1 + gap + w2) / 2.0 + mark
        return bold, light, (w1, gap, w2), start

    def _pad(self):
        x0, y0, n = L.PAD_X, L.PAD_Y, L.PAD_SIZE
        x1, y1 = x0 + n, y0 + n
        bezel = (x0 - 7, y0 - 7, x1 + 8, y1 + 8)
        b = sbox(bezel)
        gradient_rounded(self.hi, b, s(6), [(0.0, hexcol("#06080b")), (0.5, hexcol("#0e1318")),
                                            (1.0, hexcol("#364352"))])
        inner = sbox((x0 - 5, y0 - 5, x1 + 6, y1 + 6))
        gradient_rounded(self.hi, inner, s(4), [(0.0, hexcol("#040608")), (1.0, hexcol("#0a0f14"))])
        if self.bypassed:
            self._pad_dark(x0, y0, x1, y1)
        else:
            self._pad_lit(x0, y0, x1, y1)

    def _pad_lit(self, x0, y0, x1, y1):
        size = (s(x1 - x0 + 1), s(y1 - y0 + 1))
        # radial glow: centre brighter than the rim
        small = Image.new("RGBA", (64, 64))
        px = []
        for j in range(64):
            for i in range(64):
                dx, dy = (i - 31.5) / 31.5, (j - 31.5) / 31.5
                t = min(1.0, (dx * dx + dy * dy) ** 0.5 / 1.30)
                px.append(mix(PAD_CENTRE, PAD_RIM, t ** 1.2))
        small.putdata(px)
        self.hi.alpha_composite(small.resize(size, Image.BICUBIC), (s(x0), s(y0)))
        d = ImageDraw.Draw(self.hi)
        n = y1 - y0
        steps = 16
        for k in range(1, steps):
            pos = k * n / steps
            colour = PAD_AXIS if k == steps // 2 else (PAD_MAJOR if k % 4 == 0 else PAD_MINOR)
            xs = s(x0 + pos)
            ys = s(y0 + pos)
            d.rectangle((xs, s(y0), xs + s(1) - 1, s(y1 + 1) - 1), fill=colour)
            d.rectangle((s(x0), ys, s(x1 + 1) - 1, ys + s(1) - 1), fill=colour)
        # border lines on x 172 / 427 and y 297 / 552
        for xx in (x0, x1):
            d.rectangle((s(xx), s(y0), s(xx + 1) - 1, s(y1 + 1) - 1), fill=PAD_BORDER)
        for yy in (y0, y1):
            d.rectangle((s(x0), s(yy), s(x1 + 1) - 1, s(yy + 1) - 1), fill=PAD_BORDER)

    def _pad_dark(self, x0, y0, x1, y1):
        d = ImageDraw.Draw(self.hi)
        d.rectangle((s(x0), s(y0), s(x1 + 1) - 1, s(y1 + 1) - 1), fill=hexcol("#1b2129"))
        d.rectangle((s(x0 + 1), s(y0 + 1), s(x1) - 1, s(y1) - 1), fill=hexcol("#06080a"))

    def _footer(self):
        x, y, w, h = L.PRESET_FIELD
        self._field((x, y, w, h), radius=3)
        sx, sy, sw, sh = L.SAVE_BUTTON
        b = sbox((sx - 4, sy + 1, sx + sw + 4, L.HEIGHT + 4))
        gradient_rounded(self.hi, b, s(4), [(0.0, hexcol("#05070a")), (1.0, hexcol("#0b0f13"))])

    # ---- text, final size ---------------------------------------------------

    def paint_text(self, img):
        self._title(img)
        for heading, box in L.PANELS:
            self._heading(img, heading, box)
        for knob in L.KNOBS:
            self._knob_marks(img, knob)
        for letter, box, side in L.MENUS:
            self._bar_letter(img, letter, box, side)
        for caption, (x, y, w, h) in L.PAD_VALUE_BOXES:
            draw_text(img, (x + w / 2.0, y - 10), caption, font("Bold", 12), CAPTION, anchor="mc",
                      shadow=(0, 1, hexcol("#05080b")))
        lx, ly, lw, lh = L.MIX_LOCK_BUTTON
        draw_text(img, (lx - 4, ly + lh / 2.0), "LOCK", font("Bold", 9), SCALE_MARK,
                  anchor="rc", tracking=0.8)
        draw_text(img, (L.PRESET_CAPTION_RIGHT, L.PRESET_FIELD[1] + L.PRESET_FIELD[3] / 2.0),
                  "PRESET", font("SemiBold", 10), HEADING, anchor="rc", tracking=1.4)
        if self.bypassed:
            self._bypassed_legend(img)
        else:
            self._pad_corners(img)

    def _title(self, img):
        bold, light, (w1, gap, _), x = self._title_metrics()
        y = L.TITLE_BAR_H / 2.0
        draw_text(img, (x, y), "Quorvelle", bold, hexcol("#eef2f6"), anchor="lc", tracking=0.3,
                  shadow=(0, 1, hexcol("#07090c")))
        draw_text(img, (x + w1 + gap, y), "Free", light, hexcol("#45aaff"), anchor="lc",
                  tracking=0.3, shadow=(0, 1, hexcol("#07090c")))

    def _heading(self, img, text, box):
        x0, y0, x1, _ = box
        cx, cy = (x0 + x1) / 2.0, y0 + 9.5
        f = font("SemiBold", 10)
        w = draw_text(img, (cx, cy), text, f, HEADING, anchor="mc", tracking=2.0,
                      shadow=(0, 1, hexcol("#0d1116")))
        d = ImageDraw.Draw(img)
        for sign in (-1, 1):
            inner = cx + sign * (w / 2.0 + 8)
            outer = inner + sign * 18
            a, b = sorted((inner, outer))
            d.line([(round(out(a)), round(out(cy))), (round(out(b)), round(out(cy)))], fill=ACCENT[:3],
                   width=int(out(1)))

    def _knob_marks(self, img, knob):
        n = knob.size
        centre = 0.5
        size = 12 if n >= 160 else 11
        cx, cy = _cap_centre(knob, (centre, 0.9))
        draw_text(img, (cx, cy), knob.caption, font("Bold", size), CAPTION, anchor="mc",
                  tracking=1.2, shadow=(0, 1, hexcol("#0a0d11")))
        r = 0.47
        if knob.off_side:
            angle = knobs.START_DEG if knob.off_side == "min" else knobs.START_DEG + knobs.SWEEP_DEG
            px, py = knobs.polar(0.5, r, angle)
            draw_text(img, _cap_centre(knob, (px, py)), "OFF", font("Bold", 9), SCALE_MARK,
                      anchor="mc", tracking=0.6)
        if knob.level_marks:
            f = font("Bold", 13)
            for text, angle in (("\u2212", -45.0), ("+", 45.0)):
                px, py = knobs.polar(0.5, r, angle)
                draw_text(img, _cap_centre(knob, (px, py)), text, f, SCALE_MARK, anchor="mc")
            x, y, w, _ = knob.frame
            draw_text(img, (x + w / 2.0, y + 6), "0", font("Bold", 10), SCALE_MARK, anchor="mc")

    def _bar_letter(self, img, letter, box, side):
        x, y, w, h = box
        cx = x - 7 if side == "left" else x + w + 7
        colour = hexcol("#7a8795") if self.bypassed else hexcol("#ffffff")
        draw_text(img, (cx, y + h / 2.0), letter, font("Bold", 13), colour, anchor="mc",
                  shadow=(0, 1, hexcol("#0a1f36") if not self.bypassed else hexcol("#0b0e12")))

    def _pad_corners(self, img):
        x0, y0, n = L.PAD_X, L.PAD_Y, L.PAD_SIZE
        f = font("Bold", 10)
        colour = hexcol("#3a6d9f")
        inset = 9
        for letter, (px, py) in (("A", (x0 + inset, y0 + inset)), ("B", (x0 + n - inset, y0 + inset)),
                                 ("C", (x0 + n - inset, y0 + n - inset)),
                                 ("D", (x0 + inset, y0 + n - inset))):
            draw_text(img, (px, py), letter, f, colour, anchor="mc")

    def _bypassed_legend(self, img):
        cx = L.PAD_X + L.PAD_SIZE / 2.0
        cy = L.PAD_Y + L.PAD_SIZE / 2.0
        draw_text(img, (cx, cy), "PLUGIN BYPASSED", font("Bold", 17), BYPASS_ORANGE, anchor="mc",
                  tracking=1.5)

    def render(self):
        self.paint_shapes()
        img = reduce(self.hi, out_size((L.WIDTH, L.HEIGHT))).convert("RGB")
        grain = noise_layer(img.size, 7, 1.6)
        img = _add_grain(img, grain)
        self.paint_text(img)
        return img


def _add_grain(img, grain):
    return Image.merge("RGB", [ImageChops.add(ch, grain, offset=-128) for ch in img.split()])


def render(bypassed):
    return BackgroundPainter(bypassed).render()
