#!/usr/bin/env python3
"""Writes the engine's own art: the program icon (resources/setup_icon.ico,
32x32 and 16x16, 16 colours) and the folder browser's image strip
(resources/folder_images.bmp, 32x16, 16 colours: a yellow folder and a grey
drive on white). The output is byte-for-byte the same on every run; run it
from anywhere after changing a picture and commit the results with it."""
import os
import struct

# The 16-colour palette of Windows, in index order.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
# Letters used in the pictures below; ' ' is transparent (icons only).
COLOURS = {'k': 0, 'o': 3, 'n': 4, 's': 7, 'g': 8, 'l': 10, 'y': 11, 'b': 12, 'c': 14, 'w': 15, '.': 15, ' ': 0}

FOLDER = [
    "................",
    "................",
    "..kkkkk.........",
    ".kyyyyyk........",
    ".kywwwwykkkkkkk.",
    ".kyyyyyyyyyyyyok",
    ".kywwwwwwwwwwyok",
    ".kyyyyyyyyyyyyok",
    ".kyyyyyyyyyyyyok",
    ".kyyyyyyyyyyyyok",
    ".kyyyyyyyyyyyyok",
    ".kyyyyyyyyyyyyok",
    ".koooooooooooook",
    "..kkkkkkkkkkkkk.",
    "................",
    "................",
]

DRIVE = [
    "................",
    "................",
    "................",
    "................",
    "..kkkkkkkkkkkk..",
    ".kwwwwwwwwwwwwgk",
    ".kwsssssssssssgk",
    ".kwsssssssssssgk",
    ".kggggggggggggkk",
    ".kwsssssssssssgk",
    ".kwsggggggsslsgk",
    ".kwsssssssssssgk",
    ".kggggggggggggkk",
    "..kkkkkkkkkkkk..",
    "................",
    "................",
]

# The program icon: a box being filled, an arrow pointing into it.
ICON_32 = [
    "                                ",
    "             kkkkkk             ",
    "             kbbbbk             ",
    "             kbccbk             ",
    "             kbccbk             ",
    "             kbccbk             ",
    "             kbccbk             ",
    "             kbccbk             ",
    "             kbccbk             ",
    "         kkkkkbccbkkkkk         ",
    "          kbbbbccbbbbk          ",
    "           kbbbccbbbk           ",
    "            kbbccbbk            ",
    "   kkkkkkkkkkkbccbkkkkkkkkkkk   ",
    "  koyyyyyyyyyykbbkyyyyyyyyyyok  ",
    " koyyyyyyyyyyyykkyyyyyyyyyyyyok ",
    " kooooooooooooooooooooooooooook ",
    " kyyyyyyyyyyyyyyyyyyyyyyyyyyyok ",
    " kywwyyyyyyyyyyyyyyyyyyyyyyyyok ",
    " kywyyyyyyyyyyyyyyyyyyyyyyyyyok ",
    " kyyyyyyyyyyyyyyyyyyyyyyyyyyyok ",
    " kyyyyyyyyyykkkkkkkkyyyyyyyyyok ",
    " kyyyyyyyyyykwwwwwwkyyyyyyyyyok ",
    " kyyyyyyyyyykkkkkkkkyyyyyyyyyok ",
    " kyyyyyyyyyyyyyyyyyyyyyyyyyyyok ",
    " kyyyyyyyyyyyyyyyyyyyyyyyyyyyok ",
    " kyyyyyyyyyyyyyyyyyyyyyyyyyyyok ",
    " kyyyyyyyyyyyyyyyyyyyyyyyyyyyok ",
    " kooooooooooooooooooooooooooook ",
    "  kkkkkkkkkkkkkkkkkkkkkkkkkkkk  ",
    "                                ",
    "                                ",
]

ICON_16 = [
    "      kkkk      ",
    "      kbck      ",
    "      kbck      ",
    "      kbck      ",
    "    kkkbckkk    ",
    "     kbbcbk     ",
    "  kkkkkbckkkkk  ",
    " koyyyykkyyyyok ",
    " kooooooooooook ",
    " kyyyyyyyyyyyok ",
    " kywyyyyyyyyyok ",
    " kyyyykkkkyyyok ",
    " kyyyykwwkyyyok ",
    " kyyyyyyyyyyyok ",
    " kooooooooooook ",
    "  kkkkkkkkkkkk  ",
]


def check(picture, width, height):
    assert len(picture) == height, picture
    for row in picture:
        assert len(row) == width, row


def palette_bytes():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)


def four_bit_rows(picture):
    """Bottom-up rows of 4-bit pixels, each padded to four bytes."""
    out = b""
    for row in reversed(picture):
        indexes = [COLOURS[c] for c in row]
        packed = bytes((indexes[i] << 4) | indexes[i + 1] for i in range(0, len(indexes), 2))
        out += packed + b"\0" * (-len(packed) % 4)
    return out


def mask_rows(picture):
    """Bottom-up rows of the AND mask: 1 where the icon is transparent."""
    out = b""
    for row in reversed(picture):
        bits = [1 if c == ' ' else 0 for c in row]
        packed = bytes(sum(bits[i + j] << (7 - j) for j in range(8)) for i in range(0, len(bits), 8))
        out += packed + b"\0" * (-len(packed) % 4)
    return out


def info_header(width, height, image_size):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, image_size, 0, 0, 16, 0)


def icon_image(picture):
    size = len(picture)
    check(picture, size, size)
    xor, mask = four_bit_rows(picture), mask_rows(picture)
    return info_header(size, size * 2, len(xor) + len(mask)) + palette_bytes() + xor + mask


def write_icon(path, pictures):
    images = [icon_image(p) for p in pictures]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    for picture, image in zip(pictures, images):
        size = len(picture)
        entries += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
    with open(path, "wb") as f:
        f.write(header + entries + b"".join(images))


def write_strip(path, pictures):
    check(pictures[0], 16, 16)
    check(pictures[1], 16, 16)
    strip = [a + b for a, b in zip(*pictures)]
    pixels = four_bit_rows(strip)
    info = info_header(32, 16, len(pixels)) + palette_bytes()
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(path, "wb") as f:
        f.write(file_header + info + pixels)


def main():
    resources = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources")
    write_icon(os.path.join(resources, "setup_icon.ico"), [ICON_32, ICON_16])
    write_strip(os.path.join(resources, "folder_images.bmp"), [FOLDER, DRIVE])


if __name__ == "__main__":
    main()
