# The page as game sites embed it: in an <iframe> of another origin (the game from 127.0.0.1 in a
# page from localhost). Keys reach it once the frame has the focus, its boxes are its own, and it
# draws its picture. Chromium runs such a frame in a process of its own, which the harness's
# probes do not reach: these flags keep it in the page's process for the test.
import tempfile
import unittest
from pathlib import Path

import page as p
import test_scene  # the e2e tests' picture method and tolerance (tests/e2e)

QUIT_QUESTION = "Exit Program?\n\nAre you sure you want to quit?"
ONE_PROCESS = ["--disable-features=IsolateOrigins,site-per-process",
               "--disable-site-isolation-trials"]
EMBEDDING_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>A game site</title></head>
<body style="margin: 20px; background: #fff">
<h1 style="font: 20px sans-serif">Games</h1>
<iframe src="{src}" width="802" height="700" allow="fullscreen; gamepad"
        style="border: 2px solid #888"></iframe>
</body></html>
"""


class EmbeddedTest(unittest.TestCase):
    def test_in_a_cross_origin_frame_keys_boxes_and_the_picture_work(self):
        with tempfile.TemporaryDirectory(prefix="kelvo-embed-") as work, \
                p.Server() as server, \
                p.Browser(extra_probe=p.BALL_PROBE, flags=ONE_PROCESS) as b:
            embedding = Path(work) / "embed.html"
            embedding.write_text(EMBEDDING_PAGE.format(src=server.url()))
            server.overrides["/embed.html"] = embedding
            site = server.origin.replace("127.0.0.1", "localhost")
            b.open(f"{site}/embed.html")
            b.enter_frame("iframe")
            self.assertEqual(b.js("return location.origin;"), server.origin)
            self.assertNotEqual(site, server.origin)
            b.wait_drawn()

            # The picture, once still: the ball gone from view.
            b.wait_steady(lambda image: image.digest(), "a still picture, the ball gone from view")
            shot = b.canvas_image()
            reference = p.harness.read_png(test_scene.REFERENCE)
            differing = test_scene.differing_pixels(shot, reference)
            self.assertLessEqual(differing,
                                 test_scene.MOST_DIFFERENT_PIXELS * shot.width * shot.height,
                                 f"{differing} pixels differ from {test_scene.REFERENCE.name}")

            # A click gives the frame the focus; then its keys are the game's.
            b.mouse("mousePressed", 400, 300)
            b.mouse("mouseReleased", 400, 300)
            p.wait_for(lambda: b.js("return document.hasFocus() && "
                                    "document.activeElement.id;") == "kelvo-canvas",
                       "the frame's canvas to have the focus")
            b.wait_free_run()
            since = b.swaps()
            b.key_down("Space")
            try:
                p.wait_for(lambda: any(p.EFFECTS["Jump"](dx, dy)
                                       for _, dx, dy in p.moves(b.ball(since))),
                           "Space to lift the ball")
            finally:
                b.key_up("Space")

            self.assertEqual(b.ask_with_escape(accept=True), QUIT_QUESTION)
            self.assertEqual(b.wait_exit(), 1)
            self.assertEqual(b.browser_dialogs(), [])


if __name__ == "__main__":
    unittest.main()
