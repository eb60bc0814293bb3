"""Quorvelle.ico: the Windows application icon, the emblem without its name at 16, 32, 48 and 256
pixels in 32-bit colour; the 256-pixel image is stored as PNG, the smaller ones as bitmaps (which
every Windows version reads)."""

import io
import struct

from PIL import Image

import emblem

SIZES = (16, 32, 48, 256)


def _bitmap(image):
    """A 32-bit DIB as an icon stores it: BITMAPINFOHEADER with the doubled height, BGRA rows
    bottom-up, then the 1-bit AND mask (all zero: the alpha channel decides)."""
    size = image.width
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for y in reversed(range(size)):
        for x in range(size):
            r, g, b, a = image.getpixel((x, y))
            pixels += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    return header + bytes(pixels) + bytes(mask_row * size)


def _png(image):
    out = io.BytesIO()
    image.save(out, format="PNG", optimize=True)
    return out.getvalue()


def images():
    art = emblem.art(core_height=0.5).convert("RGBA")
    return [art.resize((s, s), Image.LANCZOS) for s in SIZES]


def ico_bytes():
    entries = [(img.width, _png(img) if img.width >= 256 else _bitmap(img)) for img in images()]
    out = bytearray(struct.pack("<HHH", 0, 1, len(entries)))
    offset = 6 + 16 * len(entries)
    for size, data in entries:
        side = 0 if size >= 256 else size  # 0 stands for 256
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in entries:
        out += data
    return bytes(out)
