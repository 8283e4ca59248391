# The twin tests' support: reading the OpenGL calls of the real game (an `apitrace dump` of it
# under Wine, or of the native game) and of the same game through the test double
# (tests/twin/gl_recorder.cpp, which prints the same text form), putting both into one comparable
# form, and finding the first call where they part. Also a Session: many short runs of the game
# on one Xvfb (under Wine in one prefix), for the failure rows; and the ball's place in each frame
# of a traced game, read as the trace grows. Used by test_twin.py and test_play.py.

import contextlib
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path

import harness

# OpenGL's values for the names apitrace prints, as the OpenGL registry defines them. Kept here,
# apart from platform/platform.h, so that a wrong value in our own declarations shows up.
ENUMS = {
    "GL_FALSE": 0, "GL_TRUE": 1, "GL_NO_ERROR": 0,
    "GL_INVALID_ENUM": 0x0500, "GL_INVALID_VALUE": 0x0501, "GL_INVALID_OPERATION": 0x0502,
    "GL_STACK_OVERFLOW": 0x0503, "GL_STACK_UNDERFLOW": 0x0504, "GL_OUT_OF_MEMORY": 0x0505,
    "GL_INVALID_FRAMEBUFFER_OPERATION": 0x0506,
    "GL_DEPTH_BUFFER_BIT": 0x0100, "GL_STENCIL_BUFFER_BIT": 0x0400, "GL_COLOR_BUFFER_BIT": 0x4000,
    "GL_POINTS": 0x0000, "GL_LINES": 0x0001, "GL_TRIANGLES": 0x0004,
    "GL_NEVER": 0x0200, "GL_LESS": 0x0201, "GL_EQUAL": 0x0202, "GL_LEQUAL": 0x0203,
    "GL_GREATER": 0x0204, "GL_NOTEQUAL": 0x0205, "GL_GEQUAL": 0x0206, "GL_ALWAYS": 0x0207,
    "GL_ZERO": 0, "GL_ONE": 1, "GL_SRC_ALPHA": 0x0302, "GL_ONE_MINUS_SRC_ALPHA": 0x0303,
    "GL_CULL_FACE": 0x0B44, "GL_DEPTH_TEST": 0x0B71, "GL_DEPTH_WRITEMASK": 0x0B72,
    "GL_BLEND": 0x0BE2,
    "GL_BYTE": 0x1400, "GL_UNSIGNED_BYTE": 0x1401, "GL_SHORT": 0x1402, "GL_UNSIGNED_SHORT": 0x1403,
    "GL_INT": 0x1404, "GL_UNSIGNED_INT": 0x1405, "GL_FLOAT": 0x1406,
    "GL_TEXTURE0": 0x84C0,
    "GL_ARRAY_BUFFER": 0x8892, "GL_ELEMENT_ARRAY_BUFFER": 0x8893, "GL_STATIC_DRAW": 0x88E4,
    "GL_FRAGMENT_SHADER": 0x8B30, "GL_VERTEX_SHADER": 0x8B31, "GL_DELETE_STATUS": 0x8B80,
    "GL_COMPILE_STATUS": 0x8B81, "GL_LINK_STATUS": 0x8B82, "GL_INFO_LOG_LENGTH": 0x8B84,
    "GL_SHADER_COMPILER": 0x8DFA,
}

# What each argument of the game's OpenGL functions is, and what the result is. Object names are
# compared by role (the nth program created, the nth buffer generated, ...), uniform locations by
# the name they were looked up with in their program, floats to the 7 significant digits that
# apitrace prints (doubles to 16).
SIGNATURES = {
    "glActiveTexture": (("enum",), None),
    "glAttachShader": (("program", "shader"), None),
    "glBindBuffer": (("enum", "buffer"), None),
    "glBindVertexArray": (("vertex array",), None),
    "glBufferData": (("enum", "int", "blob", "enum"), None),
    "glCompileShader": (("shader",), None),
    "glCreateProgram": ((), "new program"),
    "glCreateShader": (("enum",), "new shader"),
    "glDeleteBuffers": (("int", "buffers"), None),
    "glDeleteProgram": (("program",), None),
    "glDeleteVertexArrays": (("int", "vertex arrays"), None),
    "glDeleteShader": (("shader",), None),
    "glEnableVertexAttribArray": (("int",), None),
    "glGenBuffers": (("int", "new buffers"), None),
    "glGenVertexArrays": (("int", "new vertex arrays"), None),
    "glGetProgramInfoLog": (("program", "int", "out int", "string"), None),
    "glGetProgramiv": (("program", "enum", "out int"), None),
    "glGetShaderInfoLog": (("shader", "int", "out int", "string"), None),
    "glGetShaderiv": (("shader", "enum", "out int"), None),
    "glGetUniformLocation": (("program", "string"), "location"),
    "glLinkProgram": (("program",), None),
    "glShaderSource": (("shader", "int", "strings", "null"), None),
    "glUniform1fv": (("uniform", "int", "floats"), None),
    "glUniform2fv": (("uniform", "int", "floats"), None),
    "glUniform3fv": (("uniform", "int", "floats"), None),
    "glUniform4fv": (("uniform", "int", "floats"), None),
    "glUniformMatrix4fv": (("uniform", "int", "bool", "floats"), None),
    "glUseProgram": (("program",), None),
    "glVertexAttribPointer": (("int", "int", "enum", "bool", "int", "offset"), None),
    "glEnable": (("enum",), None),
    "glDisable": (("enum",), None),
    "glBlendFunc": (("enum", "enum"), None),
    "glDepthFunc": (("enum",), None),
    "glDepthMask": (("bool",), None),
    "glClear": (("bits",), None),
    "glClearColor": (("float", "float", "float", "float"), None),
    "glClearDepth": (("double",), None),
    "glDrawElements": (("enum", "int", "enum", "offset"), None),
    "glGetError": ((), "enum"),
    "glGetBooleanv": (("enum", "out bool"), None),
}

FRAME_ENDS = ("glXSwapBuffers", "SwapBuffers")
# apitrace's tracer for GLX programs (Wine's OpenGL is one), put in with LD_PRELOAD.
GLXTRACE = Path("/usr/lib/x86_64-linux-gnu/apitrace/wrappers/glxtrace.so")


class TwinError(Exception):
    """A line that cannot be read, or a call this module does not know."""


# ---------------------------------------------------------------- reading a dump

@dataclass(frozen=True)
class Ident:
    name: str


@dataclass(frozen=True)
class Ref:
    value: object


@dataclass(frozen=True)
class Blob:
    ref: object  # a size (plain dump), a file name (dump --blobs) or hex bytes (the recorder)


@dataclass(frozen=True)
class Ptr:
    value: int


@dataclass
class Call:
    name: str
    args: list
    result: object = None
    fake: bool = False  # apitrace's own calls, marked "// fake"
    line: str = ""


_TOKEN = re.compile(r"""\s*(?:
      (?P<string>"(?:[^"\\]|\\.)*")
    | (?P<number>[-+]?(?:\d+\.?\d*(?:[eE][-+]?\d+)?|\.\d+(?:[eE][-+]?\d+)?|inf|nan)\b)
    | (?P<hex>0x[0-9a-fA-F]+)
    | (?P<name>[A-Za-z_][A-Za-z0-9_]*)
    | (?P<punct>[(){},&|=])
    )""", re.X)

_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"', "'": "'", "a": "\a",
            "b": "\b", "f": "\f", "v": "\v"}


def _unquote(text):
    """The text of a C string literal as apitrace and the recorder print it."""
    def escape(m):
        code = m.group(1)
        if code[0] in "01234567":
            return chr(int(code, 8))
        if code[0] == "x" and len(code) > 1:
            return chr(int(code[1:], 16))
        return _ESCAPES.get(code, code)
    return re.sub(r"\\([0-7]{1,3}|x[0-9a-fA-F]{1,2}|.)", escape, text[1:-1], flags=re.S)


class _Tokens:
    def __init__(self, text):
        self.items = []
        pos = 0
        while pos < len(text) and not text[pos:].isspace():
            m = _TOKEN.match(text, pos)
            if not m or m.end() == pos:
                raise TwinError(f"cannot read {text[pos:pos + 40]!r}")
            kind = m.lastgroup
            self.items.append((kind, m.group(kind)))
            pos = m.end()
        self.i = 0

    def peek(self):
        return self.items[self.i] if self.i < len(self.items) else (None, None)

    def take(self, want=None):
        kind, value = self.peek()
        if want is not None and value != want:
            raise TwinError(f"expected {want!r}, found {value!r}")
        self.i += 1
        return kind, value


def _value(tokens):
    kind, text = tokens.take()
    if kind == "string":
        return _unquote(text)
    if kind == "number":
        # "-0" is a float's negative zero, which a matrix can hold.
        return float(text) if re.search(r"[.eEn]", text) or text == "-0" else int(text)
    if kind == "hex":
        return Ptr(int(text, 16))
    if text == "&":
        return Ref(_value(tokens))
    if text == "{":
        items = []
        while tokens.peek()[1] != "}":
            items.append(_value(tokens))
            if tokens.peek()[1] == "=":  # a struct field: keep the value only
                tokens.take("=")
                items[-1] = _value(tokens)
            if tokens.peek()[1] == ",":
                tokens.take(",")
        tokens.take("}")
        return items
    if kind == "name":
        if text == "NULL":
            return None
        if text == "blob" and tokens.peek()[1] == "(":
            tokens.take("(")
            ref = _value(tokens)
            tokens.take(")")
            return Blob(ref)
        names = [text]
        while tokens.peek()[1] == "|":
            tokens.take("|")
            names.append(tokens.take()[1])
        return Ident(names[0]) if len(names) == 1 else tuple(Ident(n) for n in names)
    raise TwinError(f"unexpected {text!r}")


def parse_line(line):
    """One dumped call, or None for a line that is no call (a comment, an empty line)."""
    text = line.rstrip("\n")
    fake = False
    if text.endswith("// fake"):
        fake, text = True, text[:-len("// fake")]
    if not text.strip() or text.lstrip().startswith("//"):
        return None
    m = re.match(r"\s*([A-Za-z_][A-Za-z0-9_]*)\(", text)
    if not m:
        raise TwinError(f"not a call: {line!r}")
    tokens = _Tokens(text[m.end():])
    args = []
    while tokens.peek()[1] != ")":
        args.append(_value(tokens))
        if tokens.peek()[1] == ",":
            tokens.take(",")
    tokens.take(")")
    result = None
    if tokens.peek()[1] == "=":
        tokens.take("=")
        result = _value(tokens)
    if tokens.peek()[0] is not None:
        raise TwinError(f"trailing text in {line!r}")
    return Call(m.group(1), args, result, fake, text.strip())


# ---------------------------------------------------------------- one comparable form

@dataclass
class Canonical:
    """A call as compared: name, arguments and result with roles and rounding applied."""
    name: str
    args: tuple
    result: object
    line: str  # as it was dumped, for the report

    def key(self):
        return (self.name, self.args, self.result)

    def text(self):
        shown = ", ".join(_show(a) for a in self.args)
        return f"{self.name}({shown})" + ("" if self.result is None else f" = {_show(self.result)}")


def _show(value):
    if isinstance(value, tuple):
        return "{" + ", ".join(_show(v) for v in value) + "}"
    if isinstance(value, str):
        return value if len(value) <= 120 else value[:100] + f"...({len(value)} characters)"
    return repr(value)


_ENUM_NAMES = {}
for _name, _value_of in ENUMS.items():
    _ENUM_NAMES.setdefault(_value_of, _name)


def _enum_text(value):
    return _ENUM_NAMES.get(value, f"0x{value:04X}")


@dataclass
class Normaliser:
    """Turns one side's calls into Canonical ones; keeps that side's names and locations."""
    read_blob: object  # Blob -> bytes
    roles: dict = field(default_factory=dict)  # (kind, raw name) -> role
    counts: dict = field(default_factory=dict)  # kind -> objects made so far
    locations: dict = field(default_factory=dict)  # (program role, location) -> uniform name
    current_program: str = "0"

    def _new(self, kind, raw):
        self.counts[kind] = self.counts.get(kind, 0) + 1
        role = f"{kind} {self.counts[kind]}"
        self.roles[(kind, raw)] = role
        return role

    def _role(self, kind, raw):
        if raw == 0:
            return "0"
        return self.roles.get((kind, raw), f"unknown {kind} {raw}")

    def _arg(self, kind, value, call):
        if isinstance(value, Ref) and kind not in ("out int", "out bool"):
            value = [value.value]  # apitrace shows a one-element array as &x
        if kind == "enum":
            return _enum_text(self._number(value, call))
        if kind == "bits":
            parts = value if isinstance(value, tuple) else (value,)
            total = 0
            for part in parts:
                total |= self._number(part, call)
            return " | ".join(_enum_text(1 << b) for b in range(32) if total >> b & 1) or "0"
        if kind == "bool":
            return {0: "GL_FALSE", 1: "GL_TRUE"}.get(self._number(value, call), repr(value))
        if kind == "int":
            return self._number(value, call)
        if kind == "float":
            return format(float(value), ".7g")
        if kind == "double":
            return format(float(value), ".16g")
        if kind == "floats":
            return tuple(format(float(v), ".7g") for v in value) if value is not None else "NULL"
        if kind == "string":
            return json.dumps(value) if value is not None else "NULL"
        if kind == "null":
            return "NULL" if value is None else repr(value)
        if kind == "strings":
            return tuple(json.dumps(v) for v in value) if value is not None else "NULL"
        if kind == "blob":
            data = self.read_blob(value)
            return f"blob({len(data)} bytes, sha1 {hashlib.sha1(data).hexdigest()[:12]})"
        if kind == "offset":
            return 0 if value is None else value.value if isinstance(value, Ptr) else value
        if kind == "out int":
            return value.value if isinstance(value, Ref) else "NULL"
        if kind == "out bool":
            inner = value.value if isinstance(value, Ref) else value
            return {0: "GL_FALSE", 1: "GL_TRUE"}.get(self._number(inner, call), repr(inner))
        if kind in ("program", "shader", "buffer", "vertex array"):
            return self._role(kind, self._number(value, call))
        if kind in ("buffers", "vertex arrays"):
            return tuple(self._role(kind[:-1], self._number(v, call)) for v in value)
        if kind in ("new buffers", "new vertex arrays"):
            return tuple(self._new(kind[4:-1], self._number(v, call)) for v in value)
        if kind == "uniform":
            location = self._number(value, call)
            if location == -1:
                return "-1"
            name = self.locations.get((self.current_program, location))
            return f"location of {name}" if name else f"unknown location {location}"
        raise TwinError(f"no rule for argument kind {kind!r}")

    @staticmethod
    def _number(value, call):
        if isinstance(value, Ident):
            if value.name not in ENUMS:
                raise TwinError(f"unknown name {value.name} in {call.line!r}: add it to ENUMS")
            return ENUMS[value.name]
        if isinstance(value, bool) or not isinstance(value, int):
            raise TwinError(f"expected a number, found {value!r} in {call.line!r}")
        return value

    def canonical(self, call):
        """The comparable form of a call, or None for one that is not compared."""
        if call.fake or call.name not in SIGNATURES:
            return None  # apitrace's own calls, and WGL/GLX, which have no twin on the host
        kinds, result_kind = SIGNATURES[call.name]
        if len(call.args) != len(kinds):
            raise TwinError(f"{call.name} takes {len(kinds)} arguments: {call.line!r}")
        if call.name == "glGetError" and self._number(call.result, call) == 0:
            return None  # apitrace records glGetError only when it returns an error
        args = tuple(self._arg(k, v, call) for k, v in zip(kinds, call.args))
        result = None
        if result_kind == "enum":
            result = _enum_text(self._number(call.result, call))
        elif result_kind in ("new program", "new shader"):
            raw = self._number(call.result, call)
            result = self._new(result_kind[4:], raw) if raw != 0 else "0"
        elif result_kind == "location":
            location = self._number(call.result, call)
            if location != -1:
                self.locations[(args[0], location)] = args[1]
            result = "-1" if location == -1 else f"location of {args[1]}"
        if call.name == "glUseProgram":
            self.current_program = args[0]
        return Canonical(call.name, args, result, call.line)


@dataclass
class Frames:
    """One side's calls split at its buffer swaps."""
    leading: list  # the first sections: start-up with the first frame, then frame 2, 3, ...
    swaps: int
    shutdown: list  # the calls after the last swap


def split_frames(lines, read_blob, leading=3, normaliser=None):
    """Reads one side's dumped lines into Frames, keeping the first `leading` sections and the
    last (a real run has thousands of frames between them). `normaliser` compares otherwise
    than the Normaliser (the page's twin: floats bit for bit, the rendering context's calls)."""
    normaliser = normaliser or Normaliser(read_blob)
    kept, current, swaps = [], [], 0
    for line in lines:
        call = parse_line(line)
        if call is None:
            continue
        if call.name in FRAME_ENDS:
            swaps += 1
            if len(kept) < leading:
                kept.append(current)
            current = []
            continue
        canonical = normaliser.canonical(call)
        if canonical is not None:
            current.append(canonical)
    return Frames(kept, swaps, current)


def first_difference(section, real, double):
    """None when the two lists of calls agree; else a report of the first call where they part."""
    for i in range(max(len(real), len(double))):
        a = real[i] if i < len(real) else None
        b = double[i] if i < len(double) else None
        if a is not None and b is not None and a.key() == b.key():
            continue
        lines = [f"{section}: the calls part at call {i + 1} "
                 f"(the real game made {len(real)}, the double {len(double)})"]
        lines.append(f"  real game (Mesa): {a.line if a else '(no more calls)'}")
        lines.append(f"  double (host):    {b.line if b else '(no more calls)'}")
        lines.append(f"  compared as, real:   {a.text() if a else '-'}")
        lines.append(f"  compared as, double: {b.text() if b else '-'}")
        if i:
            lines.append("  the calls before it, alike on both sides:")
            lines += [f"    {c.text()}" for c in real[max(0, i - 4):i]]
        return "\n".join(lines)
    return None


def read_blob_from(folder):
    """Blob reader for `apitrace dump --blobs` run in `folder`."""
    def read(blob):
        if not isinstance(blob, Blob) or not isinstance(blob.ref, str):
            raise TwinError(f"expected a dumped blob file, found {blob!r}")
        return (Path(folder) / blob.ref).read_bytes()
    return read


def read_hex_blob(blob):
    """Blob reader for the recorder's lines, which carry the bytes as hex."""
    if not isinstance(blob, Blob) or not isinstance(blob.ref, str):
        raise TwinError(f"expected a blob of hex bytes, found {blob!r}")
    return bytes.fromhex(blob.ref)


# ---------------------------------------------------------------- many runs on one display

STARTUP_FAILURE_CAPTION = "Kelvo Game Couldn't Start"
# With Wine's "wgl" debug channel on, every buffer swap of the game writes this to stderr: the
# frames can be counted without looking at the screen.
SWAP_TRACE = ":trace:wgl:glxdrv_wglSwapBuffers"
WINEDEBUG_WITH_SWAPS = "-all,+debugstr,+wgl"
# Any line of that channel: the game creates its window and context before it reads its data.
WGL_CHANNEL = ":wgl:"
START_ATTEMPTS = 3


def swaps_in(stderr_text):
    return stderr_text.count(SWAP_TRACE)


def traced_swaps(trace):
    """The buffer swaps in an apitrace trace so far: the tracer writes it as the game runs."""
    if not Path(trace).is_file():
        return 0
    done = subprocess.run(["apitrace", "dump", "--call-nos=no", str(trace)],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          errors="replace", timeout=120)
    return sum(1 for line in done.stdout.splitlines() if line.startswith(FRAME_ENDS))


class BallTrace:
    """The ball's drawn place, (x, y), in each frame of a game traced into `path`, read as the
    tracer writes it: the frame's first upload to location 0 (g_transform_localToWorld of the
    program drawn first, the ball's), translation in elements 3 and 7. apitrace prints floats
    with 7 significant digits."""

    _call = re.compile(r"^(\d+) (\w+)\((.*)\)")

    def __init__(self, path):
        self.path = Path(path)
        self.places = []
        self._next_call = 0
        self._current = None

    def read(self):
        """Every frame's place so far (the frames swapped since the last read added)."""
        if not self.path.is_file():
            return self.places
        done = subprocess.run(["apitrace", "dump", f"--calls={self._next_call}-", str(self.path)],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              errors="replace", timeout=120)
        for line in done.stdout.splitlines():
            m = self._call.match(line)
            if not m:
                continue
            self._next_call = int(m.group(1)) + 1
            name, arguments = m.group(2), m.group(3)
            if name.startswith(FRAME_ENDS):
                if self._current is not None:
                    self.places.append(self._current)
                self._current = None
            elif (name == "glUniformMatrix4fv" and self._current is None and
                  arguments.startswith("location = 0,")):
                values = [float(v) for v in arguments[arguments.index("{") + 1:
                                                      arguments.index("}")].split(",")]
                self._current = (values[3], values[7])
        return self.places


def swap_counting_env(target):
    """What makes a traced game's swaps countable while it runs: Wine's wgl channel (the native
    game's are counted in its trace)."""
    return {"WINEDEBUG": WINEDEBUG_WITH_SWAPS} if target.name == "wine" else {}


def wait_swaps(game, count, trace, timeout=60):
    """Waits until a game traced into `trace` has swapped `count` frames."""
    def swapped():
        if game.target.name == "wine":
            return swaps_in(game.stderr_text())
        return traced_swaps(trace)
    harness.poll(f"{count} frames swapped", lambda: swapped() >= count, timeout, 0.5)


@dataclass
class Ending:
    """How one run of the game ended, as the failure rows compare it."""
    status: int        # the process's exit status (Windows -1 is 255)
    debug: list        # its debugger output (harness.DebugMessage), in order
    boxes: list        # the captions of the boxes it showed and that were answered, in order
    frames: int        # buffer swaps seen before the window was closed
    crash: str         # the crash report (Wine's, or the native game's signal), if any
    started: bool      # the game's own code ran: it made a WGL call, wrote output or a box
    stderr_tail: str   # the last lines on the game's stderr, for a report


class Session(harness.XTools):
    """One private Xvfb (and for Wine one copy of the cached prefix) for many short runs of the
    game one after another (a prefix copy and a fresh Wine per run would cost more than the
    run). Runs in two sessions cannot take each other's keys or focus. Everything it started is
    ended when it is left. `target` as harness.Game's."""

    def __init__(self, exe=None, target=None):
        self.target = harness.target_named(target)
        self.wine = self.target.name == "wine"
        exe = exe or os.environ.get(self.target.program_variable)
        if not exe:
            raise harness.HarnessError(f"set {self.target.program_variable} to the path of "
                                       f"{self.target.program_text}")
        self.exe = Path(exe).resolve()
        self.tmp = None
        self.xvfb = None
        self.prefix = None
        self.procs = []
        self.stopping = threading.Event()  # set to end a run that is under way

    def __enter__(self):
        try:
            self.tmp = Path(tempfile.mkdtemp(prefix=harness.RUN_DIR_PREFIX))
            (self.tmp / "owner.pid").write_text(str(os.getpid()))
            if self.wine:
                template = harness.ensure_prefix_template()
                self.wine64 = harness.find_wine64()
                self.wineserver = harness.find_wineserver(self.wine64)
                self.prefix = self.tmp / "prefix"
                harness.run(["cp", "-a", str(template), str(self.prefix)], timeout=300)
                # One server for all the session's runs: left to itself it exits a few seconds
                # after each run, and a run that starts as it goes can fail to start at all.
                # It goes to the background, holding on to what it was given as output.
                subprocess.run([self.wineserver, "-p"], env=harness.wine_env(self.prefix),
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=harness.TOOL_TIMEOUT,
                               check=True)
            self.xvfb = harness.Xvfb(self.tmp / "xvfb.log").start()
            self.x_env = harness._clean_env()
            self.x_env["DISPLAY"] = self.xvfb.display
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, exc_type, exc, tb):
        self.stopping.set()
        for proc in self.procs:
            if proc.poll() is None:
                # The whole group: with the native game goes the child that shows its box.
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                proc.wait(10)
        if self.prefix and self.prefix.exists():
            harness.stop_prefix(self.prefix, self.wineserver)
        if self.xvfb:
            self.xvfb.stop()
        if self.tmp:
            if os.environ.get("KELVO_E2E_KEEP"):
                (self.tmp / "owner.pid").unlink(missing_ok=True)
                harness.log(f"kept {self.tmp}")
            else:
                shutil.rmtree(self.tmp, ignore_errors=True)
        return False

    def _windows(self, pid, name):
        """Ids of the mapped windows of this process named exactly `name`."""
        return [w for w in self.windows_named(name, pid)
                if (g := self.geometry(w, check=False)) and g.mapped]

    def _frames(self, pid, stderr_text):
        """The frames the game has swapped, as far as they show: Wine's wgl channel counts
        them; of the native game only whether there was one, which puts black into its window
        (until then the window shows the white root under it)."""
        if self.wine:
            return swaps_in(stderr_text)
        for w in self._windows(pid, harness.TITLE):
            g = self.geometry(w, check=False)  # None once the game has ended meanwhile
            if g and self.screenshot().crop(g.x, g.y, g.width, g.height).contains(harness.BLACK):
                return 1
        return 0

    def play(self, name, data_dir, close_after_frames=1, limit=harness.TEST_TIMEOUT):
        """Runs the game on a copy of `data_dir` as its data/ folder, the way a player meets it:
        a start-up failure box is answered with Return, and a game that draws frames is closed
        with Alt+F4 once it has swapped `close_after_frames` times. A run in which Wine never
        got as far as the game's first WGL call is Wine's failure, not the game's: it is run
        again, twice at most."""
        for attempt in range(1, START_ATTEMPTS + 1):
            ending = self._play_once(f"{name}.{attempt}", data_dir, close_after_frames, limit)
            if ending.started:
                return ending
            harness.log(f"{name}: Wine did not start the game (exit status {ending.status}); "
                        f"its output ended:\n{ending.stderr_tail}")
        raise harness.HarnessError(f"{name}: Wine did not start the game in {START_ATTEMPTS} "
                                   f"tries; its output ended:\n{ending.stderr_tail}")

    def _play_once(self, name, data_dir, close_after_frames, limit):
        run_dir = self.tmp / "runs" / name
        run_dir.mkdir(parents=True)
        shutil.copy2(self.exe, run_dir / self.exe.name)
        shutil.copytree(data_dir, run_dir / "data")
        stderr_path = run_dir / "game.stderr"
        if self.wine:
            command = [self.wine64, self.exe.name]
            env = harness.wine_env(self.prefix, self.xvfb.display)
            env["WINEDEBUG"] = WINEDEBUG_WITH_SWAPS
        else:
            command = [str(run_dir / self.exe.name)]
            env = dict(self.x_env)
        with open(run_dir / "game.stdout", "wb") as out, open(stderr_path, "wb") as err:
            proc = subprocess.Popen(command, cwd=run_dir, env=env,
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                    start_new_session=True)
        self.procs.append(proc)
        answered, boxes_seen, closed, frames = {}, [], False, 0

        def stderr_text():
            return stderr_path.read_text(errors="replace")

        def step():
            nonlocal closed, frames
            if self.stopping.is_set():
                raise harness.HarnessError(f"{name}: the session was stopped")
            if proc.poll() is not None:
                return True
            for box in self._windows(proc.pid, STARTUP_FAILURE_CAPTION):
                # A closed window stays mapped for about 2 s without a window manager: answer
                # each box once, and again only if it is still there well after that.
                if box not in answered:
                    boxes_seen.append(STARTUP_FAILURE_CAPTION)
                if time.monotonic() - answered.get(box, -100.0) > 10:
                    answered[box] = time.monotonic()
                    self.key(box, "Return")
            if not closed:
                frames = max(frames, self._frames(proc.pid, stderr_text()))
                if frames >= close_after_frames:
                    for window in self._windows(proc.pid, harness.TITLE):
                        self.key(window, "alt+F4")
                        closed = True
            return False
        try:
            harness.poll(f"the run of {name} to end", step, limit, interval=0.2)
        except BaseException:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(proc.pid, signal.SIGKILL)  # the session's next run must not meet it
            raise
        text = stderr_text()
        debug = self.target.debug_messages(text)
        crash = self.target.crash_report(text, proc.returncode)
        started = not self.wine or bool(debug) or bool(boxes_seen) or WGL_CHANNEL in text
        return Ending(proc.returncode, debug, boxes_seen, swaps_in(text) if self.wine else frames,
                      crash, started, "\n".join(text.splitlines()[-20:]))


def play_all(runs, sessions=2, limit=harness.TEST_TIMEOUT):
    """Plays every (name, data folder) of `runs` in `sessions` sessions at once, each taking the
    next run when it is done; returns {name: Ending, or the HarnessError of a run that did not
    end as a player would}. The whole must end within `limit` s."""
    pending = list(runs)
    endings = {}
    lock = threading.Lock()

    def work(session):
        while True:
            with lock:
                if not pending:
                    return
                name, data = pending.pop(0)
            try:
                endings[name] = session.play(name, data)
            except harness.HarnessError as e:
                endings[name] = e

    def on_alarm(signum, frame):
        raise harness.TestTimeout(f"the runs took longer than {limit:.0f} s")

    def on_term(signum, frame):
        raise harness.TestTimeout(f"stopped by signal {signum}")
    old = {sig: signal.signal(sig, handler)
           for sig, handler in ((signal.SIGALRM, on_alarm), (signal.SIGTERM, on_term))}
    signal.setitimer(signal.ITIMER_REAL, limit)
    try:
        with contextlib.ExitStack() as stack:
            opened = [stack.enter_context(Session()) for _ in range(min(sessions, len(pending)))]
            errors = []
            threads = [threading.Thread(target=lambda s=s: errors.append(_run(work, s)))
                       for s in opened]
            for t in threads:
                t.start()
            try:
                for t in threads:
                    while t.is_alive():
                        t.join(0.5)
            finally:
                for s in opened:
                    s.stopping.set()
                for t in threads:
                    t.join(30)
            for error in errors:
                if error is not None:
                    raise error
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        for sig, handler in old.items():
            signal.signal(sig, handler)
    return endings


def _run(function, *args):
    """Runs function(*args) and gives back the exception it raised, or None."""
    try:
        function(*args)
        return None
    except BaseException as e:  # handed to the main thread, which raises it
        return e
