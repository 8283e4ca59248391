#!/usr/bin/env python3
# The web page's figures, for scripts/web-bench (run with /usr/bin/python3, which has Selenium):
#   --weight       every file a real load of the page asks for (the server's log), raw and
#                  gzip -9, and the totals;
#   --first-frame  navigation start to the first frame on screen in headless Chromium: median and
#                  spread of several loads, each in a fresh browser profile;
#   --frame-rate   game frames a second on displays of 60 (headless Chromium's own), 120, 144 and
#                  240 Hz (the browser tests' stand-in display), and game frames per animation
#                  frame at 60 Hz, over some seconds of play each;
#   --context-loss the animation frames from giving a lost WebGL context back to the first game
#                  frame that draws again, over several losses;
#   --heap         WebAssembly memory and the JavaScript heap after a warm-up and after 10,000
#                  more frames of play on a phone: the touch controls and a game controller;
#   --frame-cost   the game's code per frame in WebAssembly (Node) against the host build, the
#                  two programs run in turn.
# With none of them, all. The page is copied first, so a rebuild meanwhile changes nothing here.
# The browser tests' harness (tests/web/page.py) serves the page and drives the browser.
import argparse
import datetime
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "web"))
import page as p  # noqa: E402
import test_context  # noqa: E402  (losing and restoring the context)
import test_controllers  # noqa: E402  (the stand-in controller)
import webgl_twin  # noqa: E402  (the page's record of its WebGL calls)

GOAL_GZIP_BYTES = 64_000           # 64 KB for everything the page loads, gzipped
GOAL_FIRST_FRAME_MS = 500.0
GOAL_FRAMES_PER_ANIMATION_FRAME = 0.97
GOAL_GAME_FRAMES_A_SECOND = (59.0, 61.0)  # at any display rate from 60 to 240 Hz
GOAL_RESTORE_ANIMATION_FRAMES = 3
DISPLAYS = (None, 120, 144, 240)   # None: headless Chromium's own, 60 Hz

# Watches the first frame: the moment of the game's first swap (its first frame drawn, asking for
# an animation frame) and of the browser's next animation frame, by which that frame has been
# handed to the compositor. The harness's probe counts animation frames in its own callback;
# the counter becomes a property whose setter notes the time, so no callback of ours is added.
FIRST_FRAME_PROBE = r"""
(() => {
  const probe = window.__kelvoProbe;
  const times = probe.times = {firstSwap: null, firstShown: null};
  probe.onSwap = () => {
    if (times.firstSwap === null) times.firstSwap = performance.now();
  };
  let count = probe.animationFrames;
  Object.defineProperty(probe, 'animationFrames', {
    get: () => count,
    set: (value) => {
      count = value;
      if (times.firstSwap !== null && times.firstShown === null) {
        times.firstShown = performance.now();
      }
    },
  });
})();
"""

# Counters and memory read in one go, inside the page.
READ_COUNTERS = ("const q = window.__kelvoProbe;"
                 "return [q.swaps, q.animationFrames, performance.now()];")
READ_MEMORY = r"""
const memory = typeof wasmMemory !== 'undefined' ? wasmMemory.buffer.byteLength
             : (typeof HEAP8 !== 'undefined' ? HEAP8.length : null);
const js = performance.memory ? performance.memory.usedJSHeapSize : null;
// The bytes malloc has handed out, once the page exports a function that reads them.
const malloc = typeof _kelvo_page_heap_in_use === 'function' ? _kelvo_page_heap_in_use() : null;
return [window.__kelvoProbe.swaps, memory, js, malloc];
"""


def log(message):
    print(f"[web-bench {time.strftime('%H:%M:%S')}] {message}", file=sys.stderr, flush=True)


def load_average():
    return " ".join(Path("/proc/loadavg").read_text().split()[:3])


def first_line(command):
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=60)
        return (done.stdout or done.stderr).strip().splitlines()[0]
    except (OSError, IndexError, subprocess.TimeoutExpired):
        return "?"


def machine():
    model = "?"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    debian = Path("/etc/debian_version")
    print(f"Date: {datetime.datetime.now().strftime('%Y-%m-%d %H:%M')}")
    print(f"Machine: {model}, {os.cpu_count()} cores, "
          f"{os.sysconf('SC_PAGE_SIZE') * os.sysconf('SC_PHYS_PAGES') / 2**30:.0f} GiB, "
          f"Debian {debian.read_text().strip() if debian.exists() else '?'}, "
          f"{platform.release()}")
    print(f"Browser: {first_line([p.CHROMIUM, '--version'])} (headless, SwiftShader), "
          f"{first_line([p.CHROMEDRIVER, '--version'])}")
    print(f"Node: {first_line(['node', '--version'])}; emcc: {first_line(['emcc', '--version'])}")
    print(f"Load average: {load_average()}")


def spread(values):
    return f"{min(values):.1f} to {max(values):.1f}"


def wait_frames(browser, count, what):
    p.poll(what, lambda: browser.swaps() >= count, timeout=max(p.STATE_TIMEOUT, count / 10))


# ---------------------------------------------------------------- weight

def gzip9(path):
    done = subprocess.run(["gzip", "-9", "-n", "-c", str(path)], stdout=subprocess.PIPE,
                          check=True)
    return len(done.stdout)


def weight(page_dir):
    """The files of one real load, as the server logged them, raw and gzipped."""
    print("\n== What the page loads (one load, the server's log) ==")
    with p.Server(root=page_dir) as server, p.Browser() as browser:
        browser.open(server.url())
        wait_frames(browser, 2, "the first frames")

        # Until the log has been still for 3 s: the icon, for one, comes after the first frame.
        seen = [None, time.monotonic()]

        def still():
            with server.lock:
                now = list(server.requests)
            if now != seen[0]:
                seen[0], seen[1] = now, time.monotonic()
            return time.monotonic() - seen[1] >= 3.0
        p.poll("the page's requests to end", still, interval=0.2)
        requests = seen[0]
        asked = [url for url in browser.requests() if url.startswith(server.origin)]
    paths = []
    for method, path, _ in requests:
        clean = path.split("?", 1)[0].split("#", 1)[0]
        if clean.endswith("/"):
            clean += "index.html"
        if clean not in paths:
            paths.append(clean)
    missing = [url for url in asked
               if url[len(server.origin):].split("?", 1)[0] not in paths + ["/"]]
    if missing:
        log(f"the browser asked for what the server did not log: {missing}")
    rows = []
    for path in paths:
        file = Path(page_dir) / path.lstrip("/")
        if not file.is_file():
            raise SystemExit(f"the page asked for {path}, which the page folder lacks")
        rows.append((path.lstrip("/"), file.stat().st_size, gzip9(file)))
    width = max(len(name) for name, _, _ in rows)
    print(f"{len(requests)} requests, {len(rows)} files")
    print(f"{'file':<{width}}  {'bytes':>9}  {'gzip -9':>9}")
    for name, raw, packed in rows:
        print(f"{name:<{width}}  {raw:>9,}  {packed:>9,}")
    total_raw = sum(raw for _, raw, _ in rows)
    total_gzip = sum(packed for _, _, packed in rows)
    print(f"{'total':<{width}}  {total_raw:>9,}  {total_gzip:>9,}")
    return {"raw": total_raw, "gzip": total_gzip}


# ---------------------------------------------------------------- first frame

def first_frame(page_dir, loads):
    print(f"\n== Navigation start to the first frame ({loads} loads, each a fresh profile) ==")
    print("load  first swap ms  next animation frame ms  files before it arrived ms")
    swaps, shown = [], []
    for load in range(1, loads + 1):
        with p.Server(root=page_dir) as server, \
                p.Browser(extra_probe=FIRST_FRAME_PROBE) as browser:
            browser.open(server.url())

            def shown_yet():
                times = browser.probe("times")
                return times if times and times["firstShown"] is not None else None
            times = p.poll("the first frame on screen", shown_yet)
            # When the last file asked for before the first frame had arrived (resource
            # timing, same clock); the icon, which the game sets later, does not count.
            loaded = browser.js(
                "const t = arguments[0];"
                "return Math.max(0, ...performance.getEntriesByType('resource')"
                ".filter(e => e.name.startsWith(location.origin) && e.startTime < t)"
                ".map(e => e.responseEnd));", times["firstSwap"])
        swaps.append(times["firstSwap"])
        shown.append(times["firstShown"])
        print(f"{load:>4}  {times['firstSwap']:>13.1f}  {times['firstShown']:>23.1f}  "
              f"{loaded:>26.1f}")
    print(f"median: first swap {statistics.median(swaps):.1f} ms ({spread(swaps)}), "
          f"on screen {statistics.median(shown):.1f} ms ({spread(shown)})")
    return {"swap": statistics.median(swaps), "shown": statistics.median(shown)}


# ---------------------------------------------------------------- frame rate

def play(browser, seconds=None, frames=None, tap_every=1.5, touch=False):
    """Taps Space every so often (the ball jumps, meets boxes, starts again) for some seconds, or
    until the game has swapped some number of frames; with `touch`, the on-screen controls and
    the stand-in controller's buttons in turn instead. Every look at the page runs a script in
    it, which leaves a little in its heap: the frame count is read only as often as the end
    needs."""
    start = time.monotonic()
    next_tap = start
    next_look = start
    taps = 0
    controls = []
    if touch:
        controls = browser.js(
            "return [...document.querySelectorAll('#kelvo-touch [data-key]')].map(c => {"
            "const r = c.getBoundingClientRect(); return [r.left + r.width / 2,"
            " r.top + r.height / 2]; });")
    while True:
        now = time.monotonic()
        if seconds is not None and now - start >= seconds:
            return
        if frames is not None and now >= next_look:
            left = frames - browser.swaps()
            if left <= 0:
                return
            # Half the time the frames left take at 60 a second, at most 5 s.
            next_look = now + min(5.0, max(0.2, left / 120.0))
        if now >= next_tap:
            if not touch:
                browser.tap("Space")
            elif taps % 2 == 0:
                x, y = controls[(taps // 2) % len(controls)]
                browser.cdp("Input.dispatchTouchEvent",
                            {"type": "touchStart", "touchPoints": [{"x": x, "y": y, "id": 0}]})
                time.sleep(0.1)
                browser.cdp("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
            else:
                button = (test_controllers.A, test_controllers.D_RIGHT)[(taps // 2) % 2]
                for down in (True, False):
                    browser.js("const b = window.__pad.buttons[arguments[0]];"
                               "b.pressed = b.touched = arguments[1];", button, down)
                    time.sleep(0.1)
            taps += 1
            next_tap += tap_every / 2 if touch else tap_every
        time.sleep(0.05)


def frame_rate(page_dir, seconds):
    print(f"\n== Game frames a second by the display's rate ({seconds:.0f} s of each display's "
          "time, counted in the page) ==")
    print("Chromium's own display is timed by the clock; a stand-in display gives every tick, late "
          "ones at once, so its time is its ticks' and a busy machine only stretches it.")
    print("display          game frames  display frames  display seconds  game frames a second  "
          "per display frame")
    rates, ratio = {}, None
    for hertz in DISPLAYS:
        stand_in = p.display_stand_in(hertz, every_tick=True) if hertz else ""
        with p.Server(root=page_dir) as server, p.Browser(extra_probe=stand_in) as browser:
            browser.open(server.url())
            wait_frames(browser, 2, "the first frames")
            time.sleep(2.0)  # past the start-up's first frames
            read = ("const q = window.__kelvoProbe; return [q.swaps, q.animationFrames, "
                    + ("q.displayTime" if hertz else "performance.now()") + "];")
            swaps0, frames0, t0 = browser.js(read)
            p.poll("the display's time to pass",
                   lambda: browser.js(read)[2] - t0 >= seconds * 1000.0,
                   timeout=max(p.STATE_TIMEOUT, 20 * seconds), interval=0.5)
            swaps1, frames1, t1 = browser.js(read)
        game, shown, elapsed = swaps1 - swaps0, frames1 - frames0, (t1 - t0) / 1000.0
        rates[hertz or 60] = game / elapsed
        if hertz is None:
            ratio = game / shown
            rates["own display"] = shown / elapsed
        name = f"{hertz} Hz stand-in" if hertz else "Chromium's own"
        print(f"{name:<15}  {game:>11}  {shown:>14}  {elapsed:>15.2f}  {game / elapsed:>20.2f}"
              f"  {game / shown:>17.4f}")
    return {"rates": rates, "ratio": ratio}


# ---------------------------------------------------------------- context loss

def context_loss(page_dir, losses):
    print(f"\n== A lost WebGL context given back: animation frames to the picture ({losses} "
          "losses) ==")
    counts = []
    with p.Server(root=page_dir) as server, \
            p.Browser(extra_probe=webgl_twin.recorder(1, 1)) as browser:
        browser.open(server.url())
        wait_frames(browser, 2, "the first frames")
        for loss in range(losses):
            browser.js("window.__kelvoGl.mark = false; window.__kelvoGl.marked = [];")
            browser.js(test_context.LOSE)
            p.poll("the context to be lost", lambda: browser.js("return window.__lost;"))
            wait_frames(browser, browser.swaps() + 10, "frames without a context")
            browser.js(test_context.RESTORE)
            marked = p.poll("a frame after the restore",
                            lambda: browser.js("return window.__kelvoGl.marked;") or None)
            frame = marked[0]
            drew = any(name == "drawElements" for name, _, _ in frame["calls"])
            counts.append(frame["animationFrames"] if drew else float("inf"))
            print(f"loss {loss + 1}: the game's first frame after the restore came "
                  f"{frame['animationFrames']} animation frames after it, and "
                  f"{'drew' if drew else 'drew nothing'}")
    print(f"most animation frames to the picture: {max(counts)}")
    return {"most": max(counts)}


# ---------------------------------------------------------------- heap

def heap(page_dir, warm_up, frames):
    print(f"\n== Memory over {frames:,} frames, after {warm_up} frames of warm-up, played on a "
          "phone with the touch controls and a controller ==")
    with p.Server(root=page_dir) as server, \
            p.Browser(extra_probe=test_controllers.PAD, viewport=(390, 844), scale=3,
                      mobile=True, touch=True) as browser:
        browser.open(server.url())
        wait_frames(browser, warm_up, "the warm-up")

        def sample():
            # A full collection first, so that only what is still held counts.
            browser.cdp("HeapProfiler.collectGarbage", {})
            used = browser.cdp("Runtime.getHeapUsage", {})["usedSize"]
            swaps, memory, js, malloc = browser.js(READ_MEMORY)
            return {"frames": swaps, "wasm": memory, "js": used, "js_coarse": js,
                    "malloc": malloc}

        samples = [sample()]
        start = samples[0]["frames"]
        step = max(1, frames // 5)
        for mark in range(step, frames + 1, step):
            play(browser, frames=start + mark, touch=True)
            samples.append(sample())
    print("frames swapped  WebAssembly memory  malloc in use  JS heap in use (after GC)  "
          "performance.memory")
    for s in samples:
        malloc = "-" if s["malloc"] is None else f"{s['malloc']:,}"
        print(f"{s['frames']:>14,}  {s['wasm']:>18,}  {malloc:>13}  {s['js']:>25,}  "
              f"{s['js_coarse'] or '-':>18}")
    if samples[0]["malloc"] is None:
        print("(malloc in use: the page exports no _kelvo_page_heap_in_use)")
    first, last = samples[0], samples[-1]
    grew_wasm = last["wasm"] - first["wasm"]
    grew_js = last["js"] - first["js"]
    grew_malloc = (None if first["malloc"] is None
                   else last["malloc"] - first["malloc"])
    print(f"growth over {last['frames'] - first['frames']:,} frames: WebAssembly memory "
          f"{grew_wasm:+,} bytes, JS heap {grew_js:+,} bytes"
          + ("" if grew_malloc is None else f", malloc in use {grew_malloc:+,} bytes"))
    return {"wasm": grew_wasm, "js": grew_js, "malloc": grew_malloc}


# ---------------------------------------------------------------- frame cost

def frame_cost(host, wasm, runs, frames, rounds):
    print("\n== The game's code per frame: WebAssembly (Node) against the host ==")
    print(f"{runs} runs of each program in turn, each {rounds} rounds of a block of {frames:,} "
          "frames of each kind; a run's figure is the median of its blocks")
    commands = {"host": [str(host), str(frames), str(rounds)],
                "wasm": ["node", "--no-experimental-fetch", str(wasm), str(frames), str(rounds)]}
    results = {"host": {"double": [], "game": []}, "wasm": {"double": [], "game": []}}
    ratios = {"double": [], "game": []}
    print("run  host double ns  wasm double ns  ratio  host game ns  wasm game ns  ratio")
    for run in range(runs):
        # Each program goes first in every other run.
        order = ["host", "wasm"] if run % 2 == 0 else ["wasm", "host"]
        figures = {}
        for which in order:
            done = subprocess.run(commands[which], capture_output=True, text=True, timeout=600)
            if done.returncode != 0:
                raise SystemExit(f"{' '.join(commands[which])} failed:\n{done.stderr[-2000:]}")
            blocks = {"double": [], "game": []}
            for line in done.stdout.splitlines():
                kind, ns = line.split()
                blocks[kind].append(float(ns))
            figures[which] = {kind: statistics.median(v) for kind, v in blocks.items()}
        row = [f"{run + 1:>3}"]
        for kind in ("double", "game"):
            for which in ("host", "wasm"):
                results[which][kind].append(figures[which][kind])
            ratios[kind].append(figures["wasm"][kind] / figures["host"][kind])
            row += [f"{figures['host'][kind]:>14.1f}", f"{figures['wasm'][kind]:>14.1f}",
                    f"{ratios[kind][-1]:>5.2f}"]
        print("  ".join(row))
    summary = {}
    for kind, what in (("double", "with the double's calls"), ("game", "the game's code only")):
        host_ns = statistics.median(results["host"][kind])
        wasm_ns = statistics.median(results["wasm"][kind])
        ratio = statistics.median(ratios[kind])
        print(f"{what}: host {host_ns:.1f} ns, WebAssembly {wasm_ns:.1f} ns a frame (medians); "
              f"WebAssembly / host {ratio:.2f} (median of runs, {min(ratios[kind]):.2f} to "
              f"{max(ratios[kind]):.2f})")
        summary[kind] = {"host": host_ns, "wasm": wasm_ns, "ratio": ratio}
    return summary


# ---------------------------------------------------------------- main

def main():
    parser = argparse.ArgumentParser(
        description="The web page's figures: weight, first frame, frame rate, memory, frame cost.")
    parser.add_argument("--weight", action="store_true", help="the page's files, raw and gzip -9")
    parser.add_argument("--first-frame", action="store_true",
                        help="navigation start to the first frame on screen")
    parser.add_argument("--frame-rate", action="store_true",
                        help="game frames a second on displays of 60 to 240 Hz")
    parser.add_argument("--context-loss", action="store_true",
                        help="animation frames from a restored context to the picture")
    parser.add_argument("--heap", action="store_true", help="memory over many frames")
    parser.add_argument("--frame-cost", action="store_true",
                        help="the game's code per frame, WebAssembly against the host")
    parser.add_argument("--page", type=Path, default=p.PAGE_DIR, help="the page's folder")
    parser.add_argument("--loads", type=int, default=5, help="loads for --first-frame")
    parser.add_argument("--seconds", type=float, default=10.0,
                        help="play for --frame-rate, on each display")
    parser.add_argument("--losses", type=int, default=5, help="losses for --context-loss")
    parser.add_argument("--warm-up", type=int, default=600, help="frames before --heap's first look")
    parser.add_argument("--frames", type=int, default=10_000, help="frames for --heap")
    parser.add_argument("--host-program", type=Path,
                        default=ROOT / "build" / "perf" / "perf" / "kelvo_frame_cost")
    parser.add_argument("--wasm-program", type=Path,
                        default=ROOT / "build" / "web" / "perf" / "kelvo_frame_cost.js")
    parser.add_argument("--cost-runs", type=int, default=9, help="runs of each for --frame-cost")
    parser.add_argument("--cost-frames", type=int, default=100_000, help="frames in a block")
    parser.add_argument("--cost-rounds", type=int, default=5, help="blocks of each kind in a run")
    args = parser.parse_args()
    every = ["weight", "first_frame", "frame_rate", "context_loss", "heap", "frame_cost"]
    chosen = [name for name in every if getattr(args, name)] or every

    machine()
    results = {}
    with tempfile.TemporaryDirectory(prefix="kelvo-web-bench-") as scratch:
        page_dir = Path(scratch) / "page"
        if any(name != "frame_cost" for name in chosen):
            shutil.copytree(args.page, page_dir)
        if "weight" in chosen:
            results["weight"] = weight(page_dir)
        if "first_frame" in chosen:
            results["first_frame"] = first_frame(page_dir, args.loads)
        if "frame_rate" in chosen:
            results["frame_rate"] = frame_rate(page_dir, args.seconds)
        if "context_loss" in chosen:
            results["context_loss"] = context_loss(page_dir, args.losses)
        if "heap" in chosen:
            results["heap"] = heap(page_dir, args.warm_up, args.frames)
        if "frame_cost" in chosen:
            results["frame_cost"] = frame_cost(args.host_program, args.wasm_program,
                                               args.cost_runs, args.cost_frames,
                                               args.cost_rounds)

    print(f"\n== Against the goals (load average {load_average()}) ==")
    if "weight" in results:
        total = results["weight"]["gzip"]
        print(f"everything the page loads, gzip -9: {total:,} bytes "
              f"(goal at most {GOAL_GZIP_BYTES:,}): {'met' if total <= GOAL_GZIP_BYTES else 'missed'}")
    if "first_frame" in results:
        shown = results["first_frame"]["shown"]
        print(f"first frame on screen, median: {shown:.1f} ms (goal at most "
              f"{GOAL_FIRST_FRAME_MS:.0f}): {'met' if shown <= GOAL_FIRST_FRAME_MS else 'missed'}")
    if "frame_rate" in results:
        low, high = GOAL_GAME_FRAMES_A_SECOND
        rates = dict(results["frame_rate"]["rates"])
        own = rates.pop("own display")
        for hertz, rate in rates.items():
            # At 60 Hz the display's own rate is the most the game can have.
            top = min(high, own + 1) if hertz == 60 else high
            bottom = min(low, own - 1) if hertz == 60 else low
            print(f"game frames a second at {hertz} Hz: {rate:.2f} (goal {bottom:.1f} to "
                  f"{top:.1f}{'; the display gave ' + format(own, '.2f') if hertz == 60 else ''}"
                  f"): {'met' if bottom <= rate <= top else 'missed'}")
        ratio = results["frame_rate"]["ratio"]
        print(f"game frames per animation frame at 60 Hz: {ratio:.4f} (goal at least "
              f"{GOAL_FRAMES_PER_ANIMATION_FRAME}): "
              f"{'met' if ratio >= GOAL_FRAMES_PER_ANIMATION_FRAME else 'missed'}")
    if "context_loss" in results:
        most = results["context_loss"]["most"]
        print(f"restored context to the picture, most: {most} animation frames (goal at most "
              f"{GOAL_RESTORE_ANIMATION_FRAMES}): "
              f"{'met' if most <= GOAL_RESTORE_ANIMATION_FRAMES else 'missed'}")
    if "heap" in results:
        h = results["heap"]
        flat = h["wasm"] == 0 and (h["malloc"] is None or h["malloc"] <= 0)
        print(f"WebAssembly memory growth: {h['wasm']:+,} bytes"
              + ("" if h["malloc"] is None else f", malloc in use {h['malloc']:+,} bytes")
              + f" (goal 0): {'met' if flat else 'missed'}; "
              f"JS heap {h['js']:+,} bytes")
    if "frame_cost" in results:
        c = results["frame_cost"]
        print(f"game's code per frame, WebAssembly / host: {c['game']['ratio']:.2f} "
              f"(with the double's calls {c['double']['ratio']:.2f})")


if __name__ == "__main__":
    main()
