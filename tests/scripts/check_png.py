#!/usr/bin/env python3
"""Checks a screenshot the emulator wrote: an 8-bit RGB PNG of the given size,
with sound chunk CRCs and image data, and the given colours at given pixels.

    check_png.py FILE WIDTH HEIGHT [X,Y=RRGGBB ...]

Prints what is wrong and exits 1; exits 0 when all holds."""
import struct
import sys
import zlib


def fail(message):
    print(f"{sys.argv[1]}: {message}")
    sys.exit(1)


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    try:
        data = open(path, "rb").read()
    except OSError as error:
        fail(f"cannot read: {error}")
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("no PNG signature")
    at, chunks, packed, header = 8, [], b"", None
    while at < len(data):
        if at + 12 > len(data):
            fail("chunk cut short")
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            fail(f"bad CRC in {kind!r}")
        chunks.append(kind)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            packed += body
        at += 12 + length
    if chunks != [b"IHDR", b"IDAT", b"IEND"]:
        fail(f"chunks {chunks}")
    if header != (width, height, 8, 2, 0, 0, 0):
        fail(f"header {header}, wanted {width} x {height} 8-bit RGB")
    raw = zlib.decompress(packed)
    stride = 1 + 3 * width
    if len(raw) != stride * height:
        fail(f"{len(raw)} bytes of image data, wanted {stride * height}")
    if any(raw[y * stride] != 0 for y in range(height)):
        fail("a row with a filter other than None")
    for spec in sys.argv[4:]:
        place, colour = spec.split("=")
        x, y = (int(v) for v in place.split(","))
        at = y * stride + 1 + 3 * x
        seen = raw[at:at + 3].hex().upper()
        if seen != colour.upper():
            fail(f"pixel {x},{y} is {seen}, not {colour.upper()}")


main()
