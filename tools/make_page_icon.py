#!/usr/bin/env python3
# Writes the web page's icon from the game's icon file: its 32-bit images up to 64x64, the ones a
# browser shows in a tab, a bookmark or a shortcut. The 256x256 image and the 8-bit ones would
# more than double what the page loads for nothing a browser shows.
import argparse
import struct

LARGEST = 64


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("icon", help="the game's .ico (tools/make_icons.py)")
    parser.add_argument("output", help="the page's .ico")
    args = parser.parse_args()
    data = open(args.icon, "rb").read()
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1:
        raise SystemExit(f"{args.icon} is not an icon file")
    images = []
    for i in range(count):
        entry = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        width, bits, size, offset = entry[0] or 256, entry[5], entry[6], entry[7]
        if bits == 32 and width <= LARGEST:
            images.append((entry[:6], data[offset:offset + size]))
    if not images:
        raise SystemExit(f"{args.icon} has no 32-bit image of {LARGEST}x{LARGEST} or smaller")
    offset = 6 + 16 * len(images)
    header = struct.pack("<HHH", 0, 1, len(images))
    for fields, image in images:
        header += struct.pack("<BBBBHHII", *fields, len(image), offset)
        offset += len(image)
    with open(args.output, "wb") as out:
        out.write(header + b"".join(image for _, image in images))


if __name__ == "__main__":
    main()
