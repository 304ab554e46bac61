#!/usr/bin/env python3
"""Draws the pictures of the guide's examples (committed; run again only to
change them): ball.png, a 64 x 64 disc, and digits.png, a bitmap font of the
characters "0123456789BCEORST" side by side, separated by transparent
columns. Writes them into every example directory named on the command line."""
import struct
import sys
import zlib

GLYPHS = {
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
}
ORDER = "0123456789BCEORST"
CELL = 4  # pixels per font dot


def png(width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data +
                                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def ball(x, y):
    dx, dy = x - 31.5, y - 31.5
    if dx * dx + dy * dy > 31 * 31:
        return (0, 0, 0, 0)
    light = 1 if dx + dy < 0 else 0.85
    return (int(255 * light), int(170 * light), int(40 * light), 255)


def font_pixel(x, y):
    glyph, column = divmod(x // CELL, 6)  # 5 dots and one empty column
    if column == 5 or glyph >= len(ORDER):
        return (0, 0, 0, 0)
    return (255, 255, 255, 255) if GLYPHS[ORDER[glyph]][y // CELL][column] == "1" else (0, 0, 0, 0)


for directory in sys.argv[1:]:
    with open(directory + "/ball.png", "wb") as f:
        f.write(png(64, 64, ball))
    with open(directory + "/digits.png", "wb") as f:
        f.write(png(len(ORDER) * 6 * CELL - CELL, 7 * CELL, font_pixel))
