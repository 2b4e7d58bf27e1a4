#!/usr/bin/env python3
"""Writes small seed inputs for the fuzzers.

Usage: make_seeds.py READERS_DIR EXPORTS_DIR CLI_DIR

READERS_DIR gets one small file of each input variant xdlhost reads (BMP
headers, depths, RLE, bit fields, top-down; PGM/PPM; PNG), EXPORTS_DIR a few
bitmap headers with settings, palette and rows for the exports fuzzer, CLI_DIR
a few command lines (words separated by zero bytes).
Standard library only; the BMP, PNM and PNG writers are the demo's.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import make_samples as ms  # noqa: E402

W, H = 13, 7


def rle4_row(row):
    out = bytearray()
    i = 0
    while i < len(row):
        run = 1
        while i + run < len(row) and run < 255 and row[i + run] == row[i]:
            run += 1
        out += bytes((run, row[i] << 4 | row[i]))
        i += run
    return bytes(out) + b"\0\0"


def rle4_bmp(path, rows, palette):
    data = b"".join(rle4_row(r) for r in rows[::-1])[:-2] + b"\0\1"
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    info = struct.pack("<IiiHHIIiiII", 40, len(rows[0]), len(rows), 1, 4, 2, len(data), 0, 0, 16, 0)
    offset = 14 + 40 + len(colours)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + colours + data)


def v5_bmp(path, rows, bits, masks, top_down):
    """A V5 header with masks inside it, for 16- and 32-bit bit fields."""
    h, w = len(rows), len(rows[0])
    stored = rows if top_down else rows[::-1]
    pixels = bytearray()
    for row in stored:
        line = bytearray()
        for r, g, b in row:
            value = 0
            for level, mask in zip((r, g, b), masks):
                shift = (mask & -mask).bit_length() - 1
                value |= (level * (mask >> shift) + 127) // 255 << shift
            line += value.to_bytes(bits // 8, "little")
        line += bytes(ms.stride(w, bits) - len(line))
        pixels += line
    info = struct.pack("<IiiHHIIiiII", 124, w, -h if top_down else h, 1, bits, 3, len(pixels), 2835, 2835, 0, 0)
    info += struct.pack("<III", *masks) + bytes(124 - 52)
    offset = 14 + 124
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + bytes(pixels))


def core_bmp(path, rows, palette):
    h, w = len(rows), len(rows[0])
    pixels = b"".join(ms.pack_row(r, 8) for r in rows[::-1])
    colours = b"".join(bytes((b, g, r)) for r, g, b in palette)
    info = struct.pack("<IHHHH", 12, w, h, 1, 8)
    offset = 14 + 12 + len(colours)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + colours + pixels)


def ascii_pnms(out, colour, grey):
    p = os.path.join
    bits = [[1 if v < 128 else 0 for v in row] for row in grey]
    with open(p(out, "bits-ascii.pbm"), "wb") as f:
        f.write(b"P1\n# ascii bits\n%d %d\n" % (W, H) + b"\n".join(b" ".join(b"%d" % v for v in r) for r in bits) + b"\n")
    with open(p(out, "bits.pbm"), "wb") as f:
        packed = b"".join(bytes(sum(b << (7 - i) for i, b in enumerate(r[x:x + 8])) for x in range(0, W, 8)) for r in bits)
        f.write(b"P4\n%d %d\n" % (W, H) + packed)
    with open(p(out, "grey-ascii.pgm"), "wb") as f:
        f.write(b"P2\n%d %d\n255\n" % (W, H) + b"\n".join(b" ".join(b"%d" % v for v in r) for r in grey) + b"\n")
    with open(p(out, "colour-ascii.ppm"), "wb") as f:
        f.write(b"P3\n%d %d\n255\n" % (W, H) + b"\n".join(b" ".join(b"%d %d %d" % px for px in r) for r in colour) + b"\n")


def gif(path, indices, palette):
    """A GIF87a whose LZW data starts afresh every two codes, so that every
    code stays 3 bits wide (4 colours, minimum code size 2)."""
    h, w = len(indices), len(indices[0])
    codes, clear, end = [], 4, 5
    pixels = [v for row in indices for v in row]
    for i in range(0, len(pixels), 2):
        codes += [clear] + pixels[i:i + 2]
    codes.append(end)
    value = bits = 0
    data = bytearray()
    for code in codes:
        value |= code << bits
        bits += 3
        while bits >= 8:
            data.append(value & 0xFF)
            value >>= 8
            bits -= 8
    if bits:
        data.append(value)
    blocks = b"".join(bytes((len(data[i:i + 255]),)) + bytes(data[i:i + 255]) for i in range(0, len(data), 255))
    colours = b"".join(bytes(c) for c in palette)
    with open(path, "wb") as f:
        f.write(b"GIF87a" + struct.pack("<HHBBB", w, h, 0x81, 0, 0) + colours +
                b"," + struct.pack("<HHHHB", 0, 0, w, h, 0) + bytes((2,)) + blocks + b"\0;")


def tiff(path, rows):
    """Uncompressed RGB in one strip."""
    h, w = len(rows), len(rows[0])
    pixels = b"".join(bytes(p) for row in rows for p in row)
    entries = [(256, 3, 1, w), (257, 3, 1, h), (258, 3, 3, 8 + 2 + 12 * 10 + 4), (259, 3, 1, 1), (262, 3, 1, 2),
               (273, 4, 1, 8 + 2 + 12 * 10 + 4 + 6), (277, 3, 1, 3), (278, 3, 1, h), (279, 4, 1, len(pixels)),
               (284, 3, 1, 1)]
    ifd = struct.pack("<H", len(entries)) + b"".join(struct.pack("<HHII", *e) for e in entries) + b"\0\0\0\0"
    with open(path, "wb") as f:
        f.write(b"II*\0" + struct.pack("<I", 8) + ifd + struct.pack("<HHH", 8, 8, 8) + pixels)


def readers(out):
    colour = ms.photo(W, H)
    grey = [[ms.luma(p) for p in row] for row in colour]
    p = os.path.join
    ms.bmp(p(out, "colour24.bmp"), colour, 24)
    ms.bmp(p(out, "colour24-topdown.bmp"), colour, 24, top_down=True)
    ms.bmp(p(out, "colour565.bmp"), colour, 16)
    v5_bmp(p(out, "colour32-v5.bmp"), colour, 32, (0xFF0000, 0xFF00, 0xFF), top_down=True)
    v5_bmp(p(out, "colour16-v5.bmp"), colour, 16, (0x7C00, 0x03E0, 0x001F), top_down=False)
    for bits in (1, 4, 8):
        ms.bmp(p(out, "palette%d.bmp" % bits), ms.ramp(W, H, 1 << bits), bits, ms.ramp_palette(1 << bits))
    ms.bmp(p(out, "palette8-rle8.bmp"), ms.ramp(W, H, 256), 8, ms.ramp_palette(256), rle=True)
    rle4_bmp(p(out, "palette4-rle4.bmp"), ms.ramp(W, H, 16), ms.ramp_palette(16))
    core_bmp(p(out, "palette8-core.bmp"), ms.ramp(W, H, 256), ms.ramp_palette(256))
    ms.pnm(p(out, "grey.pgm"), grey, grey=True)
    ms.pnm(p(out, "colour.ppm"), colour, grey=False)
    with open(p(out, "grey16.pgm"), "wb") as f:
        f.write(b"P5\n# sixteen bits\n%d %d\n65535\n" % (W, H) + b"".join(struct.pack(">H", v * 257) for r in grey for v in r))
    ms.png(p(out, "colour.png"), colour)
    ascii_pnms(out, colour, grey)
    gif(p(out, "palette2.gif"), ms.ramp(W, H, 4), ms.ramp_palette(4))
    tiff(p(out, "colour.tif"), colour)


def exports(out):
    # Settings: quality + 20, rows per block (first job low nibble, second
    # high), flags (see export_harness.cpp), amount, size.
    for name, bits, width, height, settings in (
            ("colour", 24, 21, 19, (95, 0x21, 0x00, 0, 0)),
            ("colour-reference-stride", 24, 33, 17, (40, 0x52, 0x06, 3, 0)),
            ("palette8-extra-rows", 8, 17, 9, (70, 0x30, 0x08, 5, 0)),
            ("palette4-cancel", 4, 9, 40, (120, 0x05, 0x10, 2, 0)),
            ("mono-all", 1, 33, 8, (2, 0x72, 0x1E, 7, 0)),
            ("colour-failing-allocation", 24, 18, 18, (60, 0x11, 0xE0, 3, 0)),
            ("odd-quality-text", 8, 5, 5, (0, 0x00, 0x01, 0, 0)),
            ("widest", 24, 65535, 3, (80, 0x11, 0x00, 0, 0xFF))):
        header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, 0, 2835, 2835, 0, 0)
        body = bytes((i * 37 + 11) % 256 for i in range(1024 + 256))
        with open(os.path.join(out, name), "wb") as f:
            f.write(header + bytes(settings) + body)


def cli(out):
    for name, words in (("convert", ["convert", "in.bmp", "out.jpg", "-q", "85", "--rows-per-block", "7"]),
                        ("batch", ["batch", "-j", "4", "-o", "out", "--option", "LOSSY_QUALITY=60", "a.bmp", "b.png"]),
                        ("info", ["info", "--plugin", "libkvjfwrit.so"]),
                        ("streams", ["convert", "-", "-", "--quiet", "-v"]),
                        ("help", ["--help"])):
        with open(os.path.join(out, name), "wb") as f:
            f.write(b"\0".join(w.encode() for w in words))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    for folder in sys.argv[1:]:
        os.makedirs(folder, exist_ok=True)
    readers(sys.argv[1])
    exports(sys.argv[2])
    cli(sys.argv[3])


if __name__ == "__main__":
    main()
