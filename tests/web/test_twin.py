# The page's layer checked against the double, call for call: the WebGL calls of the game's
# start-up, a steady frame and its shutdown, recorded in the page, must be the double's OpenGL
# calls for the same data (tests/twin's recorder), with objects named by role and uniform
# locations by name (tests/e2e/twin.py compares). The differences WebGL itself makes are the only
# ones let through: the shaders' version line rewritten for WebGL2's compiler, glClearDepth's
# float form (the same value), and the compiler query that WebGL lacks, which the layer answers.
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

import page as p
import twin  # tests/e2e

HOST_FRAMES = 3
STEADY_FRAME = 3
WEB_VERSION_LINES = "#version 300 es\nprecision highp float;\n#line 2\n"
DESKTOP_VERSION_LINE = "#version 330\n"
GL_INFO_LOG_LENGTH = 0x8B84

# Every WebGL call goes into the page's record: the first sections (start-up with the first
# frame, then frames 2 and 3) and the calls after the last swap (shutdown), split at the game's
# swaps. Objects are numbered by kind in the order they first appear.
RECORDER = r"""
(() => {
  const record = window.__kelvoGl = {sections: [], current: []};
  const ids = new WeakMap();
  const counts = {};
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
  window.__kelvoProbe.onSwap = () => {
    if (record.sections.length < %d) record.sections.push(record.current);
    record.current = [];
  };
})();
""" % STEADY_FRAME


def _id(value):
    return 0 if value is None else value["id"]


def _floats(value):
    return [-0.0 if f == "-0" else f for f in value["floats"]]


class WebGlTranslator:
    """Turns the page's WebGL calls into the OpenGL calls the game made, as twin.Call."""

    def __init__(self):
        self.log_lengths = {}  # shader or program -> the length the game was told

    def info_log(self, name, kind, args, result):
        """WebGL has no log length query: the layer reads the log for it, so each log is read
        twice, first for its length, then for the text."""
        key = (kind, _id(args[0]))
        log = result or ""
        if key not in self.log_lengths:
            length = len(log) + 1 if log else 0
            self.log_lengths[key] = length
            return twin.Call(f"glGet{kind}iv", [_id(args[0]), GL_INFO_LOG_LENGTH,
                                                twin.Ref(length)], line=name)
        length = self.log_lengths.pop(key)
        return twin.Call(f"glGet{kind}InfoLog", [_id(args[0]), length, None, log], line=name)

    def call(self, name, args, result):
        a = args
        simple = {"enable": "glEnable", "disable": "glDisable", "blendFunc": "glBlendFunc",
                  "depthFunc": "glDepthFunc", "clear": "glClear", "clearColor": "glClearColor",
                  "clearDepth": "glClearDepth", "activeTexture": "glActiveTexture",
                  "enableVertexAttribArray": "glEnableVertexAttribArray"}
        objects = {"attachShader": "glAttachShader", "bindVertexArray": "glBindVertexArray",
                   "compileShader": "glCompileShader", "linkProgram": "glLinkProgram",
                   "useProgram": "glUseProgram", "deleteShader": "glDeleteShader",
                   "deleteProgram": "glDeleteProgram"}
        if name in simple:
            return twin.Call(simple[name], list(a), line=name)
        if name in objects:
            return twin.Call(objects[name], [_id(v) for v in a], line=name)
        if name == "depthMask":
            return twin.Call("glDepthMask", [1 if a[0] else 0], line=name)
        if name == "drawElements":
            return twin.Call("glDrawElements", list(a), line=name)
        if name == "getError":
            return twin.Call("glGetError", [], result, line=name)
        if name == "getParameter":
            return twin.Call("glGetBooleanv", [a[0], twin.Ref(1 if result else 0)], line=name)
        if name == "bindBuffer":
            return twin.Call("glBindBuffer", [a[0], _id(a[1])], line=name)
        if name == "bufferData":
            data = a[1]["hex"]
            return twin.Call("glBufferData", [a[0], len(data) // 2, twin.Blob(data), a[2]],
                             line=name)
        if name in ("createBuffer", "createVertexArray"):
            gen = "glGenBuffers" if name == "createBuffer" else "glGenVertexArrays"
            return twin.Call(gen, [1, [_id(result)]], line=name)
        if name in ("deleteBuffer", "deleteVertexArray"):
            delete = "glDeleteBuffers" if name == "deleteBuffer" else "glDeleteVertexArrays"
            return twin.Call(delete, [1, [_id(a[0])]], line=name)
        if name == "createProgram":
            return twin.Call("glCreateProgram", [], _id(result), line=name)
        if name == "createShader":
            return twin.Call("glCreateShader", [a[0]], _id(result), line=name)
        if name in ("getShaderParameter", "getProgramParameter"):
            kind = "Shader" if name == "getShaderParameter" else "Program"
            value = int(result) if isinstance(result, (bool, int)) else result
            return twin.Call(f"glGet{kind}iv", [_id(a[0]), a[1], twin.Ref(value)], line=name)
        if name in ("getShaderInfoLog", "getProgramInfoLog"):
            return self.info_log(name, "Shader" if name == "getShaderInfoLog" else "Program",
                                 a, result)
        if name == "getUniformLocation":
            return twin.Call("glGetUniformLocation", [_id(a[0]), a[1]],
                             -1 if result is None else _id(result), line=name)
        if name == "shaderSource":
            source = a[1]
            if source.startswith(WEB_VERSION_LINES):
                source = DESKTOP_VERSION_LINE + source[len(WEB_VERSION_LINES):]
            return twin.Call("glShaderSource", [_id(a[0]), 1, [source], None], line=name)
        if name in ("uniform1fv", "uniform2fv", "uniform3fv", "uniform4fv"):
            floats = _floats(a[1])
            size = int(name[7])
            return twin.Call(f"glUniform{size}fv", [-1 if a[0] is None else _id(a[0]),
                                                     len(floats) // size, floats], line=name)
        if name == "uniformMatrix4fv":
            floats = _floats(a[2])
            return twin.Call("glUniformMatrix4fv", [-1 if a[0] is None else _id(a[0]),
                                                    len(floats) // 16, 1 if a[1] else 0,
                                                    floats], line=name)
        if name == "vertexAttribPointer":
            return twin.Call("glVertexAttribPointer", [a[0], a[1], a[2], 1 if a[3] else 0, a[4],
                                                       a[5]], line=name)
        if name == "getExtension":
            return None  # the context's release, which is WGL's side
        raise twin.TwinError(f"a WebGL call with no OpenGL twin: {name}{args}")


def canonical(sections, normaliser, translator):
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


def without_compiler_query(calls):
    return [c for c in calls
            if not (c.name == "glGetBooleanv" and c.args[0] == "GL_SHADER_COMPILER")]


class TwinTest(unittest.TestCase):
    def test_gl_calls_match_the_double(self):
        recorder = os.environ["KELVO_GL_RECORDER"]
        data_folder = os.environ["KELVO_GAME_DATA_DIR"]
        with tempfile.TemporaryDirectory(prefix="kelvo-web-twin-") as work:
            host_calls = Path(work) / "host.calls"
            done = subprocess.run([recorder, data_folder, str(HOST_FRAMES), str(host_calls)],
                                  capture_output=True, text=True, timeout=120)
            self.assertEqual(done.returncode, 0, f"the recorder failed:\n{done.stderr}")
            with open(host_calls) as lines:
                double = twin.split_frames(lines, twin.read_hex_blob, STEADY_FRAME)

        with p.Server() as server, p.Browser(extra_probe=RECORDER) as browser:
            browser.open(server.url())
            browser.wait_swaps(STEADY_FRAME + 1)
            browser.click_close()
            self.assertEqual(browser.wait_exit(), 0)
            self.assertEqual(browser.debug_lines(), [])
            recorded = browser.js("return window.__kelvoGl;")
        self.assertEqual(len(recorded["sections"]), STEADY_FRAME)

        normaliser = twin.Normaliser(twin.read_hex_blob)
        translator = WebGlTranslator()
        web = canonical(recorded["sections"] + [recorded["current"]], normaliser, translator)
        sections = (
            ("start-up (the nine loads) and the first frame", web[0],
             without_compiler_query(double.leading[0])),
            (f"frame {STEADY_FRAME}", web[STEADY_FRAME - 1], double.leading[STEADY_FRAME - 1]),
            ("shutdown (after the last frame)", web[-1], double.shutdown),
        )
        for section, web_calls, double_calls in sections:
            self.assertTrue(web_calls, f"no WebGL calls recorded in {section}")
            difference = twin.first_difference(section, web_calls, double_calls)
            if difference:
                self.fail("the page's WebGL calls differ from the double's OpenGL calls\n" +
                          difference.replace("real game (Mesa)", "page (WebGL)"))


if __name__ == "__main__":
    unittest.main()
