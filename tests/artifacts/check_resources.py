"""Reads an exe's version resource and manifest back, as Explorer and Windows see them, and checks
them against the build's version and LICENSE.

Usage: check_resources.py EXE VERSION LICENSE
Needs wrestool (icoutils). Prints one FAIL line per fault; the exit status is the number of faults.
"""
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
# Windows Vista, 7, 8, 8.1, and 10 and 11.
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}


def resource(exe, kind, name):
    return subprocess.run(["wrestool", "-x", "--raw", f"--type={kind}", f"--name={name}", exe],
                          capture_output=True, check=False).stdout


def align4(offset):
    return (offset + 3) & ~3


def parse_block(data, offset):
    """One node of a VS_VERSIONINFO tree: (key, value bytes, value is text, children)."""
    length, value_length, is_text = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_start = offset + 6
    key_end = key_start
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_start:key_end].decode("utf-16-le")
    value_start = align4(key_end + 2)
    value_size = value_length * 2 if is_text else value_length
    value = data[value_start:value_start + value_size]
    children = []
    child = align4(value_start + value_size)
    while child < end:
        node = parse_block(data, child)
        children.append(node)
        child = align4(node[4])
    return key, value, is_text, children, end


def read_version_info(data):
    """The fixed file info's two versions and the strings of every string table."""
    key, fixed, _, children, _ = parse_block(data, 0)
    if key != "VS_VERSION_INFO" or len(fixed) != 52:
        raise ValueError(f"root block '{key}' with {len(fixed)} bytes of fixed info")
    fields = struct.unpack("<13I", fixed)
    if fields[0] != 0xFEEF04BD:
        raise ValueError(f"fixed info signature {fields[0]:#x}")

    def quad(most, least):
        return f"{most >> 16}.{most & 0xFFFF}.{least >> 16}.{least & 0xFFFF}"

    strings = {}
    for block in children:
        if block[0] != "StringFileInfo":
            continue
        for table in block[3]:
            for entry in table[3]:
                strings[entry[0]] = entry[1].decode("utf-16-le").rstrip("\0")
    return quad(fields[2], fields[3]), quad(fields[4], fields[5]), fields[9], strings


def check(exe, version, license_path):
    faults = []
    copyright_line = next(line.strip() for line in open(license_path, encoding="utf-8")
                          if line.startswith("Copyright"))

    data = resource(exe, 16, 1)
    try:
        file_version, product_version, file_type, strings = read_version_info(data)
    except (ValueError, struct.error, UnicodeDecodeError) as error:
        faults.append(f"version resource unreadable ({len(data)} bytes): {error}")
    else:
        expected = {
            "file version": (file_version, version + ".0"),
            "product version": (product_version, version + ".0"),
            "file type": (file_type, 1),  # VFT_APP
            "FileVersion": (strings.get("FileVersion"), version),
            "ProductVersion": (strings.get("ProductVersion"), version),
            "ProductName": (strings.get("ProductName"), "Kelvo"),
            "LegalCopyright": (strings.get("LegalCopyright"), copyright_line),
        }
        for name, (actual, wanted) in expected.items():
            if actual != wanted:
                faults.append(f"{name} is {actual!r}, expected {wanted!r}")
        if not strings.get("FileDescription"):
            faults.append("no FileDescription")

    manifest = resource(exe, 24, 1)
    try:
        root = ElementTree.fromstring(manifest)
    except ElementTree.ParseError as error:
        faults.append(f"manifest (RT_MANIFEST 1) unreadable ({len(manifest)} bytes): {error}")
        return faults
    identities = [identity for identity in root.findall(
        f"{ASM_V1}dependency/{ASM_V1}dependentAssembly/{ASM_V1}assemblyIdentity")]
    controls = [identity.attrib for identity in identities
                if identity.get("name") == "Microsoft.Windows.Common-Controls"]
    wanted_controls = {"type": "win32", "version": "6.0.0.0", "processorArchitecture": "*",
                       "publicKeyToken": "6595b64144ccf1df", "language": "*"}
    if len(controls) != 1 or any(controls[0].get(k) != v for k, v in wanted_controls.items()):
        faults.append(f"common controls dependency is {controls}, expected [{wanted_controls}]")
    own = root.find(f"{ASM_V1}assemblyIdentity")
    if own is None or own.get("version") != version + ".0":
        faults.append(f"manifest's own version is {None if own is None else own.get('version')}")
    supported = {element.get("Id") for element in
                 root.iter(f"{COMPATIBILITY}supportedOS")}
    if supported != SUPPORTED_OS:
        faults.append(f"supported systems {sorted(supported)}, expected {sorted(SUPPORTED_OS)}")
    dpi = [element.tag for element in root.iter() if "dpiaware" in element.tag.lower()]
    if dpi:
        faults.append(f"manifest declares DPI awareness: {dpi}")
    return faults


def main():
    exe, version, license_path = sys.argv[1:4]
    faults = check(exe, version, license_path)
    for fault in faults:
        print(f"FAIL: {exe}: {fault}")
    sys.exit(len(faults))


if __name__ == "__main__":
    main()
