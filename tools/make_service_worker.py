#!/usr/bin/env python3
# Writes the web page's service worker, sw.js, from browser/sw.js.in: the page's files it keeps
# for offline play, and the name of its cache, kelvo-<version>-<the first 12 hex digits of a
# SHA-256 over those files' names and bytes>. A change of any byte of any of them gives a new
# name even at the same version, so a new sw.js, which browsers take for a new version of the
# page. Nothing else goes in: the same files always give the same sw.js.
import argparse
import hashlib
import json
import os
import sys

# Every file the page loads; the worker also keeps index.html as the folder's own address, "./".
FILES = ["index.html", "kelvo.js", "kelvo.wasm", "kelvo.data", "kelvo.svg", "manifest.webmanifest"]
TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "browser",
                        "sw.js.in")


def cache_name(page, version):
    digest = hashlib.sha256()
    for name in FILES:
        path = os.path.join(page, name)
        if not os.path.isfile(path):
            sys.exit(f"{path} is missing: the worker must keep every file of the page")
        data = open(path, "rb").read()
        # Each name with the length of what follows, so no two lists of files hash alike.
        digest.update(f"{name}\n{len(data)}\n".encode("utf-8") + data)
    return f"kelvo-{version}-{digest.hexdigest()[:12]}"


def main():
    parser = argparse.ArgumentParser(description="Writes the page's service worker (sw.js).")
    parser.add_argument("page", help="the page's folder, with every file the worker keeps")
    parser.add_argument("version", help="the game's version (CMake's project version)")
    parser.add_argument("--template", default=TEMPLATE, help="the worker's source (sw.js.in)")
    parser.add_argument("--output", help="where to write it (default: sw.js in the page's folder)")
    args = parser.parse_args()
    text = open(args.template, encoding="utf-8").read()
    for key, value in (("@CACHE@", cache_name(args.page, args.version)),
                       ("@FILES@", json.dumps(["./"] + FILES))):
        if key not in text:
            sys.exit(f"{args.template} has no {key}")
        text = text.replace(key, value)
    with open(args.output or os.path.join(args.page, "sw.js"), "w", encoding="utf-8",
              newline="\n") as out:
        out.write(text)


if __name__ == "__main__":
    main()
