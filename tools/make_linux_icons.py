#!/usr/bin/env python3
# The native Linux game's icons, from the very images of the exe's icon file (tools/make_icons.py
# writes it; icon groups 107 and 108 share them): each 32-bit image as a PNG named by its size,
# for the desktop's icon theme (hicolor) and the tarball, and a C header with one image's pixels
# (RGBA, top row first) that the game gives its window, as Windows shows the class's icon.
import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_icons import png  # noqa: E402  (the same PNG writer as the icon's 256 image)

WINDOW_ICON_SIZE = 64


def images(icon_bytes):
    """{size: rows of (r, g, b, a)} of the icon file's 32-bit images."""
    reserved, kind, count = struct.unpack_from("<HHH", icon_bytes, 0)
    if reserved != 0 or kind != 1:
        raise SystemExit("not an icon file")
    found = {}
    for i in range(count):
        width, _, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", icon_bytes,
                                                                   6 + 16 * i)
        width = width or 256
        data = icon_bytes[offset:offset + size]
        if bits != 32:
            continue
        found[width] = data if data[:8] == b"\x89PNG\r\n\x1a\n" else rows_of_dib(data, width)
    return found


def rows_of_dib(data, n):
    """A 32-bit icon bitmap (BGRA, bottom row first, then its AND mask) as RGBA rows."""
    header = struct.unpack_from("<I", data, 0)[0]
    pixels = data[header:header + 4 * n * n]
    rows = []
    for y in range(n):
        line = pixels[(n - 1 - y) * 4 * n:(n - y) * 4 * n]
        rows.append([(line[i + 2], line[i + 1], line[i], line[i + 3]) for i in range(0, 4 * n, 4)])
    return rows


def header(rows, n):
    values = ", ".join(str(v) for row in rows for p in row for v in p)
    return ("// Written by tools/make_linux_icons.py from the game's icon file: do not edit.\n"
            "#pragma once\n"
            f"constexpr int kWindowIconSize = {n};\n"
            f"constexpr unsigned char kWindowIconPixels[{n * n * 4}] = {{{values}}};\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("icon", help="the game's .ico")
    parser.add_argument("folder", help="where kelvo-<size>.png go")
    parser.add_argument("--header", help="the window icon's C header to write")
    args = parser.parse_args()
    found = images(open(args.icon, "rb").read())
    os.makedirs(args.folder, exist_ok=True)
    for size, image in sorted(found.items()):
        data = image if isinstance(image, bytes) else png(image, size)
        with open(os.path.join(args.folder, f"kelvo-{size}.png"), "wb") as out:
            out.write(data)
    if args.header:
        if WINDOW_ICON_SIZE not in found or isinstance(found[WINDOW_ICON_SIZE], bytes):
            raise SystemExit(f"the icon has no 32-bit {WINDOW_ICON_SIZE}x{WINDOW_ICON_SIZE} bitmap")
        with open(args.header, "w") as out:
            out.write(header(found[WINDOW_ICON_SIZE], WINDOW_ICON_SIZE))
    return 0


if __name__ == "__main__":
    sys.exit(main())
