#!/usr/bin/env python3
"""Draws the application icon and writes every size the package needs.

A white microphone on a rounded square in the brand's blue. Each size is
drawn from the same shapes (signed distances, one-pixel antialiasing) rather
than scaled down, so the small icons stay sharp. Standard library only; the
output is deterministic, so running it again changes no file.

    python3 native/config/icons/make_icons.py
"""

import math
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
DESIGN = 512.0  # shapes are given on a 512 x 512 canvas

TOP = (0x2F, 0x6B, 0xFF)     # brand blue, lighter at the top
BOTTOM = (0x14, 0x3F, 0xC4)  # and deeper at the bottom
INK = (0xFF, 0xFF, 0xFF)


def rounded_square(x, y):
    half, radius = 240.0, 108.0
    qx = abs(x - 256.0) - (half - radius)
    qy = abs(y - 256.0) - (half - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def segment(x, y, ax, ay, bx, by, radius):
    dx, dy = bx - ax, by - ay
    t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
    t = min(max(t, 0.0), 1.0)
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) - radius


def lower_arc(x, y, cx, cy, radius, half_width):
    # The cradle under the capsule: the lower half of a ring, ends rounded.
    if y >= cy:
        return abs(math.hypot(x - cx, y - cy) - radius) - half_width
    return min(math.hypot(x - (cx - radius), y - cy), math.hypot(x - (cx + radius), y - cy)) - half_width


def wave(x, y, cx, cy, radius, half_width, side):
    # A short sound arc beside the microphone, on the given side (-1 or 1).
    angle = math.atan2(y - cy, (x - cx) * side)
    limit = 0.62
    if abs(angle) <= limit:
        return abs(math.hypot(x - cx, y - cy) - radius) - half_width
    ends = []
    for a in (-limit, limit):
        ex = cx + side * radius * math.cos(a)
        ey = cy + radius * math.sin(a)
        ends.append(math.hypot(x - ex, y - ey))
    return min(ends) - half_width


def microphone(x, y):
    return min(
        segment(x, y, 256, 170, 256, 250, 56),      # capsule
        lower_arc(x, y, 256, 250, 92, 15),          # cradle
        segment(x, y, 256, 342, 256, 384, 15),      # stem
        segment(x, y, 206, 386, 306, 386, 15),      # foot
        wave(x, y, 256, 240, 158, 14, -1),
        wave(x, y, 256, 240, 158, 14, 1),
    )


def coverage(distance, pixel):
    # Distance in design units; one output pixel of soft edge.
    return min(max(0.5 - distance / pixel, 0.0), 1.0)


def render(size):
    scale = DESIGN / size
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            x, y = (px + 0.5) * scale, (py + 0.5) * scale
            alpha = coverage(rounded_square(x, y), scale)
            if alpha == 0.0:
                row += b"\0\0\0\0"
                continue
            t = y / DESIGN
            colour = [TOP[i] + (BOTTOM[i] - TOP[i]) * t for i in range(3)]
            ink = coverage(microphone(x, y), scale)
            colour = [c + (INK[i] - c) * ink for i, c in enumerate(colour)]
            row += bytes(round(c) for c in colour) + bytes([round(alpha * 255)])
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    # Entries stored as PNG; the first one is the 32 x 32 picture.
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, picture in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(picture), offset + len(data))
        data += picture
    return header + entries + data


def icns(images):
    body = b"".join(kind + struct.pack(">I", 8 + len(picture)) + picture for kind, picture in images)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    pictures = {size: png(size, render(size)) for size in (16, 32, 48, 64, 128, 256, 512)}
    outputs = {
        "icon.png": pictures[512],
        "32x32.png": pictures[32],
        "128x128.png": pictures[128],
        "128x128@2x.png": pictures[256],
        "icon.ico": ico([(32, pictures[32]), (16, pictures[16]), (48, pictures[48]), (256, pictures[256])]),
        "icon.icns": icns([(b"ic11", pictures[32]), (b"ic12", pictures[64]), (b"ic07", pictures[128]),
                           (b"ic13", pictures[256]), (b"ic08", pictures[256]), (b"ic14", pictures[512]),
                           (b"ic09", pictures[512])]),
    }
    for name, data in outputs.items():
        (HERE / name).write_bytes(data)


if __name__ == "__main__":
    main()
