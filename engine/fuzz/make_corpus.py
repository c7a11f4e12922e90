#!/usr/bin/env python3
"""Writes the PNG fuzzer's seed corpus: tiny files covering grey, palette with tRNS, 16-bit
RGBA and Adam7 interlacing. Run from this folder: python3 make_corpus.py"""
import os, struct, zlib

def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

def png(w, h, depth, colour, rows, interlace=0, extra=b""):
    ihdr = struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))

def plain(rows):
    return b"".join(b"\x00" + r for r in rows)

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "png")
os.makedirs(out, exist_ok=True)
files = {}
# 8-bit grey, a ramp, with Paeth-free rows.
files["grey8.png"] = png(5, 4, 8, 0, plain([bytes((x * 50 + y * 10) % 256 for x in range(5)) for y in range(4)]))
# 2-bit palette with a partial tRNS.
pal = chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255]))
trns = chunk(b"tRNS", bytes([0, 128]))
files["palette2_trns.png"] = png(6, 3, 2, 3, plain([bytes([0b00011011, 0b11100000]) for _ in range(3)]), extra=pal + trns)
# 16-bit RGBA with sub/up filters.
rows = []
for y in range(3):
    px = b"".join(struct.pack(">HHHH", x * 9000, y * 20000, 65535 - x * 3000, 1000 + x * 15000) for x in range(4))
    rows.append(bytes([1 + y % 2]) + px)
files["rgba16.png"] = png(4, 3, 16, 6, b"".join(rows))
# Interlaced 8-bit RGBA (Adam7), 9 × 9 so every pass has pixels.
def adam7(w, h, pixel):
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    data = b""
    for x0, y0, dx, dy in passes:
        if x0 >= w:
            continue
        for y in range(y0, h, dy):
            data += b"\x00" + b"".join(pixel(x, y) for x in range(x0, w, dx))
    return data
files["rgba8_interlaced.png"] = png(9, 9, 8, 6, adam7(9, 9, lambda x, y: bytes([x * 28, y * 28, 200, 255 - x * y * 3])), interlace=1)
# Grey+alpha 8-bit with a grey tEXt chunk the decoder skips.
files["grey_alpha8_text.png"] = png(3, 2, 8, 4, plain([bytes([10, 0, 20, 128, 30, 255])] * 2),
                                    extra=chunk(b"tEXt", b"Comment\x00seed"))
for name, data in files.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
