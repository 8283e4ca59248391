# End-to-end harness: runs the game on a private Xvfb display and drives it with
# xdotool/xprop/xwininfo/ImageMagick: the Windows build under wine64, or the native Linux build
# (KELVO_E2E_TARGET=linux) through the same calls.
# Used by every test under tests/e2e/ (shell, data files, ball movement, camera keys).
"""Usage:

    with harness.Game() as game:
        win = game.wait_window()
        game.key(win, "Escape")
        box = game.wait_window(harness.QUIT_CAPTION)
        game.answer(box, "Yes")
        assert game.wait_exit() == 1

`python3 harness.py --build-prefix` builds the cached Wine prefix template only;
`python3 harness.py --list` prints the ids of all e2e tests (CMake registers them).
"""

import fcntl
import hashlib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from dataclasses import dataclass
from pathlib import Path

TITLE = "[Orin]'s Kelvo Game"
QUIT_CAPTION = "Exit Program?"
CLIENT_SIZE = (800, 600)

REPO_ROOT = Path(__file__).resolve().parents[2]
DLL_OVERRIDES = "mscoree,mshtml,winemenubuilder.exe=d"

# Seconds; each can be raised through the environment on a slow machine. They are limits, not
# waits: every wait ends as soon as the state it polls for is there.
TEST_TIMEOUT = float(os.environ.get("KELVO_E2E_TIMEOUT", "240"))
PREFIX_BUILD_TIMEOUT = float(os.environ.get("KELVO_E2E_PREFIX_TIMEOUT", "900"))
WINDOW_TIMEOUT = float(os.environ.get("KELVO_E2E_WINDOW_TIMEOUT", "120"))
# For the game to reach a state: a picture, a debugger message, an exit.
STATE_TIMEOUT = float(os.environ.get("KELVO_E2E_STATE_TIMEOUT", "60"))
TOOL_TIMEOUT = 30.0

# How long one press of a key read with GetAsyncKeyState lasts, by target (the target's
# key_pulse). A camera key moves the view 0.2 units a frame, so a long hold sends the view far
# past the scene, and on a loaded machine a short press can fall between two frames. So a key is
# pressed for a known time, again and again, until the picture shows that frames saw it
# (press_until). Under Wine the game runs about 1,500 frames a second: 10 ms are some 15 frames.
# The native game makes 60: 20 ms are one frame or two, so a frame sees every press on a quiet
# machine, and as many presses as the frame rate needs when busy.
KEY_PULSE = 0.01

# Where the scene draws nothing at the start (between the blue squares and the yellow pillars),
# relative to the drawing area: black as soon as the game has drawn a frame.
EMPTY_AREA = (240, 120, 120, 90)
BLACK = (0, 0, 0)


class HarnessError(Exception):
    """Something the harness could not do (a tool failed, a wait ran out)."""


class WaitTimeout(HarnessError):
    pass


class TestTimeout(HarnessError):
    """The whole test ran longer than TEST_TIMEOUT."""


def log(msg):
    try:
        print(f"[e2e {time.strftime('%H:%M:%S')}] {msg}", file=sys.stderr, flush=True)
    except (OSError, ValueError):
        pass  # a closed stderr must not stop the clean-up


def poll(what, fn, timeout, interval=0.1):
    """Calls fn until it returns something truthy; raises WaitTimeout after `timeout` s."""
    deadline = time.monotonic() + timeout
    while True:
        value = fn()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise WaitTimeout(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def run(cmd, env=None, timeout=TOOL_TIMEOUT, check=True, cwd=None):
    """Runs a tool with a time limit (an X grab or a hung wine must not hang the test)."""
    try:
        proc = subprocess.run(cmd, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise WaitTimeout(f"{cmd[0]} did not finish within {timeout:.0f} s: {cmd}") from None
    if check and proc.returncode != 0:
        raise HarnessError(f"{cmd} exited {proc.returncode}: {proc.stderr.strip()[-2000:]}")
    return proc


def _die_with_parent():
    """preexec_fn: the child gets SIGTERM if the test process is killed outright
    (e.g. by CTest's timeout), so Xvfb and the game are not left behind."""
    try:
        import ctypes
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except Exception:
        pass


# ---------------------------------------------------------------- where Wine runs

# With KELVO_WIN32_ENV set, Wine runs in the chroot that scripts/win32-env keeps in that folder
# (the 32-bit exe runs there, under emulation): the prefix, the game's folder and every Wine
# command live inside it. Unset, Wine runs on this machine.
WIN32_ENV = Path(os.environ["KELVO_WIN32_ENV"]).resolve() if os.environ.get("KELVO_WIN32_ENV") else None
WINE_ROOT = WIN32_ENV / "root" if WIN32_ENV else None
ENV_SCRIPT = REPO_ROOT / "scripts" / "win32-env"


def inside(path):
    """A path of this machine as Wine sees it."""
    if WINE_ROOT is None:
        return Path(path)
    return Path("/") / Path(path).resolve().relative_to(WINE_ROOT)


def outside(path):
    """A path as Wine sees it, on this machine."""
    return Path(path) if WINE_ROOT is None else WINE_ROOT / str(path).lstrip("/")


def wine_command(argv, cwd=None):
    """The command that runs argv (Wine's tools named as Wine sees them) where Wine runs, in
    the folder cwd of this machine if given. In the chroot the process keeps the PID of the
    command."""
    if WINE_ROOT is None:
        return [str(a) for a in argv]
    return [str(ENV_SCRIPT), "run", str(inside(cwd)) if cwd else "/"] + [str(a) for a in argv]


def require_win32_env():
    """Skips the test when scripts/win32-env found that the chroot cannot be had here; fails
    when it was not set up."""
    reason = WIN32_ENV / "unavailable"
    if reason.exists():
        raise unittest.SkipTest("32-bit set-up unavailable: " + reason.read_text().strip())
    try:
        holder = int((WIN32_ENV / "registered").read_text())
    except (OSError, ValueError):
        holder = None
    if holder is None or not _alive(holder):
        raise HarnessError(f"qemu-i386 is not registered for {WIN32_ENV}: run "
                           "`scripts/win32-env fixture-up` (CTest's e2e.win32.setup does)")


def temp_root():
    """Where run folders go: the chroot's /tmp when Wine runs there."""
    return str(WINE_ROOT / "tmp") if WINE_ROOT else tempfile.gettempdir()


# ---------------------------------------------------------------- wine tools

def find_wine64():
    if WINE_ROOT is not None:
        # Debian's launcher in the chroot, named as Wine sees it.
        if not os.access(outside("/usr/lib/wine/wine64"), os.X_OK):
            raise HarnessError(f"no wine64 in {WINE_ROOT}: run scripts/win32-env prepare")
        return "/usr/lib/wine/wine64"
    explicit = os.environ.get("KELVO_WINE64")
    candidates = [explicit] if explicit else []
    candidates += [shutil.which("wine64"), "/usr/lib/wine/wine64"]
    for c in candidates:
        if c and os.access(c, os.X_OK):
            return c
    # Debian keeps the launcher outside PATH; ask the package where it is.
    try:
        out = run(["dpkg", "-L", "wine64"], check=False).stdout
    except (HarnessError, OSError):
        out = ""
    for line in out.splitlines():
        if line.endswith("/wine64") and os.path.isfile(line) and os.access(line, os.X_OK):
            return line
    raise HarnessError("wine64 not found (install the wine64 package or set KELVO_WINE64)")


def game_loader(wine64, exe):
    """The Wine loader that runs exe in its own process: wine64 for a 64-bit exe; for a 32-bit
    one (in the chroot) the 32-bit loader beside it, since wine64 would start it as a child of
    its own, under another PID."""
    with open(exe, "rb") as f:
        head = f.read(4096)
    pe = int.from_bytes(head[0x3C:0x40], "little")
    if WINE_ROOT is not None and head[pe + 4:pe + 6] == b"\x4c\x01":  # IMAGE_FILE_MACHINE_I386
        return os.path.join(os.path.dirname(wine64), "wine")
    return wine64


def find_wineserver(wine64):
    folder = os.path.dirname(wine64)
    if WINE_ROOT is not None:
        for c in (os.path.join(folder, "wineserver"), os.path.join(folder, "wineserver64")):
            if os.access(outside(c), os.X_OK):
                return c
    for c in (os.path.join(folder, "wineserver"), os.path.join(folder, "wineserver64"),
              shutil.which("wineserver")):
        if c and os.access(c, os.X_OK):
            return c
    raise HarnessError(f"wineserver not found next to {wine64}")


def _clean_env():
    env = dict(os.environ)
    for k in ("DISPLAY", "WAYLAND_DISPLAY", "WINEPREFIX", "WINEDEBUG", "WINEARCH",
              "WINESERVER", "WINELOADER", "WINEDLLOVERRIDES"):
        env.pop(k, None)
    return env


def wine_env(prefix, display=None):
    env = _clean_env()
    env["WINEPREFIX"] = str(inside(prefix))
    env["WINEDLLOVERRIDES"] = DLL_OVERRIDES
    env["WINEDEBUG"] = "-all,+debugstr"
    if display:
        env["DISPLAY"] = display
    return env


def stop_prefix(prefix, wineserver, timeout=30):
    """Ends every process of this one prefix (never by name) and waits for its server."""
    env = wine_env(prefix)
    try:
        run(wine_command([wineserver, "-k"]), env=env, timeout=timeout, check=False)
        run(wine_command([wineserver, "-w"]), env=env, timeout=timeout, check=False)
    except HarnessError as e:
        log(f"wineserver did not stop for {prefix}: {e}")


# ---------------------------------------------------------------- prefix template

def cache_dir():
    if WINE_ROOT is not None:
        return WINE_ROOT / "var" / "cache" / "kelvo-e2e"
    return Path(os.environ.get("KELVO_E2E_CACHE") or REPO_ROOT / "build" / "e2e-cache")


def ensure_prefix_template(timeout=PREFIX_BUILD_TIMEOUT):
    """Returns a ready Wine prefix to copy, building it once under a file lock."""
    wine64 = find_wine64()
    wineserver = find_wineserver(wine64)
    version = run(wine_command([wine64, "--version"]), env=_clean_env()).stdout.strip() or "wine"
    root = cache_dir()
    root.mkdir(parents=True, exist_ok=True)
    # Keyed by Wine version so an upgraded Wine gets a fresh prefix.
    template = root / ("prefix-" + re.sub(r"[^A-Za-z0-9.]+", "_", version).strip("_"))
    ready = template / ".kelvo-ready"
    if ready.exists():
        return template
    with open(root / "prefix.lock", "w") as lock:
        poll("the Wine prefix lock", lambda: _try_lock(lock), timeout, interval=0.5)
        if ready.exists():  # another test built it while we waited
            return template
        for stale in root.glob(template.name + ".tmp*"):
            shutil.rmtree(stale, ignore_errors=True)
        shutil.rmtree(template, ignore_errors=True)
        work = Path(tempfile.mkdtemp(prefix=template.name + ".tmp", dir=root))
        work.rmdir()  # wineboot wants to create the folder itself
        log(f"building Wine prefix template {template} (this can take minutes)")
        started = time.monotonic()
        env = wine_env(work)
        try:
            run(wine_command([wine64, "wineboot", "-i"]), env=env, timeout=timeout)
            run(wine_command([wine64, "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v",
                              "ShowCrashDialog", "/t", "REG_DWORD", "/d", "0", "/f"]),
                env=env, timeout=timeout)
            # The registry reaches disk only when the prefix's server exits.
            run(wine_command([wineserver, "-w"]), env=env, timeout=timeout)
        except BaseException:
            stop_prefix(work, wineserver)
            shutil.rmtree(work, ignore_errors=True)
            raise
        if "ShowCrashDialog" not in (work / "user.reg").read_text(errors="replace"):
            shutil.rmtree(work, ignore_errors=True)
            raise HarnessError("ShowCrashDialog was not saved in the new prefix")
        # Wine makes the 32-bit half only when it can run 32-bit code (in the chroot: qemu).
        if WINE_ROOT is not None and not (work / "drive_c/windows/syswow64/kernel32.dll").exists():
            shutil.rmtree(work, ignore_errors=True)
            raise HarnessError("the new prefix has no 32-bit half: is qemu-i386 registered?")
        (work / ".kelvo-ready").write_text(version + "\n")
        os.rename(work, template)
        log(f"Wine prefix template ready in {time.monotonic() - started:.0f} s")
        return template


def _try_lock(f):
    try:
        fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return True
    except BlockingIOError:
        return False


# ---------------------------------------------------------------- Xvfb

class Xvfb:
    """A private Xvfb on the first free display number, stopped by PID."""

    def __init__(self, log_path, width=1280, height=1024):
        self.log_path = log_path
        self.size = (width, height)
        self.proc = None
        self.display = None

    def start(self, timeout=60):
        # Start at a random number so parallel tests rarely try the same one.
        first = random.randint(100, 899)
        for n in list(range(first, 1000)) + list(range(100, first)):
            if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
                continue
            w, h = self.size
            # -wr: a white root, so black in the game's area can only come from the game.
            # -noreset: when its last client goes (a native game that ends often is), a server
            # resets, and refuses connections meanwhile; this one stays as it is.
            with open(self.log_path, "ab") as logf:
                self.proc = subprocess.Popen(
                    ["Xvfb", f":{n}", "-screen", "0", f"{w}x{h}x24", "-nolisten", "tcp", "-wr",
                     "-noreset"],
                    stdin=subprocess.DEVNULL, stdout=logf, stderr=logf,
                    preexec_fn=_die_with_parent)
            self.display = f":{n}"
            if self._wait_ready(timeout):
                return self
            # Lost a race for this number (Xvfb exits at once): try the next.
            self.proc.wait()
            self.proc = None
        raise HarnessError("no free X display number found")

    def _wait_ready(self, timeout):
        def ready():
            if self.proc.poll() is not None:
                return "exited"
            # The lock must name our server: a parallel test may own this number.
            try:
                owner = int(Path(f"/tmp/.X{self.display[1:]}-lock").read_text().strip())
            except (OSError, ValueError):
                return None
            if owner != self.proc.pid:
                return None
            try:
                ok = run(["xdpyinfo", "-display", self.display], check=False).returncode == 0
            except WaitTimeout:
                ok = False  # a slow machine: ask again
            return "ready" if ok else None
        state = poll(f"Xvfb {self.display} to accept connections", ready, timeout, 0.1)
        return state == "ready"

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(10)
        self.proc = None


# ---------------------------------------------------------------- images

class Image:
    """An 8-bit RGB image (from a PPM screenshot)."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def crop(self, x, y, w, h):
        if x < 0 or y < 0 or x + w > self.width or y + h > self.height:
            raise HarnessError(f"crop {w}x{h}+{x}+{y} outside {self.width}x{self.height} image")
        rows = [self.data[((y + r) * self.width + x) * 3:((y + r) * self.width + x + w) * 3]
                for r in range(h)]
        return Image(w, h, b"".join(rows))

    def colors(self):
        """Counts of each distinct (r, g, b)."""
        counts = {}
        d = self.data
        for i in range(0, len(d), 3):
            c = (d[i], d[i + 1], d[i + 2])
            counts[c] = counts.get(c, 0) + 1
        return counts

    def is_uniform(self, color):
        return self.data == bytes(color) * (self.width * self.height)

    def contains(self, color):
        """Whether any pixel shows `color`."""
        want = bytes(color)
        i = self.data.find(want)
        while i >= 0 and i % 3:
            i = self.data.find(want, i + 1)
        return i >= 0

    def digest(self):
        """A short fingerprint of the pixels: equal pictures, equal digests."""
        return hashlib.sha1(self.data).hexdigest()


def read_png(path):
    """An 8-bit RGB or RGBA, non-interlaced PNG as an RGB Image (for reference pictures)."""
    import struct
    import zlib
    raw = Path(path).read_bytes()
    if raw[:8] != b"\x89PNG\r\n\x1a\n":
        raise HarnessError(f"{path} is not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(raw):
        length, kind = struct.unpack(">I4s", raw[pos:pos + 8])
        chunk = raw[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise HarnessError(f"{path}: only 8-bit RGB/RGBA non-interlaced PNGs are read")
    channels = 3 if colour == 2 else 4
    stride = width * channels
    data = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = data[y * (stride + 1)]
        row = bytearray(data[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(row) if channels == 3 else
                    b"".join(bytes(row[i:i + 3]) for i in range(0, stride, 4)))
        previous = row
    return Image(width, height, b"".join(rows))


def read_ppm(path):
    raw = Path(path).read_bytes()
    # Header: magic, width, height, maxval, each separated by whitespace (no comments from import).
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", raw)
    if not m:
        raise HarnessError(f"{path} is not a binary PPM")
    w, h, maxval = (int(g) for g in m.groups())
    if maxval != 255:
        raise HarnessError(f"{path}: expected 8-bit samples, got maxval {maxval}")
    data = raw[m.end():m.end() + w * h * 3]
    if len(data) != w * h * 3:
        raise HarnessError(f"{path}: truncated pixel data")
    return Image(w, h, data)


# ---------------------------------------------------------------- X windows

@dataclass
class Geometry:
    x: int  # absolute, relative to the root window
    y: int
    width: int
    height: int
    mapped: bool

    @property
    def size(self):
        return (self.width, self.height)


def _xprop_value(text):
    """Decodes xprop's `NAME(TYPE) = value` value: a quoted string or a number list."""
    _, _, value = text.partition(" = ")
    value = value.strip()
    if value.startswith('"'):
        out, i = [], 1
        while i < len(value) and value[i] != '"':
            if value[i] == "\\" and i + 1 < len(value):
                m = re.match(r"\\([0-7]{1,3})", value[i:])
                if m:
                    out.append(chr(int(m.group(1), 8)))
                    i += len(m.group(0))
                    continue
                out.append(value[i + 1])
                i += 2
                continue
            out.append(value[i])
            i += 1
        return "".join(out)
    return value


def _ere_escape(text):
    """Escapes text for xdotool's POSIX extended regular expressions."""
    return "".join("\\" + c if c in r".[]()*+?{}|^$\\" else c for c in text)


def decode_debugstr(escaped):
    """Undoes the escaping of OutputDebugStringA text on stderr, Wine's and the native game's
    (\\n, \\t, \\xNN, ...)."""
    simple = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"'}
    out, i = [], 0
    while i < len(escaped):
        c = escaped[i]
        if c == "\\" and i + 1 < len(escaped):
            n = escaped[i + 1]
            if n in simple:
                out.append(simple[n])
                i += 2
                continue
            m = re.match(r"x([0-9a-fA-F]{2})|([0-7]{1,3})", escaped[i + 1:])
            if m:
                out.append(chr(int(m.group(1), 16) if m.group(1) else int(m.group(2), 8)))
                i += 1 + len(m.group(0))
                continue
        out.append(c)
        i += 1
    return "".join(out)


# ---------------------------------------------------------------- the X tools

# How long `xdotool windowfocus --sync` may wait for SDL's window before a plain request.
FOCUS_SYNC_TIMEOUT = 5.0

# Asks a window to close as a window manager's close control does: the WM_DELETE_WINDOW protocol
# message (`xdotool windowclose` would destroy the window instead of asking).
_CLOSE_REQUEST = """
import sys
from Xlib import X, display
from Xlib.protocol import event
d = display.Display()
w = d.create_resource_object("window", int(sys.argv[1]))
w.send_event(event.ClientMessage(window=w, client_type=d.intern_atom("WM_PROTOCOLS"),
    data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0])))
# A round trip: a server can drop what a client sent just before it went, unprocessed.
d.sync()
d.close()
"""
# python-xlib comes as a Debian package (python3-xlib), for Debian's Python.
XLIB_PYTHON = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable


class XTools:
    """The X tools on one private display, for a Game or a run Session: window facts, input and
    screenshots. Users set `x_env` (its DISPLAY), `target` (how the game's windows look there)
    and `tmp` (where screenshots go)."""

    def x(self, *args, check=True, timeout=TOOL_TIMEOUT):
        return run(list(args), env=self.x_env, check=check, timeout=timeout)

    def prop(self, win, name):
        """The decoded value of a window property, or None when it is not set."""
        out = self.x("xprop", "-id", str(win), name, check=False)
        line = out.stdout.strip()
        if out.returncode != 0 or "not found" in line or "no such atom" in line or " = " not in line:
            return None
        return _xprop_value(line)

    def transient_for(self, win):
        """The window this one belongs to (Wine sets it from the Windows owner), or None."""
        out = self.x("xprop", "-id", str(win), "WM_TRANSIENT_FOR", check=False).stdout
        m = re.search(r"window id # (0x[0-9a-f]+)", out)
        return int(m.group(1), 16) if m else None

    def window_pid(self, win):
        v = self.prop(win, "_NET_WM_PID")
        return int(v) if v and v.isdigit() else None

    def windows_named(self, name, pid):
        """The X windows of process `pid` whose name is exactly `name` (ids are reused across
        runs, so the process must match too)."""
        return self.target.windows_named(self, name, pid)

    def geometry(self, win, check=True):
        out = self.x("xwininfo", "-id", str(win), check=check)
        if out.returncode != 0:
            return None
        f = dict(re.findall(r"^\s*([A-Za-z -]+):\s+(.*)$", out.stdout, re.M))
        try:
            return Geometry(int(f["Absolute upper-left X"]), int(f["Absolute upper-left Y"]),
                            int(f["Width"]), int(f["Height"]), f["Map State"] == "IsViewable")
        except KeyError:
            raise HarnessError(f"cannot parse xwininfo output:\n{out.stdout}") from None

    def children(self, win):
        """Direct child windows as [(id, (width, height), (x, y) relative to parent)]."""
        out = self.x("xwininfo", "-children", "-id", str(win))
        kids = []
        for m in re.finditer(r"^\s+(0x[0-9a-f]+) .*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s",
                             out.stdout, re.M):
            kids.append((int(m.group(1), 16), (int(m.group(2)), int(m.group(3))),
                         (int(m.group(4)), int(m.group(5)))))
        return kids

    # -- input

    def focus(self, win):
        self.target.focus(self, win)

    def key(self, win, *keys, delay_ms=50):
        """Focuses the window, then types keys (xdotool names, e.g. 'Escape', 'alt+F4')."""
        self.focus(win)
        self.x("xdotool", "key", "--delay", str(delay_ms), *keys)

    def keydown(self, win, *keys):
        self.focus(win)
        self.x("xdotool", "keydown", *keys)

    def keyup(self, win, *keys):
        self.focus(win)
        self.x("xdotool", "keyup", *keys)

    def click(self, win, x, y, button=1):
        """Clicks at (x, y) relative to the window's top-left corner."""
        g = self.geometry(win)
        ax, ay = g.x + x, g.y + y
        self.x("xdotool", "mousemove", str(ax), str(ay))

        def there():
            out = self.x("xdotool", "getmouselocation", "--shell").stdout
            loc = dict(line.split("=", 1) for line in out.split())
            return loc.get("X") == str(ax) and loc.get("Y") == str(ay)
        poll(f"pointer at {ax},{ay}", there, TOOL_TIMEOUT)
        self.x("xdotool", "click", str(button))

    def answer(self, box, button):
        """Answers a message box with its button "Yes", "No" or "OK", as a player would."""
        self.target.answer(self, box, button)

    def close(self, win):
        """The window's close control: asks the game to close its window."""
        self.x(XLIB_PYTHON, "-c", _CLOSE_REQUEST, str(win))

    # -- pixels

    def screenshot(self, name="screen"):
        """The whole screen as an Image. The PPM is written to <temp dir>/<name>.ppm
        (overwritten by the next shot of that name; KELVO_E2E_KEEP=1 keeps the folder)."""
        path = self.tmp / f"{name}.ppm"
        self.x("import", "-window", "root", "-depth", "8", f"ppm:{path}", timeout=60)
        return read_ppm(path)

    def area_image(self, area):
        """A screenshot of a screen area (anything with absolute x, y, width, height)."""
        return self.screenshot().crop(area.x, area.y, area.width, area.height)

    def window_image(self, win):
        """What the screen shows inside a window (cut out of a full screenshot, so child
        windows such as the GL area are included)."""
        g = self.geometry(win)
        return self.screenshot().crop(g.x, g.y, g.width, g.height)


def button_faces(image):
    """The button faces of a message box's picture, left to right, as (x, y, width, height):
    the runs of columns in its lower half where the colour most common there after the box's
    own (its corner's) shows."""
    top = image.height // 2
    lower = image.crop(0, top, image.width, image.height - top)
    background = image.pixel(0, 0)
    counts = lower.colors()
    counts.pop(background, None)
    if not counts:
        return []
    face = max(counts, key=counts.get)
    columns = [[y for y in range(lower.height) if lower.pixel(x, y) == face]
               for x in range(lower.width)]
    faces, start = [], None
    for x in range(lower.width + 1):
        if x < lower.width and columns[x]:
            start = x if start is None else start
        elif start is not None:
            rows = [y for c in columns[start:x] for y in c]
            faces.append((start, top + min(rows), x - start, max(rows) - min(rows) + 1))
            start = None
    return faces


# ---------------------------------------------------------------- what runs the game

@dataclass
class DebugMessage:
    text: str
    cut: bool  # shortened on its way out (Wine cuts long ones): only its start is known


class WineTarget:
    """The Windows exe under wine64, with a copy of the prefix template per game: debugger
    output from Wine's debugstr channel, a crash from Wine's report; Wine stamps each X window
    with the process's PID."""
    name = "wine"
    program_variable = "KELVO_EXE"
    program_text = "KelvoGame.exe"
    # Without a window manager the top-level X window is the client area plus the 2-pixel
    # client edge on each side; the GL drawing area is its child.
    toplevel_size = (804, 604)
    client_offset = (2, 2)
    key_pulse = KEY_PULSE  # it runs unpaced, as fast as Wine and llvmpipe let it
    # Wine's wgl channel names the GL implementation it finds when the game first asks for it.
    renderer_env = {"WINEDEBUG": "-all,+debugstr,+wgl"}
    _debug = re.compile(r'^[0-9a-f]+:warn:debugstr:OutputDebugStringA "(.*)"(\.\.\.)?$')
    _gl_info = re.compile(r"InitOpenglInfo GL (renderer|version)\s*: (.*)\.$", re.M)
    # The letters of a Windows box's buttons.
    _answer_keys = {"Yes": "y", "No": "n", "OK": "Return"}

    def debug_messages(self, text):
        return [DebugMessage(decode_debugstr(m.group(1)), bool(m.group(2)))
                for m in map(self._debug.match, text.splitlines()) if m]

    def crash_report(self, text, status):
        """Wine's report of an unhandled exception, or '' when there was none."""
        for marker in ("Unhandled exception", "page fault", "Backtrace:"):
            i = text.find(marker)
            if i >= 0:
                return text[i:i + 2000]
        return ""

    def gl_info(self, text):
        return {m.group(1): m.group(2) for m in self._gl_info.finditer(text)}

    def windows_named(self, tools, name, pid):
        out = tools.x("xdotool", "search", "--name", "^" + _ere_escape(name) + "$", check=False)
        return [int(wid) for wid in out.stdout.split()
                if tools.prop(wid, "WM_NAME") == name and tools.window_pid(wid) == pid]

    def belongs_to(self, tools, win, pid):
        return tools.window_pid(win) == pid

    def drawing_area(self, tools, win):
        """The child window the game draws into (its largest), or None before Wine makes it
        (when GL is set up, which may be after the window is shown)."""
        kids = tools.children(win)
        return max(kids, key=lambda k: k[1][0] * k[1][1])[0] if kids else None

    def focus(self, tools, win):
        tools.x("xdotool", "windowfocus", "--sync", str(win))

    def answer(self, tools, box, button):
        tools.key(box, self._answer_keys[button])


class LinuxTarget:
    """The native game on SDL2 and the system's OpenGL: the process is the program itself;
    its debugger output is on stderr, a line a call, and a crash is death by a signal. SDL
    stamps the game's window with its PID, not the message boxes, which a forked child of the
    game shows, owned (WM_TRANSIENT_FOR) by the game window when the game names it."""
    name = "linux"
    program_variable = "KELVO_LINUX_GAME"
    program_text = "the native game (build/linux/kelvo)"
    # SDL's window is the client area itself, and the game draws into it: no edge, no child.
    toplevel_size = CLIENT_SIZE
    client_offset = (0, 0)
    key_pulse = 0.02  # it presents 60 frames a second, whatever the display
    renderer_env = {}  # the game names its OpenGL itself, once, as it starts
    # Control bytes and backslashes escaped as in C, so a message is one line, and whole.
    _debug = re.compile(r"^debug: (.*)$")
    _gl_info = re.compile(r"^kelvo: OpenGL (?P<version>.*?) on (?P<renderer>.*)$", re.M)
    # What a sanitizer or the C++ runtime writes when the program ends by its own fault.
    _crash_markers = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error: ",
                      "terminate called")
    # A box's buttons, left to right: (the button's place, how many the box has).
    _buttons = {"Yes": (0, 2), "No": (1, 2), "OK": (0, 1)}

    def debug_messages(self, text):
        return [DebugMessage(decode_debugstr(m.group(1)), False)
                for m in map(self._debug.match, text.splitlines()) if m]

    def crash_report(self, text, status):
        """The signal that ended the game (status -N) or a runtime's report, or ''."""
        lines = [line for line in text.splitlines() if not self._debug.match(line)]
        if status is not None and status < 0:
            return (f"the game died of {signal.Signals(-status).name}; its output ended:\n" +
                    "\n".join(lines[-20:]))
        for i, line in enumerate(lines):
            if any(marker in line for marker in self._crash_markers):
                return "\n".join(lines[i:i + 30])
        return ""

    def gl_info(self, text):
        m = self._gl_info.search(text)
        return m.groupdict() if m else {}

    def windows_named(self, tools, name, pid):
        # `xdotool search --name` does not match the boxes' UTF-8 names: xwininfo lists them.
        out = tools.x("xwininfo", "-root", "-children")
        ids = [int(m, 16) for m in
               re.findall(r'^\s+(0x[0-9a-f]+) "' + re.escape(name) + '":', out.stdout, re.M)]
        return [w for w in ids
                if tools.prop(w, "WM_NAME") == name and self.belongs_to(tools, w, pid)]

    def belongs_to(self, tools, win, pid):
        """The game's own window, or a box: no PID, owned by the game's window or by none
        (only the game shows windows on its private display)."""
        found = tools.window_pid(win)
        if found is not None:
            return found == pid
        owner = tools.transient_for(win)
        return owner is None or tools.window_pid(owner) == pid

    def drawing_area(self, tools, win):
        return win

    def focus(self, tools, win):
        # Without a window manager `--sync` can wait for ever: a bounded wait, then a request.
        try:
            tools.x("xdotool", "windowfocus", "--sync", str(win), timeout=FOCUS_SYNC_TIMEOUT)
        except WaitTimeout:
            tools.x("xdotool", "windowfocus", str(win))

    def answer(self, tools, box, button):
        # SDL's box has no letters for its buttons, and Return takes only the default: the
        # button is clicked, found on the box's picture once it is drawn.
        place, count = self._buttons[button]
        seen = []

        def faces():
            seen[:] = [button_faces(tools.window_image(box))]
            return seen[0] if len(seen[0]) == count else None
        try:
            x, y, w, h = poll(f"the {count} button(s) of box {box:#x}", faces, STATE_TIMEOUT,
                              0.2)[place]
        except WaitTimeout as e:
            raise WaitTimeout(f"{e}; button faces seen: {seen[0] if seen else 'none'}") from None
        tools.click(box, x + w // 2, y + h // 2)


TARGETS = {target.name: target for target in (WineTarget(), LinuxTarget())}


def target_named(name=None):
    """The target of that name; without one, KELVO_E2E_TARGET's (Wine when unset)."""
    name = name or os.environ.get("KELVO_E2E_TARGET") or "wine"
    if name not in TARGETS:
        raise HarnessError(f"unknown target {name!r} (KELVO_E2E_TARGET): one of {sorted(TARGETS)}")
    return TARGETS[name]


# ---------------------------------------------------------------- the game

RUN_DIR_PREFIX = "kelvo-e2e-"
WINE_START_RETRIES = 2


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


def _sweep_stale_runs(wineserver):
    """Removes the temp folders (and prefix processes) of runs whose test process was
    killed outright, e.g. by CTest's timeout, so they could not clean up."""
    for d in Path(temp_root()).glob(RUN_DIR_PREFIX + "*"):
        try:
            owner = int((d / "owner.pid").read_text())
        except (OSError, ValueError):
            continue  # kept on purpose, or not ours
        if _alive(owner):
            continue
        if (d / "prefix").is_dir():
            if wineserver is None:
                continue  # left to a run that knows its Wine
            log(f"removing {d} left by killed test process {owner}")
            stop_prefix(d / "prefix", wineserver)
        else:
            log(f"removing {d} left by killed test process {owner}")
        shutil.rmtree(d, ignore_errors=True)


class Game(XTools):
    """Context manager: Xvfb, the game running from a scratch copy, and for Wine a private
    prefix. `target` is "wine" or "linux" (default: KELVO_E2E_TARGET, else Wine); `exe` the
    program (default: KELVO_EXE for Wine, KELVO_LINUX_GAME for the native game).

    Everything it started is ended on exit, also when the test fails or times out."""

    def __init__(self, exe=None, args=(), copy_data=True, timeout=TEST_TIMEOUT, prepare=None,
                 env=None, target=None):
        self.target = target_named(target)
        exe = exe or os.environ.get(self.target.program_variable)
        if not exe:
            raise HarnessError(f"set {self.target.program_variable} to the path of "
                               f"{self.target.program_text}")
        self.exe = Path(exe).resolve()
        if not self.exe.is_file():
            raise HarnessError(f"{self.exe} does not exist")
        self.wine = self.target.name == "wine"
        self.args = list(args)
        self.copy_data = copy_data
        self.prepare = prepare  # called with the game's folder before it starts, to change data
        self.env = dict(env or {})  # more environment for the game, e.g. a tracer to preload
        self.timeout = timeout
        self.tmp = None
        self.xvfb = None
        self.proc = None
        self.killed = False  # ended by the clean-up, not by itself
        self.prefix = None
        self.wineserver = None
        self.seen_window = False
        self._old_handlers = {}

    # -- lifecycle

    def __enter__(self):
        if self.wine and WIN32_ENV is not None:
            require_win32_env()
        self._install_handlers()
        try:
            if self.wine:
                # Building the shared prefix may take minutes; it is not charged to the test.
                self.template = ensure_prefix_template()
            signal.setitimer(signal.ITIMER_REAL, self.timeout)
            self._start()
        except BaseException:
            self._cleanup()
            raise
        return self

    def __exit__(self, exc_type, exc, tb):
        self._cleanup()
        return False

    def _install_handlers(self):
        def on_alarm(signum, frame):
            raise TestTimeout(f"test ran longer than {self.timeout:.0f} s (KELVO_E2E_TIMEOUT)")

        def on_term(signum, frame):
            raise TestTimeout(f"test stopped by signal {signum}")
        for sig, handler in ((signal.SIGALRM, on_alarm), (signal.SIGTERM, on_term)):
            self._old_handlers[sig] = signal.signal(sig, handler)

    def _start(self):
        if self.wine:
            wine64 = find_wine64()
            self.wineserver = find_wineserver(wine64)
        _sweep_stale_runs(self.wineserver)
        self.tmp = Path(tempfile.mkdtemp(prefix=RUN_DIR_PREFIX, dir=temp_root()))
        (self.tmp / "owner.pid").write_text(str(os.getpid()))
        if self.wine:
            self.prefix = self.tmp / "prefix"
            run(["cp", "-a", str(self.template), str(self.prefix)], timeout=300)
        self.game_dir = self.tmp / "game"
        self.game_dir.mkdir()
        shutil.copy2(self.exe, self.game_dir / self.exe.name)
        data = self.exe.parent / "data"
        if self.copy_data and data.is_dir():
            shutil.copytree(data, self.game_dir / "data", symlinks=True)
        if self.prepare:
            self.prepare(self.game_dir)
        self.xvfb = Xvfb(self.tmp / "xvfb.log").start()
        self.display = self.xvfb.display
        self.x_env = _clean_env()
        self.x_env["DISPLAY"] = self.display
        self.loader = game_loader(wine64, self.exe) if self.wine else None
        self.launches = 0
        self._launch()

    def _command_and_env(self):
        if self.wine:
            return (wine_command([self.loader, self.exe.name] + self.args, cwd=self.game_dir),
                    wine_env(self.prefix, self.display))
        return [str(self.game_dir / self.exe.name)] + self.args, dict(self.x_env)

    def _launch(self):
        self.launches += 1
        self.stdout_path = self.tmp / f"game{self.launches}.stdout"
        self.stderr_path = self.tmp / f"game{self.launches}.stderr"
        command, env = self._command_and_env()
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            # Own session: the kill in cleanup reaches only this game's process group.
            self.proc = subprocess.Popen(
                command, cwd=self.game_dir, env={**env, **self.env}, stdin=subprocess.DEVNULL,
                stdout=out, stderr=err, start_new_session=True, preexec_fn=_die_with_parent)
        # Wine's loader (and in the chroot every step that leads to it) execs the game in the
        # same process, so this is the PID written into _NET_WM_PID.
        self.pid = self.proc.pid
        log(f"started {self.exe.name} pid {self.pid} on {self.display}")

    def _relaunch_if_wine_failed(self):
        """True when the game ended without a trace of its own code having run (no debugger
        output, no crash report, no window: every way the game ends writes one of these or
        needs its window), which is Wine failing to start it on a busy machine: it is started
        again, twice at most."""
        if not self.wine or self.debug_messages() or self.crash_report() or \
                self.launches > WINE_START_RETRIES:
            return False
        log(f"Wine did not start the game (exit status {self.proc.returncode}); its output "
            f"ended:\n{self.stderr_text()[-1000:]}\nstarting it again")
        self._stop_prefix()
        self._launch()
        return True

    def _cleanup(self):
        signal.setitimer(signal.ITIMER_REAL, 0)
        # A second SIGTERM must not cut the clean-up short.
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        for step in (self._report_end, self._kill_game, self._stop_prefix,
                     lambda: self.xvfb and self.xvfb.stop(), self._remove_tmp):
            try:
                step()
            except Exception as e:  # keep going: every later step still has to run
                log(f"clean-up step failed: {e!r}")
        for sig, handler in self._old_handlers.items():
            signal.signal(sig, handler)
        self._old_handlers.clear()

    def _report_end(self):
        if self.proc:
            # Shown by CTest only when a test fails: what the game said and how it ended.
            status = self.proc.poll()
            tail = "\n".join(self.stderr_text().splitlines()[-15:])
            log(f"game {'still running' if status is None else f'exited {status}'}; "
                f"stderr tail:\n{tail}")

    def _kill_game(self):
        # The whole group: it holds the child that shows the native game's box, which the game
        # waits for. Only while the game runs: once it has ended, its number may be another's.
        if self.proc and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.killed = True
            self.proc.wait(10)

    def _stop_prefix(self):
        if self.prefix and self.prefix.exists():
            stop_prefix(self.prefix, self.wineserver)

    def _remove_tmp(self):
        if not self.tmp:
            return
        if os.environ.get("KELVO_E2E_KEEP"):
            (self.tmp / "owner.pid").unlink(missing_ok=True)  # not swept later
            log(f"kept {self.tmp}")
        else:
            shutil.rmtree(self.tmp, ignore_errors=True)

    # -- process

    def running(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout=STATE_TIMEOUT):
        """Waits for the game to end; returns its exit status (Windows -1 is 255; death by a
        signal N is -N)."""
        poll("the game to exit", lambda: not self.running(), timeout)
        return self.proc.returncode

    def stderr_text(self):
        try:
            return self.stderr_path.read_text(errors="replace")
        except (OSError, AttributeError):
            return ""

    def debug_messages(self):
        """The game's OutputDebugStringA texts so far, in order (long ones cut by Wine)."""
        return [m.text for m in self.target.debug_messages(self.stderr_text())]

    def wait_debug(self, pattern, timeout=STATE_TIMEOUT):
        """Waits for a debug message matching the regex; returns the match."""
        rx = re.compile(pattern)

        def find():
            for msg in self.debug_messages():
                m = rx.search(msg)
                if m:
                    return m
            return None
        return poll(f"debug output matching {pattern!r}", find, timeout)

    def stays_running(self, seconds):
        """Watches the game for `seconds` and fails as soon as it exits. Only half of showing
        that it keeps running: the test must then ask it for something it has to answer."""
        end = time.monotonic() + seconds
        while self.running():
            if time.monotonic() >= end:
                return
            time.sleep(0.1)
        raise HarnessError(f"the game exited with {self.proc.returncode} while it should keep "
                           f"running; stderr:\n{self.stderr_text()[-2000:]}")

    def crash_report(self):
        """The report of a crash (Wine's, or the signal that ended the native game), or ''
        when there was none."""
        status = None if self.proc is None or self.killed else self.proc.poll()
        return self.target.crash_report(self.stderr_text(), status)

    def gl_info(self):
        """{'renderer': ..., 'version': ...} of the OpenGL the game got, as far as reported
        (Wine's wgl channel must be on: target.renderer_env)."""
        return self.target.gl_info(self.stderr_text())

    # -- X windows

    def find_windows(self, name):
        """This game's X windows whose name is exactly `name`."""
        return self.windows_named(name, self.pid)

    def wait_window(self, name=TITLE, timeout=WINDOW_TIMEOUT):
        """Waits for a mapped window of this game named exactly `name`; returns its id."""
        def find():
            if not self.running() and not self.seen_window and self._relaunch_if_wine_failed():
                return None
            if not self.running():
                raise HarnessError(f"game exited with {self.proc.returncode} before window "
                                   f"{name!r} appeared; stderr:\n{self.stderr_text()[-2000:]}")
            for wid in self.find_windows(name):
                g = self.geometry(wid, check=False)  # None if it vanished meanwhile
                if g and g.mapped:
                    self.seen_window = True
                    return wid
            return None
        return poll(f"window {name!r} of pid {self.pid}", find, timeout, 0.2)

    def wait_window_gone(self, win, timeout=STATE_TIMEOUT):
        """Waits until the window is destroyed or unmapped (Wine needs ~2 s without a WM)."""
        def gone():
            g = self.geometry(win, check=False)
            return g is None or not g.mapped
        poll(f"window {win:#x} to go away", gone, timeout, 0.2)

    def mapped_toplevels(self):
        """Ids of this game's viewable children of the root window."""
        out = self.x("xwininfo", "-root", "-children")
        ids = [int(m, 16) for m in re.findall(r"^\s+(0x[0-9a-f]+) ", out.stdout, re.M)]
        return [w for w in ids
                if self.target.belongs_to(self, w, self.pid) and
                (g := self.geometry(w, check=False)) and g.mapped]

    def wait_toplevels(self, timeout=WINDOW_TIMEOUT):
        """Waits until the game shows at least one top-level window; returns their ids."""
        def find():
            if not self.running() and not self.seen_window and self._relaunch_if_wine_failed():
                return None
            if not self.running():
                raise HarnessError(f"game exited with {self.proc.returncode} before showing a "
                                   f"window; stderr:\n{self.stderr_text()[-2000:]}")
            found = self.mapped_toplevels()
            self.seen_window = self.seen_window or bool(found)
            return found
        return poll(f"a window of pid {self.pid}", find, timeout, 0.2)

    def gl_area(self, win, timeout=WINDOW_TIMEOUT):
        """The window the game draws into, as (id, absolute Geometry): under Wine the largest
        child of the game window, made when GL is set up (which may be after the window is
        shown); the native game draws into its window itself."""
        wid = poll(f"the GL drawing area of {win:#x}",
                   lambda: self.target.drawing_area(self, win), timeout, 0.2)
        return wid, self.geometry(wid)

    # -- input

    def hold(self, win, key, seconds):
        """Holds a key for a time (movement keys read with GetAsyncKeyState). Whether any frame
        saw it depends on the machine's load: to see an effect, use press_until."""
        self.keydown(win, key)
        try:
            time.sleep(seconds)
        finally:
            self.x("xdotool", "keyup", key)

    def pulse(self, key, seconds=None):
        """Holds a key for a known time (by default the target's key_pulse), timed by one
        xdotool run (the focus is the caller's)."""
        seconds = self.target.key_pulse if seconds is None else seconds
        try:
            self.x("xdotool", "keydown", "--delay", "0", key, "sleep", f"{seconds:.3f}",
                   "keyup", "--delay", "0", key)
        except BaseException:
            self.x("xdotool", "keyup", key, check=False)  # never leave it held
            raise

    def press_until(self, win, key, area, measure, accept, what, timeout=STATE_TIMEOUT):
        """Presses a key for the target's key_pulse at a time until the picture shows its effect:
        after each press, `measure` of a screenshot of `area` is passed to `accept`. Returns the
        first accepted measure; a time-out names the last one seen."""
        self.focus(win)
        presses = []
        started = time.monotonic()

        def press_and_look():
            self.pulse(key)
            presses.append(key)
            return self.area_image(area)
        value = self._wait_measure(press_and_look, measure, accept, what, timeout)
        log(f"{key}: {len(presses)} presses of {self.target.key_pulse * 1000:.0f} ms in "
            f"{time.monotonic() - started:.1f} s gave {value}")
        return value

    # -- pixels

    def _wait_measure(self, image, measure, accept, what, timeout):
        seen = []

        def check():
            value = measure(image())
            seen[:] = [value]
            return (value,) if accept(value) else None
        try:
            return poll(what, check, timeout)[0]
        except WaitTimeout as e:
            raise WaitTimeout(f"{e}; last seen: {seen[0] if seen else 'no picture'}") from None

    def wait_image(self, area, measure, accept, what, timeout=STATE_TIMEOUT):
        """Takes screenshots of an area until accept(measure(image)); returns that measure. A
        time-out names the last measure seen."""
        return self._wait_measure(lambda: self.area_image(area), measure, accept, what, timeout)

    def wait_steady(self, area, measure, what, timeout=STATE_TIMEOUT):
        """Waits until `measure` of an area gives the same value, not None, in two screenshots
        in a row (the effect of earlier input has reached the screen); returns it."""
        last = []

        def same(value):
            steady = value is not None and last == [value]
            last[:] = [value]
            return steady
        return self.wait_image(area, measure, same, what, timeout)

    def wait_drawn(self, win, timeout=STATE_TIMEOUT):
        """Waits until the game has drawn a frame into its window: the drawing area exists and
        the part of it that the scene leaves empty is black. Returns the drawing area."""
        _, gl = self.gl_area(win)
        x, y, w, hgt = EMPTY_AREA
        self.wait_area_color(Geometry(gl.x + x, gl.y + y, w, hgt, True), BLACK, timeout)
        return gl

    def wait_area_color(self, area, color, timeout=STATE_TIMEOUT):
        """Waits until every pixel of a screen area (anything with absolute x, y, width,
        height, e.g. a Geometry) shows `color`; on time-out reports what it showed."""
        seen = {}

        def uniform():
            img = self.screenshot().crop(area.x, area.y, area.width, area.height)
            if img.is_uniform(color):
                return True
            seen.clear()
            seen.update(img.colors())
            return False
        try:
            poll(f"{area.width}x{area.height}+{area.x}+{area.y} to be all {color}",
                 uniform, timeout, 0.2)
        except WaitTimeout as e:
            common = sorted(seen.items(), key=lambda kv: -kv[1])[:5]
            raise WaitTimeout(f"{e}; most common colours (rgb: pixels): {common}") from None


def list_tests():
    """Ids (module.Class.method) of every test in this folder's test_*.py, for CMake."""
    import unittest
    here = Path(__file__).resolve().parent
    ids, stack = [], [unittest.TestLoader().discover(str(here), pattern="test_*.py",
                                                     top_level_dir=str(here))]
    while stack:
        for item in stack.pop():
            if isinstance(item, unittest.TestSuite):
                stack.append(item)
            elif type(item).__name__ in ("_FailedTest", "ModuleImportFailure"):
                raise HarnessError(f"cannot load {item.id()}: {getattr(item, '_exception', '')}")
            else:
                ids.append(item.id())
    return sorted(ids)


def main(argv):
    if argv[1:] == ["--build-prefix"]:
        print(ensure_prefix_template())
        return 0
    if argv[1:] == ["--list"]:
        print("\n".join(list_tests()))
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
