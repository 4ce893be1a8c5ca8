#!/usr/bin/env python3
"""Draws quorvel's icon, a signal lamp lit red, and writes it as a Windows .ico.

    draw-icon.py OUT.ico

Sizes 16, 24, 32 and 48 are 32-bit bitmaps, which every Windows shows; 256 is
a PNG, which Vista and later use for large views. Each pixel is the average
of 8 x 8 samples (3 x 3 at 256, where a pixel is small), so edges are
smooth at every size. Python's standard
library only.
"""

import math
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 256)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def sample(x, y):
    """The colour (r, g, b, a, each 0..1) of the point x, y in the unit square, y down."""
    # The dome: a circle whose lower part the base hides.
    cx, cy, r = 0.5, 0.47, 0.31
    d = math.hypot(x - cx, y - cy)
    # The base the dome stands on.
    if 0.70 <= y <= 0.90 and 0.16 <= x <= 0.84:
        shade = 0.30 - 0.12 * (y - 0.70) / 0.20
        return (shade, shade, shade + 0.03, 1.0)
    if 0.66 <= y < 0.70 and 0.22 <= x <= 0.78:
        return (0.45, 0.45, 0.48, 1.0)
    if d <= r and y < 0.66:
        # Lit from inside: bright near the upper left, deep red at the rim.
        glow = max(0.0, 1.0 - math.hypot(x - 0.42, y - 0.38) / (r * 1.25))
        col = mix((0.62, 0.02, 0.02), (1.0, 0.80, 0.55), glow ** 1.6)
        return (*col, 1.0)
    # Rays around the upper half, for the light.
    ang = math.atan2(y - cy, x - cx)
    if r + 0.05 <= d <= r + 0.16 and y < cy:
        for k in range(5):
            ray = math.pi + k * math.pi / 4
            if abs(math.remainder(ang - ray, 2 * math.pi)) < 0.09:
                return (1.0, 0.72, 0.10, 1.0)
    return (0.0, 0.0, 0.0, 0.0)


def draw(n):
    """Rows top to bottom of (r, g, b, a) bytes, straight alpha."""
    samples = 8 if n <= 48 else 3
    rows = []
    for py in range(n):
        row = []
        for px in range(n):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    r, g, b, a = sample((px + (sx + 0.5) / samples) / n, (py + (sy + 0.5) / samples) / n)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            a = acc[3] / (samples * samples)
            if a == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(255 * c / acc[3]) for c in acc[:3]) + (round(255 * a),))
        rows.append(row)
    return rows


def bitmap(rows):
    """A 32-bit DIB as an .ico entry: header, BGRA rows bottom up, an all-zero AND mask."""
    n = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    mask_row = ((n + 31) // 32) * 4
    return header + pixels + bytes(mask_row * n)


def png(rows):
    n = len(rows)
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: draw-icon.py OUT.ico")
    images = [png(draw(n)) if n >= 256 else bitmap(draw(n)) for n in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
