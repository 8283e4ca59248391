#!/usr/bin/env python3
# Packs the game's data folder into the web page's one data file, kelvo.data, which the page
# fetches before the game starts and the browser layer reads files from (browser/files.cpp and
# browser/page_files.js). The same files always give the same bytes: the web zip of
# scripts/package must not change between builds of one commit.
#
# The format, little-endian:
#   8 bytes   "KELVOPK1"
#   u32       the number of entries
#   entries   u8 kind (1 a file, 2 a folder), u16 the path's length, the path (UTF-8, "/" between
#             names, relative to the page's working folder: "data/ball.mesh"), u32 the file's
#             size (0 for a folder)
#   bytes     every file's bytes, in the order of the entries
# Folders come before what they hold, and each level is sorted by name.
import argparse
import os
import struct
import sys

MAGIC = b"KELVOPK1"
FILE, FOLDER = 1, 2


def entries(root, name):
    """(kind, path, absolute path) for the folder `root` packed as `name`, in the pack's order."""
    found = [(FOLDER, name, root)]
    for item in sorted(os.listdir(root)):
        path = os.path.join(root, item)
        if os.path.isdir(path):
            found += entries(path, f"{name}/{item}")
        elif os.path.isfile(path):
            found.append((FILE, f"{name}/{item}", path))
    return found


def pack(folder, name="data"):
    listed = entries(os.path.abspath(folder), name)
    index = [MAGIC, struct.pack("<I", len(listed))]
    contents = []
    for kind, path, absolute in listed:
        encoded = path.encode("utf-8")
        data = open(absolute, "rb").read() if kind == FILE else b""
        index.append(struct.pack("<BH", kind, len(encoded)) + encoded + struct.pack("<I", len(data)))
        contents.append(data)
    return b"".join(index + contents)


def main():
    parser = argparse.ArgumentParser(description="Packs a data folder into the page's kelvo.data.")
    parser.add_argument("data", help="the built data folder")
    parser.add_argument("output", help="the package to write (kelvo.data)")
    args = parser.parse_args()
    if not os.path.isdir(args.data):
        sys.exit(f"{args.data} is not a folder")
    packed = pack(args.data)
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    with open(args.output, "wb") as out:
        out.write(packed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
