#!/usr/bin/env python3
"""Reads a PNG written by the window snapshots with Python's own zlib and checks its size and pixels.

    check_png.py FILE WIDTH HEIGHT X,Y=RRGGBBAA ...
"""
import struct
import sys
import zlib


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("not a PNG file")
    offset, idat, header = 8, b"", None
    while offset < len(data):
        length, kind = struct.unpack(">I4s", data[offset:offset + 8])
        body = data[offset + 8:offset + 8 + length]
        crc = struct.unpack(">I", data[offset + 8 + length:offset + 12 + length])[0]
        if zlib.crc32(kind + body) != crc:
            sys.exit("bad CRC in " + kind.decode())
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        offset += 12 + length
    if header is None or header[:4] != (width, height, 8, 6):
        sys.exit("unexpected header %r" % (header,))
    raw = zlib.decompress(idat)
    stride = width * 4 + 1
    if len(raw) != stride * height:
        sys.exit("wrong amount of image data")
    for check in sys.argv[4:]:
        point, colour = check.split("=")
        x, y = (int(v) for v in point.split(","))
        if raw[y * stride] != 0:
            sys.exit("row %d is filtered" % y)
        got = raw[y * stride + 1 + x * 4:y * stride + 5 + x * 4].hex().upper()
        if got != colour.upper():
            sys.exit("pixel %d,%d is %s, not %s" % (x, y, got, colour))
    print("ok")


main()
