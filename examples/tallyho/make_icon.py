#!/usr/bin/env python3
"""Draws Tallyho's icon, tallyho.ico: four tally strokes and a slash on a
green square, at 32 and 16 pixels, 32 bits per pixel. Run it here after a
change to the drawing and commit the file."""
import struct


def pixel(x, y, size):
    s = size / 32.0
    inside = 2 * s <= x < 30 * s and 2 * s <= y < 30 * s
    if not inside:
        return (0, 0, 0, 0)
    for k in range(4):
        if abs(x - (8 + 5 * k) * s) < 1.2 * s and 7 * s <= y < 25 * s:
            return (250, 250, 250, 255)
    if abs((y - 7 * s) - (25 * s - 7 * s) * (x - 5 * s) / (27 * s - 5 * s)) < 1.3 * s and 5 * s <= x < 27 * s:
        return (250, 210, 40, 255)
    return (40, 140, 70, 255)


def image(size):
    rows = []
    for y in range(size - 1, -1, -1):  # bottom-up rows
        for x in range(size):
            r, g, b, a = pixel(x + 0.5, y + 0.5, size)
            rows.append(struct.pack("BBBB", b, g, r, a))
    mask = b"\0" * (((size + 31) // 32) * 4 * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + b"".join(rows) + mask


images = [image(32), image(16)]
directory = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for size, data in zip((32, 16), images):
    directory += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open("tallyho.ico", "wb") as out:
    out.write(directory + b"".join(images))
