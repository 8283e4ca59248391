# The browser tests' harness: the page (build/web/page/) served on 127.0.0.1 by a server that
# logs every request, and headless Chromium driven through chromedriver (Selenium) and the
# DevTools protocol, the way a player meets the page: keys, clicks and touches as input events,
# the picture as screenshots, the quit question and error boxes as the page's own dialogs.
#
# Probes put into the page before its own scripts run (PROBE) watch without changing anything:
# every console call, the game's buffer swaps (the page's own count, Module.swaps), the browser's
# own animation frames and any use of the browser's dialogs. Every wait polls for a state, with a
# limit.
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
import harness  # noqa: E402  (Image, read_png, poll, the e2e tests' picture method)

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

REPO_ROOT = harness.REPO_ROOT
PAGE_DIR = Path(os.environ.get("KELVO_PAGE_DIR") or REPO_ROOT / "build" / "web" / "page")
CHROMIUM = os.environ.get("KELVO_CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("KELVO_CHROMEDRIVER", "/usr/bin/chromedriver")
STATE_TIMEOUT = float(os.environ.get("KELVO_WEB_STATE_TIMEOUT", "60"))
TITLE = "[Orin]'s Kelvo Game"
STARTUP_FAILURE_CAPTION = "Kelvo Game Couldn't Start"
VIEWPORT = (1000, 800)

# Windows' virtual-key codes, which are the DOM's key codes, with the DOM's key and code names.
KEYS = {
    "Space": (32, " ", "Space"), "Escape": (27, "Escape", "Escape"),
    "Left": (37, "ArrowLeft", "ArrowLeft"), "Up": (38, "ArrowUp", "ArrowUp"),
    "Right": (39, "ArrowRight", "ArrowRight"), "Down": (40, "ArrowDown", "ArrowDown"),
    "W": (87, "w", "KeyW"), "A": (65, "a", "KeyA"), "S": (83, "s", "KeyS"), "D": (68, "d", "KeyD"),
    "Enter": (13, "Enter", "Enter"), "Tab": (9, "Tab", "Tab"), "Y": (89, "y", "KeyY"),
    "N": (78, "n", "KeyN"),
}
SHIFT = 8  # DevTools' modifier bit

PROBE = r"""
(() => {
  const probe = window.__kelvoProbe = {console: [], swaps: 0, animationFrames: 0, dialogs: []};
  for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
    const original = console[level].bind(console);
    console[level] = (...args) => {
      probe.console.push([level, args.map(String).join(' ')]);
      original(...args);
    };
  }
  // The browser's own dialogs, which the page must never use.
  for (const name of ['alert', 'confirm', 'prompt']) {
    const original = window[name].bind(window);
    window[name] = (...args) => { probe.dialogs.push(name); return original(...args); };
  }
  // The page counts the game's buffer swaps in Module.swaps: watched as it is set.
  let module;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get: () => module,
    set: (value) => {
      if (value === module) return;
      module = value;
      Object.defineProperty(value, 'swaps', {
        configurable: true,
        get: () => probe.swaps,
        set: (count) => { probe.swaps = count; if (probe.onSwap) probe.onSwap(); },
      });
    },
  });
  // The browser's animation frames, and how many the page asked for.
  const request = window.requestAnimationFrame.bind(window);
  probe.requests = 0;
  window.requestAnimationFrame = (callback) => { probe.requests += 1; return request(callback); };
  const tick = () => { probe.animationFrames += 1; request(tick); };
  request(tick);
})();
"""


def display_stand_in(hertz, every_tick=False):
    """A probe (after PROBE) that stands in for a display of `hertz`: requestAnimationFrame
    calls back on a steady schedule from timers, with the time of the frame's tick, and counts
    the page's requests and its own frames (`displayTime` is the last tick's). A display goes on
    from the present after a stalled page; with `every_tick` it gives every tick instead, late
    ones at once, so that the page sees the display's rate in the ticks' own time however slowly
    a busy machine runs it."""
    return r"""
(() => {
  const probe = window.__kelvoProbe;
  const period = 1000 / %s, everyTick = %s;
  let waiting = [], tick = performance.now();
  probe.requests = 0;
  probe.animationFrames = 0;
  probe.displayTime = tick;
  const frame = () => {
    tick += period;
    const now = performance.now();
    if (!everyTick && tick < now - period) tick = now;  // a stalled page: the display goes on
    probe.animationFrames += 1;
    probe.displayTime = tick;
    const due = waiting;
    waiting = [];
    for (const callback of due) callback(tick);
    setTimeout(frame, Math.max(0, tick + period - performance.now()));
  };
  window.requestAnimationFrame = (callback) => {
    probe.requests += 1;
    waiting.push(callback);
    return probe.requests;
  };
  setTimeout(frame, period);
})();
""" % (hertz, "true" if every_tick else "false")

# The ball's place in each frame, from the game's own uploads: the first model matrix of a frame
# (g_transform_localToWorld) is the ball's, drawn first; its translation is in elements 3, 7
# and 11. Kept by the frame's number (the swaps before it), the last 4,000 frames.
BALL_PROBE = r"""
(() => {
  const probe = window.__kelvoProbe;
  const names = new WeakMap();
  const places = probe.ball = {};
  const proto = WebGL2RenderingContext.prototype;
  const locate = proto.getUniformLocation;
  proto.getUniformLocation = function (program, name) {
    const location = locate.call(this, program, name);
    if (location) names.set(location, name);
    return location;
  };
  const upload = proto.uniformMatrix4fv;
  proto.uniformMatrix4fv = function (location, transpose, values, ...rest) {
    const frame = probe.swaps;
    if (location && names.get(location) === 'g_transform_localToWorld' && !(frame in places)) {
      places[frame] = [values[3], values[7], values[11]];
      delete places[frame - 4000];
    }
    return upload.call(this, location, transpose, values, ...rest);
  };
})();
"""

# For a probe that declares `watch` and `memory`: calls watch(imports) with the WebAssembly's
# imports as the page instantiates it, and keeps its memory in `memory`.
WATCH_INSTANTIATE = r"""
  const keep = (result) => {
    const exports = (result.instance || result).exports;
    memory = Object.values(exports).find((value) => value instanceof WebAssembly.Memory);
    return result;
  };
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = (source, imports) => { watch(imports); return instantiate(source, imports).then(keep); };
  const streaming = WebAssembly.instantiateStreaming;
  if (streaming) {
    WebAssembly.instantiateStreaming = (source, imports) => { watch(imports); return streaming(source, imports).then(keep); };
  }
"""

# What the page tells the game, watched at the WebAssembly's imports: the window's client size
# as the layer set it (what GetClientRect answers) and each raw input record the game took
# (browser/internal.h: its kind and three values; the last 500).
INPUT_PROBE = r"""
(() => {
  const probe = window.__kelvoProbe;
  probe.client = null;
  probe.inputs = [];
  let memory = null;
  // The import names are shortened in an optimised build: the functions keep theirs.
  const watch = (imports) => {
    const module = imports && (imports.env || imports.a);
    if (!module) return;
    const named = (name) => Object.keys(module).find((key) => module[key].name === name);
    const sizeKey = named('_kelvo_page_set_client_size');
    const nextKey = named('_kelvo_page_next_input');
    if (!sizeKey || !nextKey) return;
    const size = module[sizeKey];
    module[sizeKey] = (width, height) => {
      probe.client = [width, height];
      return size(width, height);
    };
    const next = module[nextKey];
    module[nextKey] = (record) => {
      const got = next(record);
      if (got && memory) {
        probe.inputs.push(Array.from(new Int32Array(memory.buffer, record, 4)));
        if (probe.inputs.length > 500) probe.inputs.shift();
      }
      return got;
    };
  };
""" + WATCH_INSTANTIATE + r"""})();
"""

# The page's message box as "caption\n\ntext", or null when none is open.
DIALOG = """
const d = document.getElementById('kelvo-dialog');
if (!d || d.hidden) return null;
return document.getElementById('kelvo-dialog-caption').textContent + '\\n\\n' +
       document.getElementById('kelvo-dialog-text').textContent;
"""


class PageError(Exception):
    pass


def log(message):
    print(f"[web] {message}", file=sys.stderr, flush=True)


def poll(what, fn, timeout=STATE_TIMEOUT, interval=0.1):
    return harness.poll(what, fn, timeout, interval)


# ---------------------------------------------------------------- the server

class _Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".data": "application/octet-stream", ".ico": "image/x-icon"}

    def __init__(self, *args, server_state=None, **kwargs):
        self.state = server_state
        super().__init__(*args, directory=str(server_state.root), **kwargs)

    def translate_path(self, path):
        clean = path.split("?", 1)[0].split("#", 1)[0]
        if clean in self.state.overrides:
            return str(self.state.overrides[clean])
        return super().translate_path(path)

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, format, *args):
        with self.state.lock:
            self.state.requests.append((self.command, self.path, self.headers.get("Host", "")))


class Server:
    """The page's folder on 127.0.0.1 at a free port; `overrides` maps a path of the page
    ("/kelvo.data") to another file. `requests` lists (method, path, Host) in order."""

    def __init__(self, root=PAGE_DIR, overrides=None):
        self.root = Path(root)
        self.overrides = dict(overrides or {})
        self.requests = []
        self.lock = threading.Lock()
        if not (self.root / "index.html").is_file():
            raise PageError(f"no page in {self.root}: build the web preset first")

    def __enter__(self):
        handler = functools.partial(_Handler, server_state=self)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()

    @property
    def origin(self):
        return f"http://127.0.0.1:{self.httpd.server_address[1]}"

    def url(self, path="index.html"):
        return f"{self.origin}/{path}"

    def publish(self, root):
        """Serves another page folder from now on, at the same address: a new version."""
        self.root = Path(root)


def pack_data(data_dir, out_dir):
    """The page's data package made from another data folder, as the build packs its own:
    {page path: file} overrides for a Server."""
    out = Path(out_dir) / "kelvo.data"
    done = subprocess.run([sys.executable, str(REPO_ROOT / "tools" / "pack_page_data.py"),
                           str(data_dir), str(out)],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    if done.returncode != 0:
        raise PageError(f"packing the data failed:\n{done.stdout}")
    return {"/kelvo.data": out}


# ---------------------------------------------------------------- the browser

class Browser:
    """Headless Chromium with a fresh profile, its view `viewport` CSS pixels at `scale` device
    pixels each (`mobile` lays the page out as a phone does). `flags` are Chromium's own."""

    def __init__(self, extra_probe="", viewport=VIEWPORT, scale=1, mobile=False, touch=False,
                 flags=()):
        self.extra_probe = extra_probe
        self.viewport, self.scale, self.mobile, self.touch = viewport, scale, mobile, touch
        self.flags = tuple(flags)

    def __enter__(self):
        self.profile = tempfile.mkdtemp(prefix="kelvo-web-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--no-first-run", "--disable-quic",
                     "--disable-default-apps", "--disable-extensions",
                     f"--user-data-dir={self.profile}") + self.flags:
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
        try:
            self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        except Exception:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise
        self.driver.set_script_timeout(30)
        self.cdp("Network.enable", {})
        self.emulate(self.viewport, self.scale, self.mobile, self.touch)
        self.cdp("Page.addScriptToEvaluateOnNewDocument",
                 {"source": PROBE + self.extra_probe})
        return self

    def __exit__(self, *exc):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def emulate(self, viewport, scale=1, mobile=False, touch=False):
        """The view's size in CSS pixels, its device pixel ratio, a phone's layout, touch."""
        self.viewport, self.scale, self.mobile, self.touch = viewport, scale, mobile, touch
        width, height = viewport
        self.cdp("Emulation.setDeviceMetricsOverride",
                 {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": mobile,
                  "screenWidth": width, "screenHeight": height,
                  "screenOrientation": {"type": "landscapePrimary" if width > height else
                                        "portraitPrimary", "angle": 90 if width > height else 0}})
        self.cdp("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5})
        self.cdp("Emulation.setEmitTouchEventsForMouse", {"enabled": False})

    def cdp(self, command, params):
        return self.driver.execute_cdp_cmd(command, params)

    def open(self, url):
        # The browser's own new-tab page is no request of ours: its log entries go.
        self.driver.get_log("performance")
        self.asked = []
        self.driver.set_page_load_timeout(STATE_TIMEOUT)
        self.driver.get(url)

    # ---- the page's message boxes

    def dialog(self):
        """The open box's caption and text ("caption\\n\\ntext"), or None."""
        return self.js(DIALOG)

    def wait_dialog(self, timeout=STATE_TIMEOUT):
        return poll("a message box", self.dialog, timeout)

    def dialog_buttons(self):
        """The open box's buttons: [(label, focused)]."""
        return [tuple(b) for b in self.js(
            "return [...document.querySelectorAll('#kelvo-dialog-buttons button')]"
            ".map(b => [b.textContent, b === document.activeElement]);") or []]

    def answer(self, accept):
        """Clicks the box's Yes or OK (accept), or its No or Cancel."""
        wanted = ("Yes", "OK") if accept else ("No", "Cancel")
        for button in self.driver.find_elements(By.CSS_SELECTOR, "#kelvo-dialog-buttons button"):
            if button.text in wanted:
                button.click()
                return
        raise PageError(f"the box has no {' or '.join(wanted)} button")

    def browser_dialogs(self):
        """The browser's own dialogs (alert, confirm, prompt) that the page asked for."""
        return self.probe("dialogs") or []

    # ---- the page's state

    def js(self, script, *args):
        """Runs a script in the page."""
        return self.driver.execute_script(script, *args)

    def probe(self, name):
        return self.js(f"return window.__kelvoProbe && window.__kelvoProbe.{name};")

    def swaps(self):
        return self.probe("swaps") or 0

    def debug_lines(self):
        """What the page wrote to the console with console.log, in order."""
        entries = self.probe("console") or []
        return [text for level, text in entries if level == "log"]

    def console(self):
        return self.probe("console") or []

    def exit_code(self):
        value = self.js("return document.documentElement.dataset.exitCode;")
        return None if value is None else int(value)

    def wait_exit(self, timeout=STATE_TIMEOUT):
        return poll("the game to end", lambda: self.exit_code() is not None,
                    timeout) and self.exit_code()

    def ended_text(self):
        return self.js("return document.getElementById('kelvo-ended-text').textContent;")

    def ball(self, since=0):
        """{frame: (x, y, z)} of the ball's drawn place, for the frames from `since` on
        (BALL_PROBE)."""
        places = self.js("const b = window.__kelvoProbe.ball || {}; const out = {};"
                         "for (const k in b) if (Number(k) >= arguments[0]) out[k] = b[k];"
                         "return out;", since) or {}
        return {int(frame): tuple(place) for frame, place in places.items()}

    def wait_free_run(self):
        """Waits for the first frames of a run in which the ball moves freely, well below the
        short boxes (BALL_PROBE). Against a box the ball stays put until its run starts again,
        from the left and as low as it was: from the third run on (some 20 s of play) each run
        starts below every box but the tall pillar, which it meets some 100 frames later."""
        def free():
            places = self.ball(self.swaps() - 4)
            last = {frame: places[frame] for frame in sorted(places)[-3:]}
            return len(last) == 3 and \
                all(x < RUN_START_X and y < BELOW_THE_BOXES for x, y, _ in last.values()) and \
                all(0.03 < dx < 0.09 for _, dx, _ in moves(last))
        poll("a run's start below the boxes", free, max(STATE_TIMEOUT, 120))

    def inputs(self, kind=None):
        """The raw input records the game took, [(kind, a, b, c)] (INPUT_PROBE)."""
        found = [tuple(m) for m in self.probe("inputs") or []]
        return [m for m in found if kind is None or m[0] == kind]

    def wait_swaps(self, count, timeout=STATE_TIMEOUT):
        poll(f"{count} frames swapped", lambda: self.swaps() >= count, timeout)

    frame_offset = (0, 0)

    def enter_frame(self, css):
        """Works in the page's frame `css` from now on: scripts run in it, and its canvas's place
        on the screen counts the frame's place in the page."""
        frame = self.driver.find_element(By.CSS_SELECTOR, css)
        self.frame_offset = tuple(self.js(
            "const r = arguments[0].getBoundingClientRect(), s = getComputedStyle(arguments[0]);"
            "return [r.left + parseFloat(s.borderLeftWidth) + parseFloat(s.paddingLeft),"
            "        r.top + parseFloat(s.borderTopWidth) + parseFloat(s.paddingTop)];", frame))
        self.driver.switch_to.frame(frame)

    def canvas_rect(self):
        rect = self.js("const r = document.getElementById('kelvo-canvas')"
                       ".getBoundingClientRect(); return [r.left, r.top, r.width, r.height];")
        rect[0] += self.frame_offset[0]
        rect[1] += self.frame_offset[1]
        return tuple(int(round(v)) for v in rect)

    def canvas_image(self):
        """The canvas as drawn on the page: a screenshot of its area."""
        x, y, w, h = self.canvas_rect()
        shot = self.cdp("Page.captureScreenshot",
                        {"format": "png", "clip": {"x": x, "y": y, "width": w, "height": h,
                                                   "scale": 1}})
        import base64
        with tempfile.NamedTemporaryFile(suffix=".png") as f:
            f.write(base64.b64decode(shot["data"]))
            f.flush()
            return harness.read_png(f.name)

    def wait_drawn(self, timeout=STATE_TIMEOUT):
        """Once a frame has been swapped and shown: its middle is the black background."""
        self.wait_swaps(2, timeout)
        return poll("a drawn frame",
                    lambda: self.canvas_image().crop(380, 280, 40, 40).is_uniform((0, 0, 0)),
                    timeout)

    def wait_image(self, measure, accept, what, timeout=STATE_TIMEOUT):
        last = [None]

        def step():
            last[0] = measure(self.canvas_image())
            return accept(last[0])
        try:
            poll(what, step, timeout, interval=0.05)
        except harness.WaitTimeout as e:
            raise harness.WaitTimeout(f"{e} (last: {last[0]!r})") from None
        return last[0]

    def wait_steady(self, measure, what, timeout=STATE_TIMEOUT):
        previous = [object()]

        def step():
            value = measure(self.canvas_image())
            same = value == previous[0]
            previous[0] = value
            return same
        poll(what, step, timeout, interval=0.3)
        return previous[0]

    # ---- input

    def key_event(self, kind, name, modifiers=0, repeat=False):
        code, key, dom_code = KEYS[name]
        self.cdp("Input.dispatchKeyEvent",
                 {"type": kind, "windowsVirtualKeyCode": code, "nativeVirtualKeyCode": code,
                  "key": key, "code": dom_code, "modifiers": modifiers, "autoRepeat": repeat})

    def key_down(self, name):
        self.key_event("rawKeyDown", name)

    def key_up(self, name):
        self.key_event("keyUp", name)

    def tap(self, name):
        self.key_down(name)
        self.key_up(name)

    def ask_with_escape(self, accept):
        """Presses and releases Escape, answers the box it opens; returns the box's text."""
        self.tap("Escape")
        text = self.wait_dialog()
        self.answer(accept)
        return text

    def pulse(self, name, frames=3):
        """Holds a key for a few of the game's frames, however long they take: it acts on each
        of them, and on no more than a few more."""
        self.key_down(name)
        try:
            self.wait_swaps(self.swaps() + frames)
        finally:
            self.key_up(name)

    def mouse(self, kind, x, y):
        cx, cy, _, _ = self.canvas_rect()
        self.cdp("Input.dispatchMouseEvent",
                 {"type": kind, "x": cx + x, "y": cy + y, "button": "left", "buttons": 1
                  if kind == "mousePressed" else 0, "clickCount": 1})

    def click_close(self):
        self.driver.find_element(By.ID, "kelvo-close").click()

    def requests(self):
        """Every URL the browser asked for since the last open (the DevTools network log)."""
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message.get("method") == "Network.requestWillBeSent":
                self.asked.append(message["params"]["request"]["url"])
        return list(self.asked)


# The ball's moves (BALL_PROBE). The rules move it 0.06 to the right and 0.1 down each frame; a
# steering key adds or takes one unit a second (times the frame's time), Down one more unit a
# second down, a jump lifts it 24 units a second for ten frames. The lowest short box ends at
# -10 and a jump lifts the ball some 3 units; a run starts 7 units left of the middle.
DRIFT, SINK = 0.06, 0.1
BELOW_THE_BOXES = -13.5
RUN_START_X = -5.5


def moves(places):
    """[(frame, dx, dy)] of the ball from each frame to the next, of {frame: (x, y, z)}."""
    return [(f, places[f][0] - places[f - 1][0], places[f][1] - places[f - 1][1])
            for f in sorted(places) if f - 1 in places]


# What each key does to a frame's move (dx, dy), beside the drift and the sinking.
EFFECTS = {
    "Left": lambda dx, dy: dx < DRIFT - 0.004,
    "Right": lambda dx, dy: dx > DRIFT + 0.004,
    "Down": lambda dx, dy: dy < -SINK - 0.004,
    "Jump": lambda dx, dy: dy > 0,
}


def wait_for(fn, what, timeout=STATE_TIMEOUT):
    return poll(what, fn, timeout)

