# The page's half of its twin tests: every WebGL call the page makes, and what the game itself
# asked the layer and was answered, recorded in the page (RECORDER), turned back into the OpenGL
# and WGL calls the game made (WebGlTranslator), in the form that tests/e2e/twin.py compares with
# the double's recording (tests/twin's recorder). Floats are compared bit for bit, objects and
# rendering contexts by role, uniform locations by name.
#
# Where the layer answers the game by other WebGL calls than its OpenGL ones, the game's own call
# is taken instead, with the values the layer gave it (recorded at the WebAssembly's imports), and
# the WebGL calls behind it are the layer's means, not compared:
# - the shader and program queries and logs (WebGL has no log length: the layer reads the log);
# - glGetBooleanv (GL_SHADER_COMPILER has no WebGL query: the layer answers it);
# - the rendering context's calls (getContext, and the WEBGL_lose_context extension that gives a
#   deleted context back to the browser).
# The other differences WebGL makes: the shaders' version line rewritten for WebGL2's compiler,
# and glClearDepth's float form (the same value).
import page
import twin  # tests/e2e

WEB_VERSION_LINES = "#version 300 es\nprecision highp float;\n#line 2\n"
DESKTOP_VERSION_LINE = "#version 330\n"

# Records every WebGL call into sections split at the game's swaps: all of the first `keep`, and
# `after` more from the moment a test sets window.__kelvoGl.mark to the browser's count of
# animation frames (say, as it restores a lost context); the rest goes into `current`. Objects
# are numbered by kind in the order they first appear; a test may start the numbers again
# (window.__kelvoGl.renumber()).
RECORDER = r"""
(() => {
  const record = window.__kelvoGl = {sections: [], current: [], marked: [], mark: false};
  let ids = new WeakMap();
  let counts = {};
  record.renumber = () => { ids = new WeakMap(); counts = {}; };
  const idOf = (object) => {
    if (!ids.has(object)) {
      const kind = object.constructor.name;
      counts[kind] = (counts[kind] || 0) + 1;
      ids.set(object, counts[kind]);
    }
    return ids.get(object);
  };
  const value = (v) => {
    if (v === null || v === undefined) return null;
    if (['number', 'boolean', 'string'].includes(typeof v)) return v;
    // A matrix holds negative zeros, which the trip to the test would make positive.
    if (v instanceof Float32Array) return {floats: Array.from(v, (f) => Object.is(f, -0) ? '-0' : f)};
    if (ArrayBuffer.isView(v)) {
      const bytes = new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
      return {hex: Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('')};
    }
    return {kind: v.constructor.name, id: idOf(v)};
  };
  const prototype = WebGL2RenderingContext.prototype;
  for (const name of Object.getOwnPropertyNames(prototype)) {
    const descriptor = Object.getOwnPropertyDescriptor(prototype, name);
    if (name === 'constructor' || typeof descriptor.value !== 'function') continue;
    const original = descriptor.value;
    prototype[name] = function (...args) {
      const result = original.apply(this, args);
      record.current.push([name, args.map(value), value(result)]);
      return result;
    };
  }
  // The game's own calls that the layer answers by other means, with what it was answered, at
  // the WebAssembly's imports (their names are shortened in an optimised build: the functions
  // keep theirs).
  let memory = null;
  const text = (at, length) => {
    const bytes = new Uint8Array(memory.buffer, at, length);
    return Array.from(bytes, (b) => String.fromCharCode(b)).join('');
  };
  const int = (at) => (at ? new DataView(memory.buffer).getInt32(at, true) : null);
  // A log buffer's text up to its NUL, within its size (the recorder's reading of it).
  const log = (at, size) => {
    if (!at || size <= 0) return '';
    const end = new Uint8Array(memory.buffer, at, size).indexOf(0);
    return text(at, end < 0 ? size : end);
  };
  const game = {
    _kelvo_glGetShaderiv: (a) => [a[0], a[1], int(a[2])],
    _kelvo_glGetProgramiv: (a) => [a[0], a[1], int(a[2])],
    _kelvo_glGetShaderInfoLog: (a) => [a[0], a[1], int(a[2]), log(a[3], a[1])],
    _kelvo_glGetBooleanv: (a) => [a[0], new Uint8Array(memory.buffer, a[1], 1)[0]],
    _kelvo_page_create_context: (a, result) => [result],
    _kelvo_page_make_current: (a) => [a[0]],
    _kelvo_page_delete_context: (a) => [a[0]],
  };
  game._kelvo_glGetProgramInfoLog = game._kelvo_glGetShaderInfoLog;
  const watch = (imports) => {
    const module = imports && (imports.env || imports.a);
    if (!module) return;
    for (const key of Object.keys(module)) {
      const original = module[key];
      const answer = game[original.name];
      if (!answer) continue;
      module[key] = (...args) => {
        const result = original(...args);
        record.current.push(['game' + original.name.replace('_kelvo', ''), answer(args, result), null]);
        return result;
      };
    }
  };
""" + page.WATCH_INSTANTIATE + r"""  // A marked section knows its frame (the swaps so far: frame 1 is the start-up's) and the
  // browser's animation frames since the mark.
  window.__kelvoProbe.onSwap = () => {
    const probe = window.__kelvoProbe;
    if (record.sections.length < %(keep)d) {
      record.sections.push(record.current);
    } else if (record.mark && record.marked.length < %(after)d) {
      record.marked.push({frame: probe.swaps, animationFrames: probe.animationFrames - record.mark,
                          calls: record.current});
    }
    record.current = [];
  };
})();
"""


def recorder(keep, after=0):
    return RECORDER % {"keep": keep, "after": after}


def _id(value):
    return 0 if value is None else value["id"]


def _floats(value):
    return [-0.0 if f == "-0" else f for f in value["floats"]]


class WebGlTranslator:
    """Turns the page's records into the calls the game made, as twin.Call."""

    # The layer's means of answering the game's own calls (the records that follow them).
    MEANS = {"getShaderParameter", "getProgramParameter", "getShaderInfoLog", "getProgramInfoLog",
             "getParameter", "getExtension"}

    # What the layer does of its own when a lost context comes back or the drawing buffer
    # changes size: no call of the game's. Let through only where a test expects it.
    RESTORE = {"detachShader", "viewport"}

    def __init__(self, restore=False):
        self.object = 0  # the shader or program of the last of the layer's queries
        self.restore = restore

    def call(self, name, args, result):
        a = args
        if self.restore and name in self.RESTORE:
            return None
        if name in self.MEANS:
            if name != "getParameter" and name != "getExtension":
                self.object = _id(a[0])
            return None
        if name.startswith("game_"):
            return self.game_call(name[len("game"):], a)
        simple = {"enable": "glEnable", "disable": "glDisable", "blendFunc": "glBlendFunc",
                  "depthFunc": "glDepthFunc", "clear": "glClear", "clearColor": "glClearColor",
                  "clearDepth": "glClearDepth", "activeTexture": "glActiveTexture",
                  "enableVertexAttribArray": "glEnableVertexAttribArray"}
        objects = {"attachShader": "glAttachShader", "bindVertexArray": "glBindVertexArray",
                   "compileShader": "glCompileShader", "linkProgram": "glLinkProgram",
                   "useProgram": "glUseProgram", "deleteShader": "glDeleteShader",
                   "deleteProgram": "glDeleteProgram"}
        if name in simple:
            return twin.Call(simple[name], list(a))
        if name in objects:
            return twin.Call(objects[name], [_id(v) for v in a])
        if name == "depthMask":
            return twin.Call("glDepthMask", [1 if a[0] else 0])
        if name == "drawElements":
            return twin.Call("glDrawElements", list(a))
        if name == "getError":
            return twin.Call("glGetError", [], result)
        if name == "bindBuffer":
            return twin.Call("glBindBuffer", [a[0], _id(a[1])])
        if name == "bufferData":
            data = a[1]["hex"]
            return twin.Call("glBufferData", [a[0], len(data) // 2, twin.Blob(data), a[2]])
        if name in ("createBuffer", "createVertexArray"):
            gen = "glGenBuffers" if name == "createBuffer" else "glGenVertexArrays"
            return twin.Call(gen, [1, [_id(result)]])
        if name in ("deleteBuffer", "deleteVertexArray"):
            delete = "glDeleteBuffers" if name == "deleteBuffer" else "glDeleteVertexArrays"
            return twin.Call(delete, [1, [_id(a[0])]])
        if name == "createProgram":
            return twin.Call("glCreateProgram", [], _id(result))
        if name == "createShader":
            return twin.Call("glCreateShader", [a[0]], _id(result))
        if name == "getUniformLocation":
            return twin.Call("glGetUniformLocation", [_id(a[0]), a[1]],
                             -1 if result is None else _id(result))
        if name == "shaderSource":
            source = a[1]
            if source.startswith(WEB_VERSION_LINES):
                source = DESKTOP_VERSION_LINE + source[len(WEB_VERSION_LINES):]
            return twin.Call("glShaderSource", [_id(a[0]), 1, [source], None])
        if name in ("uniform1fv", "uniform2fv", "uniform3fv", "uniform4fv"):
            floats = _floats(a[1])
            size = int(name[7])
            return twin.Call(f"glUniform{size}fv", [-1 if a[0] is None else _id(a[0]),
                                                     len(floats) // size, floats])
        if name == "uniformMatrix4fv":
            floats = _floats(a[2])
            return twin.Call("glUniformMatrix4fv", [-1 if a[0] is None else _id(a[0]),
                                                    len(floats) // 16, 1 if a[1] else 0, floats])
        if name == "vertexAttribPointer":
            return twin.Call("glVertexAttribPointer", [a[0], a[1], a[2], 1 if a[3] else 0, a[4],
                                                       a[5]])
        raise twin.TwinError(f"a WebGL call with no OpenGL twin: {name}{args}")

    def game_call(self, name, a):
        """One of the game's own calls, with what the layer answered."""
        if name in ("_glGetShaderiv", "_glGetProgramiv"):
            return twin.Call(name[1:], [self.object, a[1], twin.Ref(a[2])])
        if name in ("_glGetShaderInfoLog", "_glGetProgramInfoLog"):
            length = None if a[2] is None else twin.Ref(a[2])
            return twin.Call(name[1:], [self.object, a[1], length, a[3]])
        if name == "_glGetBooleanv":
            return twin.Call("glGetBooleanv", [a[0], twin.Ref(a[1])])
        if name == "_page_create_context":
            return twin.Call("wglCreateContext", [0], a[0])
        if name == "_page_make_current":
            return twin.Call("wglMakeCurrent", [0, a[0]])
        if name == "_page_delete_context":
            return twin.Call("wglDeleteContext", [a[0]])
        raise twin.TwinError(f"a recorded call of the game's with no twin: {name}{a}")


class BitNormaliser(twin.Normaliser):
    """The Normaliser with floats compared bit for bit (both sides give them exactly), and the
    rendering context's WGL calls compared by role (a device context is the window's either
    way, so it is not compared)."""

    def _arg(self, kind, value, call):
        if kind == "float":
            return repr(float(value))
        if kind == "floats":
            return tuple(repr(float(v)) for v in value) if value is not None else "NULL"
        return super()._arg(kind, value, call)

    def canonical(self, call):
        if call.name == "wglCreateContext":
            raw = self._number(call.result, call)
            return twin.Canonical(call.name, (), self._new("context", raw) if raw else "0",
                                  call.line)
        if call.name in ("wglMakeCurrent", "wglDeleteContext"):
            # Their results are the layer's own (the page's side of them answers nothing).
            context = self._role("context", self._number(call.args[-1], call))
            return twin.Canonical(call.name, (context,), None, call.line)
        return super().canonical(call)


def canonical(sections, normaliser, translator):
    """The page's sections of records as comparable calls."""
    out = []
    for section in sections:
        calls = []
        for name, args, result in section:
            call = translator.call(name, args, result)
            if call is None:
                continue
            call.line = f"{name}({', '.join(map(repr, args))[:200]}) = {result!r}"
            found = normaliser.canonical(call)
            if found is not None:
                calls.append(found)
        out.append(calls)
    return out
