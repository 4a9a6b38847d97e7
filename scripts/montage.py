#!/usr/bin/env python3
"""Joins 8-bit PNG pictures of one height side by side (or COLSxROWS with --grid): the
README's pictures, with nothing but Python's own zlib.

Usage: montage.py OUT.png IN.png... [--grid COLS]
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"montage.py: {path} is not a PNG")
    pos, idat, head = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    w, h, depth, color, _, _, interlace = head
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[color]
    if depth != 8 or interlace:
        raise SystemExit(f"montage.py: {path}: only 8-bit, non-interlaced pictures")
    raw, stride, bpp = zlib.decompress(idat), w * channels, channels
    rows, prev = [], bytearray(stride)
    for y in range(h):
        at = y * (stride + 1)
        f, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b, c = prev[x], (prev[x - bpp] if x >= bpp else 0)
            if f == 1: line[x] = (line[x] + a) & 255
            elif f == 2: line[x] = (line[x] + b) & 255
            elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        if channels == 3:  # RGB gains an opaque alpha, so that every picture is RGBA
            rows.append(b"".join(bytes(line[i:i + 3]) + b"\xff" for i in range(0, stride, 3)))
        elif channels == 4:
            rows.append(bytes(line))
        else:
            raise SystemExit(f"montage.py: {path}: only RGB or RGBA pictures")
    return w, h, rows


def write_png(path, w, h, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + r for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    args = sys.argv[1:]
    cols = None
    if "--grid" in args:
        i = args.index("--grid")
        cols = int(args[i + 1])
        del args[i:i + 2]
    if len(args) < 2:
        raise SystemExit(__doc__)
    out, pics = args[0], [read_png(p) for p in args[1:]]
    cols = cols or len(pics)
    w, h = pics[0][0], pics[0][1]
    if any(p[0] != w or p[1] != h for p in pics):
        raise SystemExit("montage.py: the pictures differ in size")
    grid = [pics[i:i + cols] for i in range(0, len(pics), cols)]
    rows = [b"".join(p[2][y] for p in line) for line in grid for y in range(h)]
    write_png(out, w * cols, h * len(grid), rows)


if __name__ == "__main__":
    main()
