"""The native Linux game as scripts/package packs it: the tarball and the Debian package hold
what a player and a package manager need, lintian finds nothing to say of the package even at its
pedantic level, its menu entry is a valid desktop file, the AppStream metainfo in both is valid
and names that menu entry and the program, the program carries Debian's hardening, and the game
runs from where the tarball unpacks and from a root the package unpacks into, each finding its
data there, and ends with 0 on Alt+F4.

Environment: KELVO_DIST_DIR (build/dist), KELVO_LINUX_GAME (build/linux/kelvo, whose data/ and
icons/ the packages must hold), KELVO_VERSION.
"""
import contextlib
import gzip
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
import harness as h  # noqa: E402  (Xvfb, polling, the game's title)

DIST = Path(os.environ.get("KELVO_DIST_DIR", "build/dist"))
GAME = Path(os.environ.get("KELVO_LINUX_GAME", "build/linux/kelvo"))
VERSION = os.environ.get("KELVO_VERSION", "1.0.0")
TARBALL = DIST / f"Kelvo-{VERSION}-linux-x86_64.tar.gz"
DEB = DIST / f"kelvo_{VERSION}_amd64.deb"
ICON_SIZES = (16, 32, 48, 64, 256)
# The game's AppStream id: the metainfo's and the menu entry's name.
APP_ID = "org.example.kelvo"
METAINFO = f"{APP_ID}.metainfo.xml"
DESKTOP = f"{APP_ID}.desktop"


def files_below(folder):
    """{relative path: bytes} of every file below a folder."""
    folder = Path(folder)
    return {str(p.relative_to(folder)): p.read_bytes() for p in folder.rglob("*") if p.is_file()}


def is_stripped(path):
    out = subprocess.run(["file", "-b", str(path)], capture_output=True, text=True).stdout
    return "stripped" in out and "not stripped" not in out


@contextlib.contextmanager
def unpacked_tarball():
    """The tarball unpacked into a scratch folder: its one folder."""
    with tempfile.TemporaryDirectory() as scratch:
        with tarfile.open(TARBALL) as tar:
            tar.extractall(scratch)
        yield Path(scratch) / f"Kelvo-{VERSION}-linux-x86_64"


@contextlib.contextmanager
def unpacked_deb():
    """The Debian package's files below a scratch root."""
    with tempfile.TemporaryDirectory() as scratch:
        root = Path(scratch) / "root"
        subprocess.run(["dpkg-deb", "-x", str(DEB), str(root)], check=True)
        yield root


def run_until_closed(program, cwd):
    """Starts the game on a private Xvfb, waits for its window, closes it with Alt+F4: the exit
    code, what it wrote on standard error, and its window's class (WM_CLASS's second string)."""
    with tempfile.TemporaryDirectory(prefix="kelvo-package-") as scratch:
        xvfb = h.Xvfb(Path(scratch) / "xvfb.log").start()
        env = dict(os.environ, DISPLAY=xvfb.display)
        stderr = Path(scratch) / "stderr"
        try:
            with open(stderr, "wb") as err:
                game = subprocess.Popen([str(program)], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=err,
                                        start_new_session=True)
            try:
                def window():
                    if game.poll() is not None:
                        raise h.HarnessError(f"the game ended with {game.returncode}:\n"
                                             f"{stderr.read_text()}")
                    out = h.run(["xdotool", "search", "--name", "Kelvo Game"], env=env,
                                check=False).stdout.split()
                    return out[0] if out else None
                wid = h.poll("the game's window", window, h.WINDOW_TIMEOUT, 0.2)
                h.run(["timeout", "5", "xdotool", "windowfocus", "--sync", wid], env=env,
                      check=False)
                h.run(["xdotool", "windowfocus", wid], env=env)
                wm_class = h.run(["xprop", "-id", wid, "WM_CLASS"], env=env).stdout
                h.run(["xdotool", "key", "alt+F4"], env=env)
                code = game.wait(h.STATE_TIMEOUT)
            finally:
                if game.poll() is None:
                    os.killpg(game.pid, 9)
                    game.wait()
            names = re.findall(r'"([^"]*)"', wm_class)
            return code, stderr.read_text(), names[-1] if names else None
        finally:
            xvfb.stop()


class LinuxPackageTest(unittest.TestCase):
    def test_the_tarball_holds_the_game_and_runs_where_it_is_unpacked(self):
        build = GAME.parent
        with tempfile.TemporaryDirectory() as scratch:
            with tarfile.open(TARBALL) as tar:
                members = tar.getmembers()
                self.assertTrue(all(m.uid == 0 and m.gid == 0 for m in members))
                tar.extractall(scratch)
            top = Path(scratch) / f"Kelvo-{VERSION}-linux-x86_64"
            self.assertEqual(sorted(os.listdir(scratch)), [top.name], "one folder")
            found = files_below(top)
            wanted = {"kelvo", DESKTOP, f"share/metainfo/{METAINFO}", "README.txt",
                      "LICENSE.txt"}
            wanted |= {f"data/{name}" for name in files_below(build / "data")}
            wanted |= {f"icons/kelvo-{size}.png" for size in ICON_SIZES}
            self.assertEqual(set(found), wanted)
            for name, data in files_below(build / "data").items():
                self.assertEqual(found[f"data/{name}"], data, name)
            for size in ICON_SIZES:
                self.assertEqual(found[f"icons/kelvo-{size}.png"],
                                 (build / "icons" / f"kelvo-{size}.png").read_bytes())
            self.assertTrue(is_stripped(top / "kelvo"))
            self.assertTrue(os.access(top / "kelvo", os.X_OK))
            readme = found["README.txt"].decode()
            for text in (VERSION, "./kelvo", "apt install", "Escape", "OpenGL 3.3", "F11",
                         "--fullscreen", "Steam"):
                self.assertIn(text, readme)
            # From another working folder: the game finds the data beside itself.
            code, stderr, _ = run_until_closed(top / "kelvo", cwd=scratch)
            self.assertEqual(code, 0, stderr)
            self.assertNotIn("debug:", stderr)

    def test_the_debian_package_is_clean_and_runs_from_its_root(self):
        # Every tag lintian knows, down to its pedantic ones, and no overrides in the package.
        lint = subprocess.run(["lintian", "--pedantic", "-I", "--fail-on",
                               "error,warning,info,pedantic", str(DEB)],
                              capture_output=True, text=True)
        self.assertEqual((lint.returncode, lint.stdout), (0, ""), lint.stderr)
        fields = subprocess.run(["dpkg-deb", "-f", str(DEB)], capture_output=True, text=True,
                                check=True).stdout
        for line in ("Package: kelvo", f"Version: {VERSION}", "Architecture: amd64",
                     "Section: games"):
            self.assertIn(line, fields)
        depends = next(l for l in fields.splitlines() if l.startswith("Depends:"))
        for package in ("libsdl2-2.0-0", "libc6", "libgl1"):
            self.assertIn(package, depends)
        with unpacked_deb() as root:
            found = files_below(root)
            build = GAME.parent
            for name, data in files_below(build / "data").items():
                self.assertEqual(found[f"usr/share/games/kelvo/data/{name}"], data, name)
            for size in ICON_SIZES:
                self.assertIn(f"usr/share/icons/hicolor/{size}x{size}/apps/kelvo.png",
                              sorted(found))
            for name in ("usr/games/kelvo", f"usr/share/applications/{DESKTOP}",
                         f"usr/share/metainfo/{METAINFO}",
                         "usr/share/doc/kelvo/copyright", "usr/share/doc/kelvo/changelog.gz",
                         "usr/share/man/man6/kelvo.6.gz"):
                self.assertIn(name, sorted(found))
            self.assertIn(b"License: Expat", found["usr/share/doc/kelvo/copyright"])
            self.assertIn(f"kelvo ({VERSION})".encode(),
                          gzip.decompress(found["usr/share/doc/kelvo/changelog.gz"]))
            desktop = root / "usr/share/applications" / DESKTOP
            valid = subprocess.run(["desktop-file-validate", str(desktop)], capture_output=True,
                                   text=True)
            self.assertEqual((valid.returncode, valid.stdout), (0, ""))
            entry = desktop.read_text()
            for line in ("Exec=kelvo", "Icon=kelvo", "Categories=Game;"):
                self.assertIn(line, entry)
            # As installed: the data from /usr/share/games/kelvo, by the program's own place.
            code, stderr, wm_class = run_until_closed(root / "usr/games/kelvo", cwd=root.parent)
            self.assertEqual(code, 0, stderr)
            self.assertNotIn("debug:", stderr)
            # Desktops put the running window under the menu entry (its name and icon) by this.
            self.assertIn(f"\nStartupWMClass={wm_class}\n", entry)

    def test_the_metainfo_is_valid_and_names_the_menu_entry_and_the_program(self):
        with unpacked_tarball() as top, unpacked_deb() as root:
            # Each package's metainfo, the folder of its menu entry, and where its programs are.
            packages = {
                "tarball": (top / "share/metainfo" / METAINFO, top, top),
                "deb": (root / "usr/share/metainfo" / METAINFO, root / "usr/share/applications",
                        root / "usr/games"),
            }
            for package, (metainfo, entries, programs) in packages.items():
                with self.subTest(package):
                    valid = subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net",
                                            str(metainfo)], capture_output=True, text=True)
                    # A clean file gets this one line; any issue, pedantic ones too, adds lines
                    # and counts after it.
                    self.assertEqual(valid.returncode, 0, valid.stdout + valid.stderr)
                    self.assertRegex(valid.stdout, r"\A\S* ?Validation was successful\.\n\Z",
                                     valid.stdout)
                    component = ET.parse(metainfo).getroot()
                    app_id = component.findtext("id")
                    self.assertEqual(metainfo.name, f"{app_id}.metainfo.xml")
                    # Software centres find the menu entry, and its icon, by the id.
                    self.assertEqual(sorted(p.name for p in entries.glob("*.desktop")),
                                     [f"{app_id}.desktop"])
                    self.assertEqual(component.findtext("launchable[@type='desktop-id']"),
                                     f"{app_id}.desktop")
                    # The program it provides is the one the package holds and the entry starts.
                    binaries = [b.text for b in component.findall("provides/binary")]
                    self.assertEqual(binaries, ["kelvo"])
                    self.assertTrue(os.access(programs / binaries[0], os.X_OK))
                    entry = (entries / f"{app_id}.desktop").read_text()
                    self.assertIn(f"\nExec={binaries[0]}\n", entry)
                    self.assertEqual([r.get("version") for r in component.findall(
                        "releases/release")], [VERSION])
                    self.assertEqual({c.text for c in component.findall("supports/control")},
                                     {"keyboard", "pointing", "gamepad", "touch"})
            self.assertEqual(packages["tarball"][0].read_bytes(),
                             packages["deb"][0].read_bytes())

    def test_the_packaged_program_is_hardened(self):
        with unpacked_tarball() as top, unpacked_deb() as root:
            program = root / "usr/games/kelvo"
            self.assertEqual(program.read_bytes(), (top / "kelvo").read_bytes())
            # PIE, the stack protector, _FORTIFY_SOURCE's checked functions, RELRO and immediate
            # binding. Not control-flow protection: Debian 12's C start files (Scrt1.o, crti.o)
            # carry no CET property, so the linker marks no program here with it.
            check = subprocess.run(["hardening-check", "--nocfprotection", str(program)],
                                   capture_output=True, text=True)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)


if __name__ == "__main__":
    unittest.main()
