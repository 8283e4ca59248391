#!/usr/bin/env python3
# Packs the game's data folder for the web page with Emscripten's file packager, so that the same
# files give the same kelvo.data and kelvo-data.js byte for byte, on any machine and in any
# build folder (the web zip of scripts/package must not change between builds of one commit).
# Left to itself the packager takes the files in the order the file system lists them, writes a
# fresh random package id into the loader each time, and names the package by the path it was
# given. So: it runs in the page's folder with the package's bare name, walks folders in sorted
# order, and the id is taken from the package's own bytes (it only tells one package from
# another in a browser's cache).
import argparse
import hashlib
import os
import runpy
import sys
import uuid


def sorted_walk(walk):
    def walk_sorted(top, *args, **kwargs):
        for folder, folders, files in walk(top, *args, **kwargs):
            folders.sort()  # in place: the walk goes down in this order
            yield folder, folders, sorted(files)
    return walk_sorted


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("packager", help="Emscripten's tools/file_packager.py")
    parser.add_argument("data", help="the built data folder")
    parser.add_argument("page", help="the page's folder, which receives kelvo.data and kelvo-data.js")
    args = parser.parse_args()
    data = os.path.abspath(args.data)
    os.makedirs(args.page, exist_ok=True)
    os.chdir(args.page)

    os.walk = sorted_walk(os.walk)
    # The packager asks for the id after it has written the package.
    uuid.uuid4 = lambda: uuid.UUID(
        bytes=hashlib.sha256(open("kelvo.data", "rb").read()).digest()[:16], version=4)
    sys.argv = [args.packager, "kelvo.data", "--preload", f"{data}@data",
                "--js-output=kelvo-data.js"]
    try:
        runpy.run_path(args.packager, run_name="__main__")
    except SystemExit as end:
        return end.code
    return 0


if __name__ == "__main__":
    sys.exit(main())
