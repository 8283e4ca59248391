# What the native game's own end-to-end tests (the Native...Test classes) use besides the harness:
# the libraries they preload into the game (built from tests/linux/), the ball's frames as the
# ball trace writes them, the virtual pad's FIFO, and the window messages the game's window
# procedure gets, read with gdb. None of it is in the product.
import ctypes
import os
import re
import signal
import subprocess
from dataclasses import dataclass
from pathlib import Path

import harness as h

# The test libraries by their CMake targets; CTest passes their paths, by hand they are looked
# for in the host build (cmake --build --preset host builds them when KELVO_LINUX_GAME is set).
SHIMS = {
    "KELVO_VSYNC_STANDIN": "kelvo_vsync_standin.so",
    "KELVO_VIRTUAL_PAD": "kelvo_virtual_pad.so",
    "KELVO_BALL_TRACE": "kelvo_ball_trace.so",
}


def shim(variable):
    """The path of a test library: $variable, else the host build's."""
    path = Path(os.environ.get(variable) or
                h.REPO_ROOT / "build" / "host" / "tests" / "linux" / SHIMS[variable])
    if not path.is_file():
        raise h.HarnessError(f"{path} is missing: build the host preset configured with "
                             f"KELVO_LINUX_GAME (tests/linux/CMakeLists.txt), or set {variable}")
    return path


def require_native(test):
    if h.target_named().name != "linux":
        test.skipTest("the native Linux game's own behaviour (KELVO_E2E_TARGET=linux)")


# ---------------------------------------------------------------- the ball, a frame at a time

# A frame's move of the ball with no input: the drift right and the sinking. A key or a jump
# adds its speed times the frame's time (tests/e2e/test_play.py).
DRIFT, SINK = 0.06, 0.1
JUMP_SPEED = 24.0
JUMP_FRAMES = 10
FRAME_SECONDS = 1.0 / 60.0


@dataclass
class Frame:
    index: int
    clock: float   # seconds (CLOCK_MONOTONIC) when the game read the clock that timed the frame
    upload: float  # seconds of the ball's upload: just after the game's step
    swap: float    # seconds when the frame's swap returned
    x: float       # the ball's place in the world (the course's x less 7)
    y: float


class BallLog:
    """The frames written so far by the ball trace (tests/linux/ball_trace.c) into `path`."""

    def __init__(self, path, game=None):
        self.path = Path(path)
        self.game = game  # a wait fails at once when it has ended
        self.frames = []
        self._offset = 0
        self._partial = b""

    @staticmethod
    def env(path):
        """What the game's environment needs for it (with LD_PRELOAD joined by the caller)."""
        return {"KELVO_BALL_TRACE_FILE": str(path)}

    def read(self):
        """Every frame so far (the new ones appended); cheap: the file is read from where the
        last read ended."""
        try:
            with open(self.path, "rb") as f:
                f.seek(self._offset)
                data = f.read()
        except FileNotFoundError:
            return self.frames
        self._offset += len(data)
        lines = (self._partial + data).split(b"\n")
        self._partial = lines.pop()
        for line in lines:
            index, clock, upload, swap, x, y = line.split()
            self.frames.append(Frame(int(index), int(clock) / 1e9, int(upload) / 1e9,
                                     int(swap) / 1e9, float(x), float(y)))
        return self.frames

    def wait_frames(self, count, what, timeout=h.STATE_TIMEOUT):
        """Waits until `count` frames are written in all; returns them."""
        def written():
            if len(self.read()) >= count:
                return self.frames
            if self.game is not None and not self.game.running():
                raise h.HarnessError(f"the game ended ({self.game.proc.returncode}) after "
                                     f"{len(self.frames)} frames, waiting for {count} ({what})")
            return None
        return h.poll(f"{count} frames traced ({what})", written, timeout, 0.01)


def move(frames, i):
    """The ball's move into frame i: (dx, dy)."""
    return frames[i].x - frames[i - 1].x, frames[i].y - frames[i - 1].y


def is_restart(frames, i):
    """Whether frame i starts a run again at the left end (the course's x back to 0)."""
    return frames[i].x < frames[i - 1].x - 1.0


def effect(frames, i):
    """What the ball's move into frame i shows: "Left", "Right", "Down", "Jump", "none", or
    None when it did not move freely (held by a box, or a run starting again)."""
    dx, dy = move(frames, i)
    if (abs(dx) < 1e-6 and abs(dy) < 1e-6) or not -0.5 < dx < 0.5 or not -1.0 < dy < 10.0:
        return None
    least = 1e-4 * max(abs(frames[i].y), 1.0)
    if dx < DRIFT - least:
        return "Left"
    if dx > DRIFT + least:
        return "Right"
    if dy < -SINK - least:
        return "Down"
    if dy > -SINK + least:
        return "Jump"
    return "none"


def is_lifted(frames, i):
    """Whether a jump (or another upward speed) raised the ball in frame i: it sank less than
    the frame's fixed amount."""
    return move(frames, i)[1] > -SINK + 1e-4 * max(abs(frames[i].y), 1.0)


def lift(dt):
    """A jump frame's move in y when its time is dt seconds."""
    return JUMP_SPEED * dt - SINK


def near(a, b, y=0.0):
    """Equal up to the float rounding of a place far down the course (the ball sinks without
    end, so its y loses places as it goes)."""
    return abs(a - b) <= 2e-5 + 2e-6 * max(abs(y), 1.0)


# ---------------------------------------------------------------- the virtual pad

class VirtualPad:
    """Drives the virtual pad (tests/linux/virtual_pad.c) of a game started with env(fifo) in
    its environment (and the library preloaded): each change is written into the FIFO and waited
    for until the game's SDL has taken it in."""

    def __init__(self, game, fifo):
        self.game = game
        self.fifo = Path(fifo)
        self.sent = 0
        self._fd = None

    @staticmethod
    def make(folder):
        fifo = Path(folder) / "pad.fifo"
        os.mkfifo(fifo)
        return fifo

    @staticmethod
    def env(fifo):
        return {"KELVO_VIRTUAL_PAD_FIFO": str(fifo)}

    def wait_attached(self, timeout=h.STATE_TIMEOUT):
        """Waits until SDL gives the pad a game controller mapping; returns the mapping."""
        rx = re.compile(r"^virtual pad: (attached.*)$", re.M)
        found = h.poll("the virtual pad to be attached",
                       lambda: rx.search(self.game.stderr_text()), timeout, 0.05)
        if "no game controller mapping" in found.group(1):
            raise h.HarnessError(f"SDL took the virtual pad as a joystick only: {found.group(1)}")
        # The game holds the FIFO open for reading and writing: this open does not block.
        self._fd = os.open(self.fifo, os.O_WRONLY | os.O_NONBLOCK)
        return found.group(1)

    def send(self, line, timeout=h.STATE_TIMEOUT):
        """Writes one change and waits until the game's SDL has taken it in."""
        os.write(self._fd, (line + "\n").encode())
        self.sent += 1
        told = f"virtual pad: applied {self.sent}: {line}\n"
        refused = f"virtual pad: refused {self.sent}:"
        text = []

        def taken():
            text[:] = [self.game.stderr_text()]
            if refused in text[0]:
                raise h.HarnessError(f"the virtual pad refused {line!r}")
            return told in text[0]
        h.poll(f"the virtual pad to take {line!r}", taken, timeout, 0.01)

    def button(self, name, down):
        self.send(f"button {name} {1 if down else 0}")

    def axis(self, name, value):
        self.send(f"axis {name} {value}")

    def close(self):
        if self._fd is not None:
            os.close(self._fd)
            self._fd = None


# ---------------------------------------------------------------- window messages, with gdb

class _Message(ctypes.Structure):
    """The MSG record as the game's Linux side lays it out (platform/platform.h, x86-64)."""
    _fields_ = [("hwnd", ctypes.c_void_p), ("message", ctypes.c_uint32),
                ("wParam", ctypes.c_size_t), ("lParam", ctypes.c_ssize_t),
                ("time", ctypes.c_uint32), ("x", ctypes.c_int32), ("y", ctypes.c_int32)]


class MessageWatch:
    """The messages of one kind that the game dispatches to its window procedure, read from
    outside: gdb attaches to the game and prints, at each DispatchMessageA whose MSG has that
    message, its lParam (a dprintf on the unstripped program, the MSG's address in the first
    argument's register). The game runs on meanwhile, slowed only at those calls. detach() must
    follow (gdb's breakpoint is in the game's code), or the game end while gdb is attached."""

    FUNCTION = "'DispatchMessageA(tagMSG const*)'"

    def __init__(self, game, message):
        self.game = game
        self.out = game.tmp / "gdb.out"
        message_at = _Message.message.offset
        lparam_at = _Message.lParam.offset
        with open(self.out, "wb") as out:
            self.proc = subprocess.Popen(
                ["gdb", "-nx", "-batch", "-p", str(game.pid),
                 "-ex", "set pagination off",
                 "-ex", f'dprintf {self.FUNCTION},"kelvo-message %u %ld\\n", '
                        f"*(unsigned int*)($rdi + {message_at}), *(long*)($rdi + {lparam_at})",
                 "-ex", f"condition 1 *(unsigned int*)($rdi + {message_at}) == {message}",
                 "-ex", "continue"],
                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                start_new_session=True, preexec_fn=h._die_with_parent)
        # Once the breakpoint is in, every such message is seen: one that comes before gdb lets
        # the game go on waits in the game's queue until it does.
        try:
            h.poll("gdb to attach to the game and set its breakpoint",
                   lambda: "Dprintf 1 at" in self._text() or self._failed(), h.STATE_TIMEOUT,
                   0.05)
        except BaseException:
            self.detach()
            raise

    def _text(self):
        return self.out.read_text(errors="replace")

    def _failed(self):
        if self.proc.poll() is not None:
            raise h.HarnessError(f"gdb ended ({self.proc.returncode}):\n{self._text()[-2000:]}")
        return False

    def lparams(self):
        """The lParam of each such message so far."""
        return [int(m.group(1)) for m in
                re.finditer(r"^kelvo-message \d+ (-?\d+)$", self._text(), re.M)]

    def wait(self, count=1, timeout=h.STATE_TIMEOUT):
        """Waits until `count` such messages were dispatched; returns their lParams."""
        return h.poll(f"{count} window message(s) seen by gdb",
                      lambda: len(self.lparams()) >= count and self.lparams() or self._failed(),
                      timeout, 0.05)

    def detach(self):
        """Stops the game, takes the breakpoint out and lets it run on: gdb is sent SIGINT,
        which stops its `continue`; the batch then ends, and gdb detaches as it quits."""
        if self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGINT)
            try:
                self.proc.wait(h.TOOL_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(10)


def points(lparam):
    """A mouse message's lParam as its (x, y): the low and high 16 bits, signed."""
    x, y = lparam & 0xFFFF, (lparam >> 16) & 0xFFFF
    return (x - 0x10000 if x >= 0x8000 else x, y - 0x10000 if y >= 0x8000 else y)


# ---------------------------------------------------------------- pictures at another size

def scaled_difference(shot, reference, ignore=None, tolerance=24):
    """How many pixels of `shot` (the picture shown at any size) differ from `reference` (the
    picture at 800x600) scaled to its size: a pixel matches when one of the reference's pixels
    within one pixel of where it falls there is within `tolerance` in every channel (a scaled
    edge may land a pixel either way). `ignore` is an area of the reference (x, y, width,
    height) left out, as test_scene leaves the ball's start."""
    sx, sy = reference.width / shot.width, reference.height / shot.height
    rw, rh, rd, sd = reference.width, reference.height, reference.data, shot.data
    count = 0
    for y in range(shot.height):
        ry = min(int((y + 0.5) * sy), rh - 1)
        for x in range(shot.width):
            rx = min(int((x + 0.5) * sx), rw - 1)
            if ignore and ignore[0] <= rx < ignore[0] + ignore[2] and \
                    ignore[1] <= ry < ignore[1] + ignore[3]:
                continue
            i = (y * shot.width + x) * 3
            p = sd[i], sd[i + 1], sd[i + 2]
            j = (ry * rw + rx) * 3
            if max(abs(p[0] - rd[j]), abs(p[1] - rd[j + 1]), abs(p[2] - rd[j + 2])) <= tolerance:
                continue
            if not any(max(abs(p[0] - rd[k]), abs(p[1] - rd[k + 1]), abs(p[2] - rd[k + 2]))
                       <= tolerance
                       for ny in (ry - 1, ry, ry + 1) if 0 <= ny < rh
                       for nx in (rx - 1, rx, rx + 1) if 0 <= nx < rw
                       for k in ((ny * rw + nx) * 3,)):
                count += 1
    return count



# The scene's colours that stand in one place: the pillars' yellow and the squares' green.
PLACE_COLOURS = {
    "yellow": lambda p: p[0] > 150 and p[1] > 150 and p[2] < 80,
    "green": lambda p: p[1] > 150 and p[0] < 80 and p[2] < 80,
}


def centroid(image, colour, scale=1.0):
    """The mean place (x, y) of the pixels of a colour (PLACE_COLOURS) in `image`, as a place in
    an image `scale` times its size (pixel centres at +0.5), or None when none shows."""
    wanted = PLACE_COLOURS[colour]
    xs = ys = n = 0
    d, w = image.data, image.width
    for y in range(image.height):
        row = y * w * 3
        for x in range(w):
            i = row + x * 3
            if wanted((d[i], d[i + 1], d[i + 2])):
                xs += x
                ys += y
                n += 1
    if n == 0:
        return None
    return ((xs / n + 0.5) * scale - 0.5, (ys / n + 0.5) * scale - 0.5)
