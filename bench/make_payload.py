#!/usr/bin/env python3
"""Writes the install benchmark's payload: FILES files of TOTAL bytes in all,
spread over FOLDERS folders; a third text-like, a third random, a third half
text and half random. The seed is fixed, so every run packs the same bytes."""
import os
import random
import sys

FILES = 2000
FOLDERS = 20
TOTAL = 200 * 1000 * 1000
SEED = 12

WORDS = ("setup install file folder program window version registry value key "
         "the of and to in is for with on as by from at this that which be are "
         "copy write read create delete path name size time data error user "
         "system menu start group link icon help guide page next back cancel").split()


def text_like(rng, size):
    # Words, numbers and line breaks: about what source files and documents look like.
    out = []
    length = 0
    while length < size:
        line = " ".join(rng.choices(WORDS, k=rng.randint(4, 14)))
        if rng.random() < 0.3:
            line += " %d" % rng.randint(0, 99999)
        out.append(line)
        length += len(line) + 2
    return "\r\n".join(out).encode()[:size]


def main():
    target = sys.argv[1]
    rng = random.Random(SEED)
    mean = TOTAL // FILES
    sizes = [rng.randint(mean // 8, 2 * mean - mean // 8) for _ in range(FILES)]
    scale = TOTAL / sum(sizes)
    sizes = [int(s * scale) for s in sizes]
    sizes[-1] += TOTAL - sum(sizes)
    for i, size in enumerate(sizes):
        kind = i % 3
        if kind == 0:
            content = text_like(rng, size)
        elif kind == 1:
            content = rng.randbytes(size)
        else:
            content = text_like(rng, size - size // 2) + rng.randbytes(size // 2)
        folder = os.path.join(target, "Data%02d" % (i * FOLDERS // FILES))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "file%04d.bin" % i), "wb") as f:
            f.write(content)


if __name__ == "__main__":
    main()
