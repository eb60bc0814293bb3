"""Knob film strips: 101 square frames stacked vertically.

Frame 0 is the minimum (indicator at 7:30 o'clock), frame 100 the maximum
(4:30 o'clock); the indicator sweeps 270 degrees clockwise and a lit arc
runs from the minimum to the indicator. Each frame is drawn at SS times its
size and reduced.
"""

import math

from PIL import Image, ImageDraw, ImageFilter

from draw import SS, hexcol, paste_fill, reduce_rgba, vertical_gradient

FRAMES = 101
START_DEG = -135.0   # clockwise from 12 o'clock
SWEEP_DEG = 270.0

# Proportions of the frame side N.
ARC_R = 0.36        # centre line of the value arc
ARC_W = 0.036
BODY_R = 0.305      # outer edge of the knurled skirt
CAP_R = 0.250       # the dished cap face
INDICATOR_IN, INDICATOR_OUT = 0.085, 0.228
INDICATOR_W = 0.030

TRACK = hexcol("#0a0e12")
TRACK_EDGE = hexcol("#2b3743")
LIT = hexcol("#36a3ff")
LIT_CORE = hexcol("#9fd8ff")
GLOW = hexcol("#1684ff")
POINTER = hexcol("#f4f9ff")


def angle_of(frame):
    return START_DEG + SWEEP_DEG * frame / (FRAMES - 1)


def polar(c, r, deg):
    a = math.radians(deg)
    return (c + r * math.sin(a), c - r * math.cos(a))


def _pil_angle(deg):
    # PIL measures from 3 o'clock, clockwise; ours from 12 o'clock, clockwise.
    return deg - 90.0


def _arc(draw, c, r, width, a0, a1, fill, caps=True):
    ro = r + width / 2.0
    draw.arc((c - ro, c - ro, c + ro, c + ro), _pil_angle(a0), _pil_angle(a1),
             fill=fill, width=int(round(width)))
    if caps:
        for a in (a0, a1):
            x, y = polar(c, r, a)
            h = width / 2.0
            draw.ellipse((x - h, y - h, x + h, y + h), fill=fill)


def _disc_mask(size, c, r):
    m = Image.new("L", (size, size), 0)
    ImageDraw.Draw(m).ellipse((c - r, c - r, c + r, c + r), fill=255)
    return m


class KnobPainter:
    """Paints the frames of one knob size; the parts that do not move are
    painted once."""

    def __init__(self, n):
        self.n = n
        self.m = n * SS
        self.c = self.m / 2.0
        self.under = self._paint_under()
        self.over = self._paint_over()

    def _u(self, fraction):
        return fraction * self.m

    def _paint_under(self):
        m, c, u = self.m, self.c, self._u
        img = Image.new("RGBA", (m, m), (0, 0, 0, 0))
        # Soft shadow of the knob body, a little below it.
        shadow = Image.new("L", (m, m), 0)
        r = u(BODY_R + 0.006)
        dy = u(0.022)
        ImageDraw.Draw(shadow).ellipse((c - r, c - r + dy, c + r, c + r + dy), fill=190)
        shadow = shadow.filter(ImageFilter.GaussianBlur(u(0.018)))
        layer = Image.new("RGBA", (m, m), (0, 0, 0, 0))
        layer.putalpha(shadow)
        img.alpha_composite(layer)
        # The groove the value arc runs in.
        d = ImageDraw.Draw(img)
        a0, a1 = START_DEG, START_DEG + SWEEP_DEG
        _arc(d, c, u(ARC_R), u(ARC_W) + u(0.012), a0, a1, TRACK_EDGE)
        _arc(d, c, u(ARC_R), u(ARC_W), a0, a1, TRACK)
        return img

    def _paint_over(self):
        m, c, u = self.m, self.c, self._u
        img = Image.new("RGBA", (m, m), (0, 0, 0, 0))
        # Knurled skirt: lit from above.
        skirt = vertical_gradient((m, m), [(0.0, hexcol("#000000")),
                                           (0.5 - BODY_R, hexcol("#5c6977")),
                                           (0.5, hexcol("#27303a")),
                                           (0.5 + BODY_R, hexcol("#0c1014")),
                                           (1.0, hexcol("#000000"))])
        paste_fill(img, skirt, _disc_mask(m, c, u(BODY_R)))
        # Dark ring between skirt and cap.
        d = ImageDraw.Draw(img)
        r = u(CAP_R + 0.012)
        d.ellipse((c - r, c - r, c + r, c + r), fill=hexcol("#0d1116"))
        # Dished cap: darker at the top, catching light at the bottom edge.
        cap = vertical_gradient((m, m), [(0.0, hexcol("#000000")),
                                         (0.5 - CAP_R, hexcol("#1f262e")),
                                         (0.5, hexcol("#2a323c")),
                                         (0.5 + CAP_R, hexcol("#3d4854")),
                                         (1.0, hexcol("#000000"))])
        paste_fill(img, cap, _disc_mask(m, c, u(CAP_R)))
        return img

    def frame(self, index):
        m, c, u = self.m, self.c, self._u
        angle = angle_of(index)
        img = self.under.copy()
        if index > 0:
            lit = Image.new("L", (m, m), 0)
            _arc(ImageDraw.Draw(lit), c, u(ARC_R), u(ARC_W) * 0.78, START_DEG, angle, 255)
            glow = lit.filter(ImageFilter.GaussianBlur(u(0.022)))
            layer = Image.new("RGBA", (m, m), GLOW[:3] + (0,))
            layer.putalpha(glow.point(lambda v: min(255, int(v * 1.1))))
            img.alpha_composite(layer)
            d = ImageDraw.Draw(img)
            _arc(d, c, u(ARC_R), u(ARC_W) * 0.78, START_DEG, angle, LIT)
            _arc(d, c, u(ARC_R), u(ARC_W) * 0.28, START_DEG, angle, LIT_CORE)
        img.alpha_composite(self.over)
        self._knurl(img, angle)
        self._pointer(img, angle)
        return reduce_rgba(img, (self.n, self.n))

    def _knurl(self, img, angle):
        c, u = self.c, self._u
        grooves = Image.new("RGBA", img.size, (0, 0, 0, 0))
        d = ImageDraw.Draw(grooves)
        r0, r1 = u(CAP_R + 0.022), u(BODY_R - 0.006)
        for k in range(40):
            a = angle + k * 9.0
            d.line([polar(c, r0, a), polar(c, r1, a)], fill=(6, 9, 12, 150), width=int(u(0.009)))
        img.alpha_composite(grooves)

    def _pointer(self, img, angle):
        c, u = self.c, self._u
        m = self.m
        p0, p1 = polar(c, u(INDICATOR_IN), angle), polar(c, u(INDICATOR_OUT), angle)
        w = u(INDICATOR_W)

        def stroke(draw, width, fill):
            draw.line([p0, p1], fill=fill, width=int(round(width)))
            for x, y in (p0, p1):
                h = width / 2.0
                draw.ellipse((x - h, y - h, x + h, y + h), fill=fill)

        glow = Image.new("L", (m, m), 0)
        stroke(ImageDraw.Draw(glow), w * 1.6, 150)
        glow = glow.filter(ImageFilter.GaussianBlur(u(0.02)))
        layer = Image.new("RGBA", (m, m), GLOW[:3] + (0,))
        layer.putalpha(glow)
        img.alpha_composite(layer)
        stroke(ImageDraw.Draw(img), w, POINTER)


def render_strip(n):
    painter = KnobPainter(n)
    strip = Image.new("RGBA", (n, n * FRAMES), (0, 0, 0, 0))
    for i in range(FRAMES):
        strip.paste(painter.frame(i), (0, i * n))
    return strip
