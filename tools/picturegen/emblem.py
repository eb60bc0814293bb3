"""Quorvelle_512.png: the product picture, a space-and-echo emblem with the name."""

import random

from PIL import Image, ImageChops, ImageDraw, ImageFilter

from draw import draw_text, font, hexcol, mix, vertical_gradient

SIZE = 512
K = 2                   # painted at twice the size
N = SIZE * K


def _blob(canvas, cx, cy, rx, ry, colour, alpha, blur):
    m = Image.new("L", canvas.size, 0)
    ImageDraw.Draw(m).ellipse((cx - rx, cy - ry, cx + rx, cy + ry), fill=alpha)
    m = m.filter(ImageFilter.GaussianBlur(blur))
    layer = Image.new("RGBA", canvas.size, colour[:3] + (0,))
    layer.putalpha(m)
    canvas.alpha_composite(layer)


def _stars(canvas, rng, count):
    d = ImageDraw.Draw(canvas)
    for _ in range(count):
        x, y = rng.uniform(0, N), rng.uniform(0, N)
        r = rng.choice((0.8, 1.0, 1.2, 1.5, 2.0, 2.6)) * K / 2
        a = int(rng.uniform(90, 255))
        tint = mix(hexcol("#ffffff"), hexcol("#9fd2ff"), rng.random())
        d.ellipse((x - r, y - r, x + r, y + r), fill=tint[:3] + (a,))


def _rings(cx, cy):
    """Echo rings spreading from the core, like an orbit plane seen from
    above its edge; returned with their glow as one layer."""
    layer = Image.new("RGBA", (N, N), (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    for i in range(7):
        rx = (58 + i * 30) * K
        ry = rx * 0.36
        fade = 1.0 - i / 7.5
        colour = mix(hexcol("#8fd3ff"), hexcol("#3a5bff"), i / 6.0)
        d.ellipse((cx - rx, cy - ry, cx + rx, cy + ry), outline=colour[:3] + (int(235 * fade),),
                  width=max(2, int((3.2 - i * 0.3) * K)))
    glow = layer.filter(ImageFilter.GaussianBlur(5 * K))
    out = Image.new("RGBA", (N, N), (0, 0, 0, 0))
    out.alpha_composite(glow)
    out.alpha_composite(glow)
    out.alpha_composite(layer)
    return out


def _shaded_sphere(diameter):
    """A lit ball: bright spot up and to the left, deep blue at the far rim."""
    n = 96
    stops = [(0.0, hexcol("#ffffff")), (0.35, hexcol("#9fd6ff")), (0.75, hexcol("#2f7fe6")),
             (1.0, hexcol("#14328f"))]
    px = []
    for j in range(n):
        for i in range(n):
            dx, dy = (i + 0.5) / n - 0.34, (j + 0.5) / n - 0.30
            t = min(1.0, (dx * dx + dy * dy) ** 0.5 / 0.78)
            for k in range(len(stops) - 1):
                if t <= stops[k + 1][0]:
                    u = (t - stops[k][0]) / (stops[k + 1][0] - stops[k][0])
                    px.append(mix(stops[k][1], stops[k + 1][1], u))
                    break
    small = Image.new("RGBA", (n, n))
    small.putdata(px)
    return small.resize((diameter, diameter), Image.BICUBIC)


def art(core_height=0.40):
    """The emblem without its name: space, echo rings and the core, whose centre lies at
    `core_height` of the picture's height; a rounded square of SIZE pixels."""
    rng = random.Random(20240613)
    canvas = vertical_gradient((N, N), [(0.0, hexcol("#0b1533")), (0.55, hexcol("#070b1c")),
                                        (1.0, hexcol("#03050c"))])
    _blob(canvas, N * 0.30, N * 0.30, N * 0.32, N * 0.22, hexcol("#3b1f8f"), 120, 60 * K)
    _blob(canvas, N * 0.72, N * 0.42, N * 0.30, N * 0.20, hexcol("#0f5fbf"), 120, 60 * K)
    _blob(canvas, N * 0.50, N * 0.40, N * 0.18, N * 0.12, hexcol("#1d8fff"), 90, 40 * K)
    _stars(canvas, rng, 260)
    cx, cy = N * 0.5, N * core_height
    tilt = 10
    rings = _rings(cx, cy)
    front = rings.copy()
    clip = Image.new("L", canvas.size, 0)
    ImageDraw.Draw(clip).rectangle((0, int(cy), N, N), fill=255)
    front.putalpha(ImageChops.multiply(front.getchannel("A"), clip))
    canvas.alpha_composite(rings.rotate(tilt, resample=Image.BICUBIC, center=(cx, cy)))
    # the core: a bright sphere with a halo
    _blob(canvas, cx, cy, 70 * K, 70 * K, hexcol("#2f8fff"), 200, 26 * K)
    core = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
    r = 34 * K
    sphere = _shaded_sphere(2 * r)
    m = Image.new("L", sphere.size, 0)
    ImageDraw.Draw(m).ellipse((0, 0, 2 * r - 1, 2 * r - 1), fill=255)
    core.paste(sphere, (int(cx - r), int(cy - r)), m)
    canvas.alpha_composite(core)
    # the near half of the rings passes in front of the core
    canvas.alpha_composite(front.rotate(tilt, resample=Image.BICUBIC, center=(cx, cy)))

    # rounded-square outline of the picture, with a thin lit rim
    mask = Image.new("L", (N, N), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, N - 1, N - 1), radius=92 * K, fill=255)
    rim = Image.new("RGBA", (N, N), (0, 0, 0, 0))
    ImageDraw.Draw(rim).rounded_rectangle((K, K, N - 1 - K, N - 1 - K), radius=91 * K,
                                          outline=hexcol("#3f6fb5")[:3] + (150,), width=2 * K)
    canvas.alpha_composite(rim)
    canvas.putalpha(mask)
    return canvas.resize((SIZE, SIZE), Image.BOX)


def render():
    img = art()

    # name and edition
    title = font("Bold", 66)
    halo = Image.new("RGBA", img.size, (0, 0, 0, 0))
    draw_text(halo, (SIZE / 2.0, 392), "Quorvelle", title, hexcol("#2a8cff"), anchor="mc", tracking=0.5)
    halo = halo.filter(ImageFilter.GaussianBlur(9))
    img.alpha_composite(halo)
    draw_text(img, (SIZE / 2.0, 392), "Quorvelle", title, hexcol("#f2f7fc"), anchor="mc", tracking=0.5)
    sub = font("SemiBold", 20)
    w = draw_text(img, (SIZE / 2.0, 448), "FREE", sub, hexcol("#55b4ff"), anchor="mc", tracking=9)
    d = ImageDraw.Draw(img)
    for sign in (-1, 1):
        x0 = SIZE / 2.0 + sign * (w / 2.0 + 16)
        x1 = x0 + sign * 46
        d.line([(min(x0, x1), 448), (max(x0, x1), 448)], fill=hexcol("#2f6fb0"), width=2)
    return img
