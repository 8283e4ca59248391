#!/usr/bin/env python3
# Serves the built web page on 127.0.0.1 for scripts/web. With a reachable display it serves until
# Ctrl+C, for a browser there; without one it opens the page in a headless Chromium for a few
# seconds, saves a screenshot of it and stops. Browsers fetch the .wasm and the data package only
# over http(s), so even a local look at the page needs a server.
import argparse
import errno
import functools
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
# Software WebGL2 (SwiftShader), and nothing that reaches for the network or the machine's GPU.
CHROMIUM_FLAGS = ["--headless=new", "--no-sandbox", "--use-angle=swiftshader",
                  "--enable-unsafe-swiftshader", "--disable-gpu", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--disable-quic"]
# Room for the 800x600 canvas, its caption and the help line below it.
PAGE_WIDTH, PAGE_HEIGHT = 1000, 800
DEFAULT_PORT = 8000
# The page shows its canvas within about a second here; a slow machine gets far longer.
LOAD_SECONDS = 30


class PageHandler(http.server.SimpleHTTPRequestHandler):
    # Browsers compile WebAssembly as it streams in only when it comes as application/wasm.
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".data": "application/octet-stream", ".ico": "image/x-icon"}

    def end_headers(self):
        # A rebuilt page is fetched again on reload, not taken from the browser's cache.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_request(self, code="-", size="-"):
        # Only what went wrong: a file the page asked for and did not get.
        if isinstance(code, int) and code >= 400:
            super().log_request(code, size)


class PageServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A browser that drops a download (a reload, a closed tab) is no fault of the server's.
        if isinstance(sys.exc_info()[1], ConnectionError):
            return
        super().handle_error(request, client_address)


def start_server(page, port):
    """A server of the page on 127.0.0.1, running on its own thread. Port 0 lets the system pick;
    without a port, 8000 when it is free and any free one otherwise."""
    handler = functools.partial(PageHandler, directory=str(page))
    candidates = [port] if port is not None else [DEFAULT_PORT, 0]
    for candidate in candidates:
        try:
            server = PageServer(("127.0.0.1", candidate), handler)
            break
        except OSError as error:
            if error.errno != errno.EADDRINUSE or candidate == candidates[-1]:
                raise SystemExit(f"cannot serve on 127.0.0.1:{candidate}: {error.strerror}")
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/"


def display_reachable():
    """An X display that answers, or a Wayland compositor's socket."""
    wayland = os.environ.get("WAYLAND_DISPLAY")
    if wayland:
        runtime = os.environ.get("XDG_RUNTIME_DIR", "")
        if Path(runtime, wayland).is_socket():
            return True
    if not os.environ.get("DISPLAY") or not shutil.which("xdpyinfo"):
        return False
    return subprocess.run(["xdpyinfo"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def serve(url, server):
    print(f"Kelvo is at {url} \u2014 open it in a browser; Ctrl+C stops the server", flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        print("\nserver stopped")
    finally:
        server.shutdown()
    return 0


def screenshot_headless(url, seconds, screenshot):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    with tempfile.TemporaryDirectory(prefix="kelvo-chromium-") as profile:
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in CHROMIUM_FLAGS + [f"--user-data-dir={profile}"]:
            options.add_argument(flag)
        # The page's console is kept.
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        try:
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": PAGE_WIDTH, "height": PAGE_HEIGHT, "deviceScaleFactor": 1,
                "mobile": False})
            driver.get(url)
            shown_at = None
            load_deadline = time.monotonic() + LOAD_SECONDS
            failure = None
            while True:
                state = driver.execute_script(
                    "var canvas = document.getElementById('kelvo-canvas');"
                    "var status = document.getElementById('kelvo-status');"
                    "var box = document.getElementById('kelvo-dialog');"
                    "return {shown: !!canvas && canvas.getClientRects().length > 0"
                    "               && canvas.width > 0,"
                    "        ended: document.documentElement.dataset.exitCode || null,"
                    "        status: status && !status.hidden ? status.textContent : '',"
                    "        box: box && !box.hidden ? box.innerText : null,"
                    "        up: performance.now() / 1000,"
                    "        size: canvas ? [canvas.width, canvas.height] : null};")
                if state["box"] is not None:
                    failure = f"the page showed a message: {state['box']}"
                    break
                if state["ended"] is not None:
                    failure = f"the game ended with exit code {state['ended']}"
                    break
                if state["shown"] and shown_at is None:
                    shown_at = time.monotonic()
                if shown_at is not None and time.monotonic() - shown_at >= seconds:
                    break
                if shown_at is None and time.monotonic() > load_deadline:
                    failure = (f"the game's canvas did not show within {LOAD_SECONDS} s "
                               f"(the page says: {state['status'].strip() or 'nothing'})")
                    break
                time.sleep(0.1)
            if failure is None:
                screenshot.parent.mkdir(parents=True, exist_ok=True)
                if not driver.save_screenshot(str(screenshot)):
                    failure = f"could not write {screenshot}"
            for entry in driver.get_log("browser"):
                # Not the page's: SwiftShader's notes on its own speed.
                if entry.get("source") != "rendering":
                    print(f"page console: {entry['message']}")
        finally:
            driver.quit()
    if failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    width, height = state["size"]
    print(f"screenshot of the running page: {screenshot} (page {PAGE_WIDTH}x{PAGE_HEIGHT}, "
          f"game {width}x{height}, {state['up']:.1f} s after the page began to load)")
    return 0


def main():
    parser = argparse.ArgumentParser(
        description="Serve the built web page on 127.0.0.1; without a display, take a headless "
                    "screenshot of it instead.")
    parser.add_argument("page", type=Path, help="the page's folder (build/web/page)")
    parser.add_argument("--port", type=int, help="the port to serve on (default: 8000 if free, "
                        "else any free port; 0: any free port)")
    parser.add_argument("--headless", action="store_true",
                        help="take the headless screenshot even with a display")
    parser.add_argument("--seconds", type=float, default=4.0,
                        help="how long the game runs before the headless screenshot")
    parser.add_argument("--screenshot", type=Path, default=ROOT / "build" / "web-screenshot.png")
    args = parser.parse_args()
    if not (args.page / "index.html").is_file():
        raise SystemExit(f"{args.page} holds no index.html: build the web preset first")
    server, url = start_server(args.page.resolve(), args.port)
    if not args.headless and display_reachable():
        return serve(url, server)
    print(f"No display: the page, served at {url}, runs in a headless Chromium for "
          f"{args.seconds:g} s", flush=True)
    try:
        return screenshot_headless(url, args.seconds, args.screenshot)
    finally:
        server.shutdown()


if __name__ == "__main__":
    sys.exit(main())
