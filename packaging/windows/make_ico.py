#!/usr/bin/env python3
"""Packs PNG pictures into one Windows icon file (.ico), each picture one size of the icon.

    make_ico.py OUT.ico PICTURE.png...

The pictures are stored as PNG inside the icon (Windows Vista and later read that), square,
at most 256 x 256 pixels, one per size. Standard library only.
"""
import struct
import sys


def png_size(data, name):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit(f"make_ico: {name} is not a PNG picture")
    width, height = struct.unpack(">II", data[16:24])
    if width != height or not 1 <= width <= 256:
        sys.exit(f"make_ico: {name} is {width} x {height}; an icon size is square, at most 256 pixels")
    return width


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    out, names = sys.argv[1], sys.argv[2:]
    pictures = {}
    for name in names:
        with open(name, "rb") as f:
            data = f.read()
        size = png_size(data, name)
        if size in pictures:
            sys.exit(f"make_ico: two pictures of {size} x {size}")
        pictures[size] = data
    sizes = sorted(pictures)
    header = struct.pack("<HHH", 0, 1, len(sizes))
    offset = len(header) + 16 * len(sizes)
    entries, blobs = b"", b""
    for size in sizes:
        data = pictures[size]
        edge = 0 if size == 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    with open(out, "wb") as f:
        f.write(header + entries + blobs)


if __name__ == "__main__":
    main()
