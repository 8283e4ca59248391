# The page after one visit: it plays with no network, a new version published at its address
# runs from the visit after the one that finds it, and a browser can install it as an app with the
# game's icon.
import base64
import json
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse
from pathlib import Path

import page as p

sys.path.insert(0, str(p.REPO_ROOT / "tools"))
import make_icons  # noqa: E402  (the game's icon, drawn as the Windows builds carry it)

# Every file the page loads, as the service worker must keep them ("" is the folder's address).
KEPT = ["", "index.html", "kelvo.js", "kelvo.wasm", "kelvo.data", "kelvo.svg",
        "manifest.webmanifest"]
WORKER_TOOL = p.REPO_ROOT / "tools" / "make_service_worker.py"

# The names of the page's site's caches.
CACHE_NAMES = "return caches.keys();"
# The URLs a cache of the site holds, sorted, or null if there is no such cache. Only a cache
# that is there is opened: opening creates a missing one, and a cache that a worker is deleting
# would come back.
CACHE_FILES = """
const name = arguments[0];
return caches.has(name).then(found => found ? caches.open(name)
  .then(cache => cache.keys())
  .then(requests => requests.map(request => request.url).sort()) : null);
"""


def worker_cache(folder, address):
    """The name of the cache that a page folder's sw.js keeps the page in at `address` (the
    folder's URL: each copy of the page on a site has its own)."""
    found = re.search(r"const CACHE = '(kelvo-[^']+) ' \+ self.registration.scope;",
                      (Path(folder) / "sw.js").read_text())
    if not found:
        raise p.PageError(f"{folder}/sw.js names no cache")
    return f"{found.group(1)} {address}"


def in_a_folder(scratch):
    """The page put into a folder of a site with its own front page: (the site's root, the page's
    path there)."""
    site = Path(scratch)
    shutil.copytree(p.PAGE_DIR, site / "games" / "kelvo")
    (site / "index.html").write_text('<!DOCTYPE html><a href="games/kelvo/">Kelvo</a>\n')
    return site, "games/kelvo/"


def wait_kept(browser, address, cache, timeout=p.STATE_TIMEOUT):
    """Until a service worker controls the page at `address` (its folder's URL) and `cache` holds
    every file of the page."""
    wanted = sorted(address + file for file in KEPT)

    def kept():
        if not browser.js("return !!navigator.serviceWorker.controller;"):
            return False
        return browser.js(CACHE_FILES, cache) == wanted
    p.wait_for(kept, f"the page's files kept in {cache}", timeout)


def language(browser):
    return browser.js("return document.documentElement.lang;")


def page_responses(browser):
    """{URL: (from the service worker, what it answered from)} of the page's requests since the
    last open, and the URLs whose loading failed."""
    requested, answered, failed = {}, {}, []
    for entry in browser.driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        params = message.get("params", {})
        if message.get("method") == "Network.requestWillBeSent":
            requested[params["requestId"]] = params["request"]["url"]
        elif message.get("method") == "Network.responseReceived":
            response = params["response"]
            answered[response["url"]] = (response.get("fromServiceWorker", False),
                                         response.get("serviceWorkerResponseSource"))
        elif message.get("method") == "Network.loadingFailed":
            failed.append(requested.get(params["requestId"], params["requestId"]))
    return answered, failed


class OfflineTest(unittest.TestCase):
    def test_after_one_visit_the_page_plays_with_no_network(self):
        with tempfile.TemporaryDirectory() as scratch, p.Browser() as b:
            site, folder = in_a_folder(scratch)
            with p.Server(root=site) as server:
                url = server.url(folder)
                cache = worker_cache(site / folder, url)
                b.open(url)
                wait_kept(b, url, cache)
                # Online, the next visit takes the page from the cache: the server hears at most
                # the browser asking whether the worker has changed.
                heard = len(server.requests)
                b.open(url)
                b.wait_swaps(10)
                self.assertLessEqual({path for _, path, _ in server.requests[heard:]},
                                     {f"/{folder}sw.js"})
            b.open(url)  # nothing answers at the page's address any more
            b.wait_drawn()
            b.wait_swaps(b.swaps() + 30)
            self.assertIsNone(b.exit_code())
            self.assertEqual(b.debug_lines(), [])
            answered, failed = page_responses(b)
            self.assertEqual(failed, [])
            loaded = {u: source for u, source in answered.items() if u.startswith(url)}
            for file in ("", "kelvo.js", "kelvo.wasm", "kelvo.data"):
                self.assertEqual(loaded.get(url + file), (True, "cache-storage"), file or "./")
            self.assertEqual(set(loaded.values()), {(True, "cache-storage")}, loaded)
            # A newer version's worker deletes this cache while this one may still be answering a
            # request: the answer must not bring the cache back, empty, for good.
            self.assertTrue(b.js("return caches.delete(arguments[0]);", cache))
            b.js("return fetch('kelvo.svg').then(() => true, () => false);")
            self.assertNotIn(cache, b.js(CACHE_NAMES))

    def test_a_new_version_runs_from_the_visit_after_the_one_that_finds_it(self):
        # Two copies of the page on one site, in folders a/ and b/; then a second version of a/.
        with tempfile.TemporaryDirectory() as scratch:
            first, second = Path(scratch) / "1", Path(scratch) / "2"
            for site in (first, second):
                for folder in ("a", "b"):
                    shutil.copytree(p.PAGE_DIR, site / folder)
                (site / "index.html").write_text('<!DOCTYPE html><a href="a/">A</a> '
                                                 '<a href="b/">B</a>\n')
            # The second version: one byte of its page changed, which the test can read, and its
            # own worker, at the same version number.
            index = second / "a" / "index.html"
            page = index.read_bytes()
            self.assertIn(b'<html lang="en">', page)
            index.write_bytes(page.replace(b'<html lang="en">', b'<html lang="eo">', 1))
            version = re.search(r"'kelvo-(.+)-[0-9a-f]{12} '",
                                (first / "a" / "sw.js").read_text()).group(1)
            subprocess.run([sys.executable, str(WORKER_TOOL), str(second / "a"), version],
                           check=True)

            with p.Server(root=first) as server, p.Browser() as b:
                url, other = server.url("a/"), server.url("b/")
                old_cache = worker_cache(first / "a", url)
                new_cache = worker_cache(second / "a", url)
                other_cache = worker_cache(first / "b", other)
                self.assertNotEqual(new_cache, old_cache, "a changed page keeps its cache's name")
                b.open(other)
                wait_kept(b, other, other_cache)
                b.open(url)
                wait_kept(b, url, old_cache)
                server.publish(second)
                # The visit that finds the new worker still runs the kept version...
                b.open(url)
                self.assertEqual(language(b), "en")
                b.wait_swaps(10)
                # ...while the new worker takes over and removes the old version's cache, and
                # only that: the other copy keeps its own. Chromium checks for the new worker
                # only about a minute after the first worker installed on a page running the
                # game (56 to 61 s here; on a page without the game, at once), so this visit,
                # just after the first, waits for that too.
                wait_kept(b, url, new_cache, p.STATE_TIMEOUT + 60)
                p.wait_for(lambda: sorted(b.js(CACHE_NAMES)) == sorted([new_cache, other_cache]),
                           "the old cache removed")
                b.open(url)
                self.assertEqual(language(b), "eo")
                b.wait_swaps(10)
                self.assertEqual(sorted(b.js(CACHE_NAMES)), sorted([new_cache, other_cache]))

    def test_a_browser_can_install_the_page_as_an_app(self):
        with tempfile.TemporaryDirectory() as scratch, p.Browser() as b:
            site, folder = in_a_folder(scratch)
            with p.Server(root=site) as server:
                address = server.url(folder)
                b.open(address)
                b.wait_drawn()  # the game's window has given the page its icon
                app = b.cdp("Page.getAppManifest", {})
                errors = b.cdp("Page.getInstallabilityErrors", {})["installabilityErrors"]
                background = b.js("return getComputedStyle(document.documentElement)"
                                  ".backgroundColor;")
                theme = b.js("return document.querySelector('meta[name=theme-color]').content;")
                icon_link = b.js("return document.querySelector('link[rel=icon]').href;")
        self.assertEqual(errors, [])
        self.assertEqual(app["url"], address + "manifest.webmanifest")
        self.assertEqual(app["errors"], [])
        manifest = json.loads(app["data"])

        def resolved(relative):
            return urllib.parse.urljoin(app["url"], relative)
        self.assertEqual((manifest["name"], manifest["short_name"]), ("Kelvo", "Kelvo"))
        self.assertTrue(manifest["description"].strip())
        self.assertNotIn("\n", manifest["description"])
        # The app is the page's folder wherever a site puts it.
        self.assertEqual(resolved(manifest["start_url"]), address)
        self.assertEqual(resolved(manifest["scope"]), address)
        self.assertEqual(manifest["display"], "standalone")
        # The page's own colour: its background, and the bar a browser colours to match.
        for colour in (manifest["background_color"], manifest["theme_color"], theme):
            self.assertEqual(f"rgb({int(colour[1:3], 16)}, {int(colour[3:5], 16)}, "
                             f"{int(colour[5:7], 16)})", background, colour)
        # One icon for every size: the one the game's window gave the page.
        self.assertEqual(len(manifest["icons"]), 1)
        icon = manifest["icons"][0]
        self.assertEqual((icon["sizes"], icon["type"], icon.get("purpose", "any")),
                         ("any", "image/svg+xml", "any"))
        self.assertEqual(resolved(icon["src"]), address + "kelvo.svg")
        self.assertEqual(icon_link, address + "kelvo.svg")

    def test_the_page_icon_is_the_game_icon_drawing(self):
        # kelvo.svg as Chromium draws it at 256 pixels, against the game's own 256-pixel image,
        # both over grey. The ball's light, gradients in one and worked out per pixel in the
        # other, and the edges' smoothing differ by a few levels; a wrong colour, a shape moved
        # by 1 % of the icon, a missing glint or shade would differ by far more, on far more.
        size, grey = 256, 128
        with tempfile.TemporaryDirectory() as scratch:
            html = Path(scratch) / "icon.html"
            html.write_text(f'<!DOCTYPE html><body style="margin:0;background:rgb({grey},{grey},'
                            f'{grey})"><img src="kelvo.svg" width="{size}" height="{size}">')
            with p.Server(overrides={"/icon.html": html}) as server, p.Browser() as b:
                b.open(server.url("icon.html"))
                p.wait_for(lambda: b.js("const i = document.querySelector('img');"
                                        "return i.complete && i.naturalWidth > 0;"), "the icon")
                shot = b.cdp("Page.captureScreenshot",
                             {"format": "png", "clip": {"x": 0, "y": 0, "width": size,
                                                        "height": size, "scale": 1}})
                png = Path(scratch) / "icon.png"
                png.write_bytes(base64.b64decode(shot["data"]))
                drawn = p.harness.read_png(png)
        reference = make_icons.render(size)
        far = []
        for y in range(size):
            for x in range(size):
                *rgb, alpha = reference[y][x]
                want = [(c * alpha + grey * (255 - alpha)) / 255 for c in rgb]
                if max(abs(a - b) for a, b in zip(want, drawn.pixel(x, y))) > 16:
                    far.append((x, y))
        self.assertLessEqual(len(far), size * size // 100,
                             f"{len(far)} pixels differ by more than 16 levels, e.g. {far[:5]}")


if __name__ == "__main__":
    unittest.main()
