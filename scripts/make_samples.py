#!/usr/bin/env python3
"""Writes sample images for the xdlhost demo into a folder.

Usage: make_samples.py DIR

Standard library only. The pictures are computed, nothing is downloaded:
a photo-like colour picture as 24-bit BMP (bottom-up and top-down), 16-bit
RGB565 BMP, PPM and PNG; its luma as 8-bit grey BMP and PGM; and palette
pictures as 1-, 4- and 8-bit BMPs, the 8-bit one also RLE8 compressed.
"""

import math
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 400, 300


def photo_pixel(x, y, w, h):
    u, v = x / w, y / h
    r = 60 + 150 * u + 20 * math.sin(v * 9)
    g = 40 + 160 * v + 15 * math.cos(u * 7)
    b = 200 - 120 * u * v
    if (u - 0.6) ** 2 + (v - 0.4) ** 2 < 0.04:  # a warm disc
        r, g, b = 230 - 40 * v, 120 + 30 * u, 40
    if x % 64 < 2:  # thin dark lines
        r = g = b = 20
    return tuple(max(0, min(255, round(c))) for c in (r, g, b))


def photo(w, h):
    """Rows of (r, g, b), top row first."""
    return [[photo_pixel(x, y, w, h) for x in range(w)] for y in range(h)]


def luma(rgb):
    r, g, b = rgb
    return max(0, min(255, round(0.299 * r + 0.587 * g + 0.114 * b)))


def ramp(w, h, colours):
    """A diagonal ramp through the palette indices, top row first."""
    return [[min(colours - 1, int((x + 0.5 * y) / (w + 0.5 * h) * colours)) for x in range(w)]
            for y in range(h)]


def ramp_palette(colours):
    out = []
    for i in range(colours):
        t = i / (colours - 1)
        out.append((round(30 + 190 * t), round(70 + 120 * t), round(120 - 30 * t)))
    return out


def stride(w, bits):
    return (bits * w + 31) // 32 * 4


def pack_row(row, bits):
    """One row of indices (bits <= 8) or (r, g, b) tuples (16, 24), padded."""
    out = bytearray()
    if bits == 24:
        for r, g, b in row:
            out += bytes((b, g, r))
    elif bits == 16:  # RGB565
        for r, g, b in row:
            out += struct.pack("<H", (r * 31 + 127) // 255 << 11 | (g * 63 + 127) // 255 << 5 | (b * 31 + 127) // 255)
    else:
        per_byte = 8 // bits
        for i in range(0, len(row), per_byte):
            byte = 0
            for k, index in enumerate(row[i:i + per_byte]):
                byte |= index << (8 - bits * (k + 1))
            out.append(byte)
    out += bytes(stride(len(row), bits) - len(out))
    return bytes(out)


def rle8_row(row):
    """Runs of one index as encoded runs, anything else as single-pixel runs."""
    out = bytearray()
    i = 0
    while i < len(row):
        run = 1
        while i + run < len(row) and run < 255 and row[i + run] == row[i]:
            run += 1
        out += bytes((run, row[i]))
        i += run
    return bytes(out) + b"\0\0"  # end of line


def bmp(path, rows, bits, palette=None, top_down=False, rle=False):
    h, w = len(rows), len(rows[0])
    stored = rows if top_down else rows[::-1]
    if rle:
        pixels = b"".join(rle8_row(row) for row in stored)[:-2] + b"\0\1"  # end of bitmap
        compression = 1
    else:
        pixels = b"".join(pack_row(row, bits) for row in stored)
        compression = 3 if bits == 16 else 0
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F) if bits == 16 else b""
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette or [])
    info = struct.pack("<IiiHHIIiiII", 40, w, -h if top_down else h, 1, bits, compression, len(pixels),
                       2835, 2835, len(palette or []), 0)
    offset = 14 + len(info) + len(masks) + len(colours)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset))
        f.write(info + masks + colours + pixels)


def pnm(path, rows, grey):
    h, w = len(rows), len(rows[0])
    with open(path, "wb") as f:
        f.write(b"%s\n%d %d\n255\n" % (b"P5" if grey else b"P6", w, h))
        for row in rows:
            f.write(bytes(row) if grey else b"".join(bytes(p) for p in row))


def png(path, rows):
    h, w = len(rows), len(rows[0])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    colour = photo(WIDTH, HEIGHT)
    grey = [[luma(p) for p in row] for row in colour]
    grey_palette = [(i, i, i) for i in range(256)]

    bmp(os.path.join(out, "photo.bmp"), colour, 24)
    bmp(os.path.join(out, "photo-topdown.bmp"), colour, 24, top_down=True)
    bmp(os.path.join(out, "photo-rgb565.bmp"), colour, 16)
    pnm(os.path.join(out, "photo.ppm"), colour, grey=False)
    png(os.path.join(out, "photo.png"), colour)
    bmp(os.path.join(out, "grey.bmp"), grey, 8, grey_palette)
    pnm(os.path.join(out, "grey.pgm"), grey, grey=True)
    for bits in (1, 4, 8):
        w, h = 320, 200
        bmp(os.path.join(out, "palette%d.bmp" % bits), ramp(w, h, 1 << bits), bits, ramp_palette(1 << bits))
    bmp(os.path.join(out, "palette8-rle.bmp"), ramp(320, 200, 256), 8, ramp_palette(256), rle=True)


if __name__ == "__main__":
    main()
