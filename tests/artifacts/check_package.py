"""Checks the player's zips that scripts/package made against the builds they came from.

Usage: check_package.py DIST_DIR VERSION SOURCE_DIR WIN32_EXE WIN64_EXE WEB_PAGE_DIR
For each arch: the zip holds exactly the exe, README.txt, LICENSE.txt and the build's data/ (same
bytes); the exe is the build's code without symbols or debug information, carries the version,
and names its debug file by a checksum that the symbols zip's KelvoGame.debug has; README.txt
names the controls and what the game needs. The web zip holds exactly the page's files, the same
bytes as the web build's page folder, whose data package holds that build's data/, a service
worker that keeps every other file of the page under the name those files give, a manifest whose
icons are in the zip, and the same README.txt and LICENSE.txt. Prints one FAIL line per fault.
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_resources  # noqa: E402

TOOLS = {"win32": "i686-w64-mingw32-", "win64": "x86_64-w64-mingw32-"}
FORMAT = {"win32": "pei-i386", "win64": "pei-x86-64"}
# Texts a player must find in README.txt.
README_TEXTS = ["Space", "left mouse button", "Left / Right arrows", "Down arrow", "W / S",
                "A / D", "Escape", "OpenGL 3.3 or later", "Windows", "Reporting a problem"]
# And in the web zip's: how to serve it, play it offline, install it and put it in another page,
# and what the browser needs.
WEB_README_TEXTS = ["Space", "left mouse button", "Left / Right arrows", "Down arrow", "W / S",
                    "A / D", "Escape", "web server", "file://", "WebGL 2", "offline", "install",
                    '<iframe src=', 'allow="fullscreen; gamepad"', "Reporting a problem"]
# What a web server needs of the page: the page, the runtime and its code, the data package, the
# icon, the app's manifest and the service worker that keeps all of them for offline play.
PAGE_FILES = ["index.html", "kelvo.js", "kelvo.wasm", "kelvo.data", "kelvo.svg",
              "manifest.webmanifest", "sw.js"]


def sections(arch, path):
    """(name, size, address) of each section, and the file format, as objdump reads them."""
    output = subprocess.run([TOOLS[arch] + "objdump", "-h", path], capture_output=True, text=True,
                            check=True).stdout
    table = []
    file_format = None
    for line in output.splitlines():
        fields = line.split()
        if "file format" in line:
            file_format = fields[-1]
        elif len(fields) >= 7 and fields[0].isdigit():
            table.append((fields[1], fields[2], fields[3]))
    return file_format, table


def dump_section(arch, path, section, scratch):
    """The bytes of one section, or None when the file has no such section."""
    out = os.path.join(scratch, "section")
    if os.path.exists(out):
        os.remove(out)
    result = subprocess.run([TOOLS[arch] + "objcopy", "--dump-section", f"{section}={out}", path,
                             os.path.join(scratch, "copy")], capture_output=True)
    return open(out, "rb").read() if result.returncode == 0 and os.path.exists(out) else None


def check_texts(name, archive, version, source_dir, readme_texts=README_TEXTS):
    """README.txt and LICENSE.txt of one zip, those that it holds."""
    faults = []
    texts = {}
    for file in ("README.txt", "LICENSE.txt"):
        if file not in archive.namelist():
            continue
        raw = archive.read(file)
        # Windows line ends throughout, for Notepad before Windows 10.
        if raw.count(b"\n") != raw.count(b"\r\n") or not raw.endswith(b"\r\n"):
            faults.append(f"{name}: {file} does not end every line in CR LF")
        texts[file] = raw.replace(b"\r\n", b"\n").decode("utf-8")
    if "README.txt" in texts:
        for text in readme_texts + [version]:
            if text not in texts["README.txt"]:
                faults.append(f"{name}: README.txt does not mention '{text}'")
    if "LICENSE.txt" in texts and texts["LICENSE.txt"] != open(
            os.path.join(source_dir, "LICENSE"), encoding="utf-8").read():
        faults.append(f"{name}: LICENSE.txt is not the repository's LICENSE")
    return faults


def loaded(table):
    return [row for row in table if not row[0].startswith((".debug", ".gnu_debuglink"))]


def check_arch(arch, dist, version, source_dir, build_exe, scratch):
    faults = []
    name = f"Kelvo-{version}-{arch}"
    game_zip = os.path.join(dist, name + ".zip")
    symbols_zip = os.path.join(dist, name + "-symbols.zip")
    for path in (game_zip, symbols_zip):
        if not os.path.isfile(path):
            return [f"{path} is missing"]

    data_dir = os.path.join(os.path.dirname(build_exe), "data")
    data = {}
    for folder, _, files in os.walk(data_dir):
        for file in files:
            path = os.path.join(folder, file)
            data["data/" + os.path.relpath(path, data_dir).replace(os.sep, "/")] = path
    with zipfile.ZipFile(game_zip) as archive:
        names = sorted(archive.namelist())
        expected = sorted(["KelvoGame.exe", "README.txt", "LICENSE.txt"] + list(data))
        if names != expected:
            faults.append(f"{name}.zip holds {names}, expected {expected}")
        for entry, path in data.items():
            if entry in names and archive.read(entry) != open(path, "rb").read():
                faults.append(f"{name}.zip: {entry} differs from the build's")
        faults += check_texts(name, archive, version, source_dir)
        archive.extractall(os.path.join(scratch, name))
    with zipfile.ZipFile(symbols_zip) as archive:
        if archive.namelist() != ["KelvoGame.debug"]:
            faults.append(f"{name}-symbols.zip holds {archive.namelist()}")
            return faults
        archive.extractall(os.path.join(scratch, name + "-symbols"))

    unpacked = os.path.join(scratch, name)
    exe = os.path.join(unpacked, "KelvoGame.exe")
    debug = os.path.join(scratch, name + "-symbols", "KelvoGame.debug")
    exe_format, exe_sections = sections(arch, exe)
    debug_format, debug_sections = sections(arch, debug)
    _, build_sections = sections(arch, build_exe)
    if exe_format != FORMAT[arch]:
        faults.append(f"{name}: KelvoGame.exe is {exe_format}, expected {FORMAT[arch]}")
    debug_info = [row[0] for row in exe_sections if row[0].startswith(".debug")]
    if debug_info:
        faults.append(f"{name}: KelvoGame.exe keeps {debug_info}")
    symbols = subprocess.run([TOOLS[arch] + "objdump", "-t", exe], capture_output=True, text=True,
                             check=True).stdout
    if "no symbols" not in symbols:
        faults.append(f"{name}: KelvoGame.exe keeps its symbol table")
    # The packed exe is the build's, section for section, and so is the image the debug file
    # describes.
    if loaded(exe_sections) != loaded(build_sections):
        faults.append(f"{name}: KelvoGame.exe's sections {loaded(exe_sections)} are not the "
                      f"build's {loaded(build_sections)}")
    for section in (".text", ".rdata", ".data", ".rsrc"):
        if dump_section(arch, exe, section, scratch) != dump_section(arch, build_exe, section,
                                                                     scratch):
            faults.append(f"{name}: KelvoGame.exe's {section} differs from the build's")
    if loaded(debug_sections) != loaded(build_sections):
        faults.append(f"{name}: KelvoGame.debug describes sections {loaded(debug_sections)}")
    if ".debug_info" not in [row[0] for row in debug_sections]:
        faults.append(f"{name}: KelvoGame.debug has no debug information")
    content = dump_section(arch, exe, ".gnu_debuglink", scratch)
    if content is None:
        faults.append(f"{name}: KelvoGame.exe has no .gnu_debuglink")
    else:
        # The file name, NUL padded to 4 bytes, then the CRC-32 of the debug file.
        link_name = content.split(b"\0", 1)[0]
        link_crc = int.from_bytes(content[-4:], "little")
        debug_crc = zlib.crc32(open(debug, "rb").read())
        if link_name != b"KelvoGame.debug" or link_crc != debug_crc:
            faults.append(f"{name}: KelvoGame.exe links to {link_name!r} with CRC {link_crc:#x}; "
                          f"KelvoGame.debug has CRC {debug_crc:#x}")
    faults += [f"{name}: {fault}" for fault in
               check_resources.check(exe, version, os.path.join(source_dir, "LICENSE"))]
    return faults


def data_package(package):
    """{path: bytes} of the files in the page's data package (tools/pack_page_data.py), or None
    when it is not one: "KELVOPK1", a u32 count, entries of u8 kind (1 a file), u16 path length,
    path and u32 size, then every file's bytes in the entries' order, nothing after them."""
    try:
        if package[:8] != b"KELVOPK1":
            return None
        count, at = int.from_bytes(package[8:12], "little"), 12
        listed = []
        for _ in range(count):
            kind, length = package[at], int.from_bytes(package[at + 1:at + 3], "little")
            path = package[at + 3:at + 3 + length].decode("utf-8")
            size = int.from_bytes(package[at + 3 + length:at + 7 + length], "little")
            listed.append((kind, path, size))
            at += 7 + length
    except (IndexError, UnicodeDecodeError):
        return None
    files = {}
    for kind, path, size in listed:
        if kind == 1:
            files[path] = package[at:at + size]
        at += size
    return files if at == len(package) else None


def check_offline(name, page, version, source_dir, scratch):
    """The service worker keeps every other file of the page, under the cache name that these
    files give (tools/make_service_worker.py); the manifest's icons are files of the zip."""
    faults = []
    if "sw.js" in page:
        folder = os.path.join(scratch, name)
        os.makedirs(folder, exist_ok=True)
        for file, content in page.items():
            with open(os.path.join(folder, file), "wb") as out:
                out.write(content)
        made = os.path.join(scratch, "sw.js")
        result = subprocess.run([sys.executable, os.path.join(source_dir, "tools",
                                                               "make_service_worker.py"),
                                 folder, version, "--output", made],
                                capture_output=True, text=True)
        if result.returncode != 0:
            faults.append(f"{name}.zip: no service worker can be made of its files: "
                          f"{result.stderr.strip()}")
        elif open(made, "rb").read() != page["sw.js"]:
            faults.append(f"{name}.zip: sw.js is not the one its files give")
        kept = re.search(r"^const FILES = (\[.*\]);$", page["sw.js"].decode("utf-8"), re.M)
        wanted = sorted(["./"] + [file for file in PAGE_FILES if file != "sw.js"])
        if not kept or sorted(json.loads(kept.group(1))) != wanted:
            faults.append(f"{name}.zip: sw.js keeps {kept and kept.group(1)}, not {wanted}")
    if "manifest.webmanifest" in page:
        try:
            icons = json.loads(page["manifest.webmanifest"])["icons"]
            missing = [icon["src"] for icon in icons if icon["src"] not in page]
            if not icons or missing:
                faults.append(f"{name}.zip: the manifest's icons {missing or icons} are not in it")
        except (ValueError, KeyError, TypeError) as error:
            faults.append(f"{name}.zip: manifest.webmanifest is not a manifest: {error!r}")
    return faults


def check_web(dist, version, source_dir, page_dir, scratch):
    name = f"Kelvo-{version}-web"
    web_zip = os.path.join(dist, name + ".zip")
    if not os.path.isfile(web_zip):
        return [f"{web_zip} is missing"]
    if not os.path.isfile(os.path.join(page_dir, "index.html")):
        return [f"{page_dir} is not the web build's page folder"]
    faults = []
    with zipfile.ZipFile(web_zip) as archive:
        names = sorted(archive.namelist())
        expected = sorted(PAGE_FILES + ["README.txt", "LICENSE.txt"])
        if names != expected:
            faults.append(f"{name}.zip holds {names}, expected {expected}")
        page = {file: archive.read(file) for file in PAGE_FILES if file in names}
        for file, content in page.items():
            path = os.path.join(page_dir, file)
            if not os.path.isfile(path) or content != open(path, "rb").read():
                faults.append(f"{name}.zip: {file} differs from the build's")
        faults += check_texts(name, archive, version, source_dir, WEB_README_TEXTS)
    faults += check_offline(name, page, version, source_dir, scratch)

    # The game reads data/ from the package: every file of the build's data/, as it is.
    data_dir = os.path.join(page_dir, os.pardir, "data")
    data = {}
    for folder, _, files in os.walk(data_dir):
        for file in files:
            path = os.path.join(folder, file)
            data["data/" + os.path.relpath(path, data_dir).replace(os.sep, "/")] = open(
                path, "rb").read()
    if "kelvo.data" in page:
        packed = data_package(page["kelvo.data"])
        if packed is None:
            faults.append(f"{name}.zip: kelvo.data is not a data package")
        else:
            for path in sorted(set(packed) | set(data)):
                if path not in data:
                    faults.append(f"{name}.zip: kelvo.data holds {path}, which data/ has not")
                elif path not in packed:
                    faults.append(f"{name}.zip: kelvo.data lacks {path}")
                elif packed[path] != data[path]:
                    faults.append(f"{name}.zip: kelvo.data's {path} differs from the build's")
    return faults


def main():
    dist, version, source_dir, win32_exe, win64_exe, page_dir = sys.argv[1:7]
    faults = []
    with tempfile.TemporaryDirectory() as scratch:
        for arch, build_exe in (("win32", win32_exe), ("win64", win64_exe)):
            faults += check_arch(arch, dist, version, source_dir, build_exe, scratch)
        faults += check_web(dist, version, source_dir, page_dir, scratch)
    for fault in faults:
        print("FAIL:", fault)
    if faults:
        sys.exit(1)
    print("packages as expected")


if __name__ == "__main__":
    main()
