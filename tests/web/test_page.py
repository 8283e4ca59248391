# The game in a browser, as a player meets it: the page's window, the picture against the
# reference the Windows build is held to, the keys and the mouse, and the ways out.
import unittest

import page as p
import test_scene  # the e2e tests' picture method and tolerance (tests/e2e)
from test_play import check_camera_keys, pillars_width  # the e2e tests' view and its measures

QUIT_QUESTION = "Exit Program?\n\nAre you sure you want to quit?"


def rise(places):
    """The most the ball rose from a lower place it had before, over frames {frame: (x, y, z)}."""
    best, lowest = 0.0, None
    for frame in sorted(places):
        y = places[frame][1]
        if lowest is not None:
            best = max(best, y - lowest)
        lowest = y if lowest is None else min(lowest, y)
    return best


class PageTest(unittest.TestCase):
    def setUp(self):
        self.server = p.Server().__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        self.browser = p.Browser(extra_probe=p.BALL_PROBE).__enter__()
        self.addCleanup(self.browser.__exit__, None, None, None)
        self.browser.open(self.server.url())

    def end_with_close_control(self):
        self.browser.click_close()
        self.assertEqual(self.browser.wait_exit(), 0)
        self.assertEqual(self.browser.ended_text(), "The game has ended with exit code 0.")

    def test_window_title_canvas_and_icon(self):
        b = self.browser
        b.wait_drawn()
        self.assertEqual(b.driver.title, p.TITLE)
        self.assertEqual(b.js("return document.getElementById('kelvo-title').textContent;"),
                         p.TITLE)
        self.assertEqual(b.js("const c = document.getElementById('kelvo-canvas');"
                              "return [c.width, c.height, c.clientWidth, c.clientHeight];"),
                         [800, 600, 800, 600])
        self.assertEqual(b.js("return document.activeElement.id;"), "kelvo-canvas",
                         "the canvas takes the keyboard focus")
        icon = b.js("return document.querySelector('link[rel=icon]').href;")
        self.assertEqual(icon, self.server.url("kelvo.svg"))
        self.assertEqual(b.debug_lines(), [], "the game's own data makes no complaint")
        self.end_with_close_control()

    def test_picture_matches_the_reference(self):
        b = self.browser
        b.wait_drawn()
        # The ball leaves the view for good within about 420 frames.
        b.wait_steady(lambda image: image.digest(), "a still picture, the ball gone from view")
        shot = b.canvas_image()
        reference = p.harness.read_png(test_scene.REFERENCE)
        self.assertEqual((shot.width, shot.height), (reference.width, reference.height))
        differing = test_scene.differing_pixels(shot, reference)
        self.assertLessEqual(differing,
                             test_scene.MOST_DIFFERENT_PIXELS * shot.width * shot.height,
                             f"{differing} pixels differ from {test_scene.REFERENCE.name}")
        self.end_with_close_control()

    def jump_with(self, press, release):
        """Left alone the ball only sinks (or a box holds it, or it starts again further left);
        a jump lifts it about 3 units over ten frames. Judged from the ball's place in each
        frame, as the game uploaded it, so a slow screenshot cannot miss it."""
        b = self.browser
        b.wait_drawn()
        since = b.swaps()
        press()
        try:
            p.wait_for(lambda: rise(b.ball(since)) >= 2.0, "the ball to rise")
        finally:
            release()

    def test_space_raises_the_ball(self):
        self.jump_with(lambda: self.browser.key_down("Space"),
                       lambda: self.browser.key_up("Space"))
        self.end_with_close_control()

    def test_left_button_raises_the_ball(self):
        self.jump_with(lambda: self.browser.mouse("mousePressed", 400, 300),
                       lambda: self.browser.mouse("mouseReleased", 400, 300))
        self.end_with_close_control()

    def test_camera_keys_move_the_view_the_right_way(self):
        b = self.browser
        b.wait_drawn()

        def change(key, measure, done):
            before = b.wait_steady(measure, f"a still picture before {key}")
            last = [before]

            # A few frames of the key at a time, however slowly they come: held for as long as
            # a screenshot takes, the view could leave the scene behind.
            def changed():
                b.pulse(key)
                last[0] = measure(b.canvas_image())
                return done(before, last[0])
            p.wait_for(changed, f"{key} to change the picture")
            return before, last[0]

        check_camera_keys(self, change)
        self.end_with_close_control()

    def test_a_held_key_counts_as_up_once_the_canvas_loses_focus(self):
        b = self.browser
        b.wait_drawn()
        before = b.wait_steady(pillars_width, "a still picture before W")
        b.key_down("W")  # its release will go elsewhere, as to another tab
        b.wait_swaps(b.swaps() + 3)
        b.js("document.getElementById('kelvo-close').focus();")
        # The view stops: W no longer counts as down, though the canvas never saw it go up. Held
        # on, W would take the camera through the pillars within a second.
        stopped = b.wait_steady(pillars_width, "the view to stop")
        b.key_up("W")
        self.assertGreater(stopped, 0, "the view went on moving after the focus left, through "
                                       "the pillars")
        self.assertLess(stopped, before + 40, "the view went on moving after the focus left")
        self.assertGreater(stopped, before, "W moved the view in while the canvas had the focus")
        b.js("document.getElementById('kelvo-canvas').focus();")
        self.end_with_close_control()

    def test_escape_no_keeps_the_game_yes_ends_it_with_1(self):
        b = self.browser
        b.wait_drawn()
        self.assertEqual(b.ask_with_escape(accept=False), QUIT_QUESTION)
        # Still playing: frames go on being swapped, and the question comes again.
        swapped = b.swaps()
        b.wait_swaps(swapped + 30)
        self.assertIsNone(b.exit_code())
        self.assertEqual(b.ask_with_escape(accept=True), QUIT_QUESTION)
        self.assertEqual(b.wait_exit(), 1)
        self.assertEqual(b.ended_text(), "The game has ended with exit code 1.")
        self.assertTrue(b.js("return document.getElementById('kelvo-window').hidden;"))
        self.assertEqual(b.js("return document.activeElement.id;"), "kelvo-again")

    def test_close_control_ends_with_0_and_play_again_starts_anew(self):
        b = self.browser
        b.wait_drawn()
        self.end_with_close_control()
        # The ended page holds no game: the context is gone, nothing asks for frames.
        swapped = b.swaps()
        b.wait_swaps(0)
        self.assertEqual(b.js("return document.getElementById('kelvo-canvas')"
                              ".getContext('webgl2').isContextLost();"), True)
        self.assertEqual(b.swaps(), swapped)
        b.driver.find_element(p.By.ID, "kelvo-again").click()
        p.wait_for(lambda: b.exit_code() is None and b.swaps() > 2, "a new game's frames")

    def test_the_page_asks_nothing_of_any_other_address(self):
        b = self.browser
        b.wait_drawn()
        b.tap("Space")
        self.end_with_close_control()
        asked = b.requests()
        self.assertTrue(asked, "the browser's log of requests is empty")
        foreign = [url for url in asked if not (url.startswith(self.server.origin + "/") or
                                                url.startswith("data:"))]
        self.assertEqual(foreign, [])
        # Once the service worker has kept the page (it asks for every file, "/" too).
        b.js("return navigator.serviceWorker.ready.then(() => true);")
        served = sorted({path for _, path, _ in self.server.requests})
        self.assertEqual(served, ["/", "/index.html", "/kelvo.data", "/kelvo.js", "/kelvo.svg",
                                  "/kelvo.wasm", "/manifest.webmanifest", "/sw.js"])


if __name__ == "__main__":
    unittest.main()
