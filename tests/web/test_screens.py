# The page on the screens players have: a phone held either way with touch, a 2x laptop screen,
# full screen. The window fits the view keeping 4:3 and never scrolls sideways; the drawing
# buffer has the device pixels of the canvas's shown size, with the picture on all of it; the
# game's client area stays 800x600 and input comes as the canvas's device pixels, which the
# layer makes client units (the shared fit, platform/screen_fit.h, held by the host tests); on a
# touch screen on-screen controls stand in for the keys that play the game. The ball's moves are
# read from the game's own uploads (page.BALL_PROBE), the input and client size from its imports
# (INPUT_PROBE).
import base64
import tempfile
import unittest

import page as p
import test_scene  # the e2e tests' reference picture and tolerance (tests/e2e)

BUTTON_DOWN = 3  # an input record's kind (browser/internal.h)
CLIENT = (800, 600)
PHONE_PORTRAIT, PHONE_LANDSCAPE = (390, 844), (844, 390)


def window_box(b):
    return b.js("const w = document.getElementById('kelvo-window').getBoundingClientRect();"
                "const c = document.getElementById('kelvo-canvas');"
                "const r = c.getBoundingClientRect();"
                "return {window: [w.left, w.top, w.right, w.bottom],"
                "        canvas: [r.left, r.top, r.width, r.height],"
                "        buffer: [c.width, c.height],"
                "        view: [document.documentElement.clientWidth,"
                "               document.documentElement.clientHeight],"
                "        scroll: document.documentElement.scrollWidth};")


def device_picture(b):
    """The canvas as shown, in device pixels."""
    box = window_box(b)["canvas"]
    shot = b.cdp("Page.captureScreenshot",
                 {"format": "png", "clip": {"x": box[0], "y": box[1], "width": box[2],
                                            "height": box[3], "scale": 1}})
    with tempfile.NamedTemporaryFile(suffix=".png") as f:
        f.write(base64.b64decode(shot["data"]))
        f.flush()
        return p.harness.read_png(f.name)


def differing_scaled(shot, reference):
    """test_scene's comparison for a picture drawn at another size: each reference pixel (outside
    the ball's starting place) against the shot's pixel at the same place, and it differs only
    when no reference pixel next to it (a pixel either way) is as close: edges fall a little
    differently at another size."""
    bx, by, bw, bh = test_scene.BALL_AREA
    near = test_scene.CHANNEL_TOLERANCE
    count = 0
    for y in range(reference.height):
        sy = min(shot.height - 1, int((y + 0.5) * shot.height / reference.height))
        for x in range(reference.width):
            if bx <= x < bx + bw and by <= y < by + bh:
                continue
            sx = min(shot.width - 1, int((x + 0.5) * shot.width / reference.width))
            seen = shot.pixel(sx, sy)
            if all(abs(a - b) <= near for a, b in zip(seen, reference.pixel(x, y))):
                continue
            if not any(all(abs(a - b) <= near for a, b in zip(seen, reference.pixel(nx, ny)))
                       for ny in range(max(0, y - 1), min(reference.height, y + 2))
                       for nx in range(max(0, x - 1), min(reference.width, x + 2))):
                count += 1
    return count


class ScreensTest(unittest.TestCase):
    def open(self, **emulation):
        self.server = p.Server().__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        self.browser = p.Browser(extra_probe=p.BALL_PROBE + p.INPUT_PROBE,
                                 **emulation).__enter__()
        self.addCleanup(self.browser.__exit__, None, None, None)
        self.browser.open(self.server.url())
        self.browser.wait_drawn()
        return self.browser

    def check_fits(self, scale, largest=CLIENT):
        """The whole window in view, nothing to scroll sideways, 4:3, and a drawing buffer of
        the canvas's device pixels; returns the canvas's box."""
        b = self.browser
        box = p.wait_for(lambda: (lambda f: f if f["buffer"][0] == round(f["canvas"][2] * scale)
                                  else None)(window_box(b)), "the drawing buffer to follow")
        left, top, right, bottom = box["window"]
        width, height = box["view"]
        self.assertTrue(left >= 0 and top >= 0 and right <= width + 0.5 and
                        bottom <= height + 0.5, f"the window {box['window']} is not all in the "
                                                f"{width}x{height} view")
        self.assertLessEqual(box["scroll"], width, "the page scrolls sideways")
        _, _, shown_width, shown_height = box["canvas"]
        self.assertLessEqual(shown_width, largest[0])
        self.assertAlmostEqual(shown_width / shown_height, 4 / 3, places=2)
        self.assertEqual(box["buffer"], [round(shown_width * scale), round(shown_height * scale)])
        self.assertEqual(box["buffer"][0] * 3, box["buffer"][1] * 4, "not exactly 4:3")
        self.assertEqual(b.probe("client"), list(CLIENT), "the game's client area")
        return box["canvas"]

    def check_picture(self):
        b = self.browser
        b.wait_steady(lambda image: image.digest(), "a still picture, the ball gone from view")
        reference = p.harness.read_png(test_scene.REFERENCE)
        differing = differing_scaled(device_picture(b), reference)
        self.assertLessEqual(differing, test_scene.MOST_DIFFERENT_PIXELS * CLIENT[0] * CLIENT[1],
                             f"{differing} pixels differ from {test_scene.REFERENCE.name}")

    def touch(self, kind, *points):
        self.browser.cdp("Input.dispatchTouchEvent",
                         {"type": kind, "touchPoints": [{"x": x, "y": y, "id": i}
                                                        for i, (x, y) in enumerate(points)]})

    def control_centre(self, key):
        return self.browser.js(
            "const r = document.querySelector('#kelvo-touch [data-key=\"' + arguments[0] + '\"]')"
            ".getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];",
            {"Left": 37, "Right": 39, "Down": 40, "Jump": 32}[key])

    def held_moves(self, *points):
        """Touches `points` for a few frames of a run's free stretch; the ball's moves
        meanwhile."""
        b = self.browser
        b.wait_free_run()
        since = b.swaps()
        self.touch("touchStart", *points)
        try:
            b.wait_swaps(since + 8)
        finally:
            self.touch("touchEnd")
        return p.moves(b.ball(since + 2))

    def check_touch(self, canvas):
        b = self.browser
        # A tap on the picture is the left button, at its place in the client area's units.
        left, top, width, height = canvas
        x, y = round(left + width / 4), round(top + height / 4)  # a touch is in whole pixels
        seen = self.held_moves((x, y))
        self.assertTrue(any(p.EFFECTS["Jump"](dx, dy) for _, dx, dy in seen), f"a tap: {seen}")
        _, got_x, got_y, _ = b.inputs(BUTTON_DOWN)[-1]
        buffer_width, buffer_height = window_box(b)["buffer"]
        wanted = ((x - left) * buffer_width / width, (y - top) * buffer_height / height)
        for got, want in zip((got_x, got_y), wanted):
            self.assertLessEqual(abs(got - want), 1, f"the tap at {got_x}, {got_y} on the "
                                                     f"{buffer_width}x{buffer_height} canvas")
        # Each control moves the ball as its key does, while it is held; two at once, both.
        for key, effect in p.EFFECTS.items():
            seen = self.held_moves(self.control_centre(key))
            self.assertTrue(any(effect(dx, dy) for _, dx, dy in seen), f"{key}: {seen}")
        both = self.held_moves(self.control_centre("Left"), self.control_centre("Down"))
        self.assertTrue(any(p.EFFECTS["Left"](dx, dy) and p.EFFECTS["Down"](dx, dy)
                            for _, dx, dy in both), f"Left and Down together: {both}")
        # Let go, nothing stays held: the ball drifts and sinks as the rules alone move it.
        b.wait_free_run()
        since = b.swaps()
        b.wait_swaps(since + 4)
        settled = p.moves(b.ball(since))
        self.assertTrue(all(abs(dx - p.DRIFT) < 0.004 and abs(dy + p.SINK) < 0.004
                            for _, dx, dy in settled), f"a control held on: {settled}")

    def test_a_phone_either_way_shows_the_whole_window_and_plays_by_touch(self):
        b = self.open(viewport=PHONE_PORTRAIT, scale=3, mobile=True, touch=True)
        self.assertTrue(b.js("return !document.getElementById('kelvo-touch').hidden;"),
                        "no touch controls on a touch screen")
        for view in (PHONE_PORTRAIT, PHONE_LANDSCAPE):  # turned while it plays
            with self.subTest(view=view):
                b.emulate(view, scale=3, mobile=True, touch=True)
                canvas = self.check_fits(3)
                self.check_picture()
                self.check_touch(canvas)

    def test_a_2x_screen_gets_a_sharp_picture_and_input_in_client_units(self):
        b = self.open(scale=2)
        self.assertTrue(b.js("return document.getElementById('kelvo-touch').hidden;"),
                        "touch controls for a player with a mouse")
        for scale in (2, 1):  # then moved to a screen of ordinary density
            with self.subTest(scale=scale):
                b.emulate(p.VIEWPORT, scale=scale)
                canvas = self.check_fits(scale)
                self.assertEqual(canvas[2:], list(CLIENT))
                self.check_picture()
                b.mouse("mousePressed", 600, 450)
                b.mouse("mouseReleased", 600, 450)
                p.wait_for(lambda: b.inputs(BUTTON_DOWN), "the click's button record")
                self.assertEqual(b.inputs(BUTTON_DOWN)[-1][1:3], (600 * scale, 450 * scale))
                b.js("window.__kelvoProbe.inputs.length = 0;")

    def test_full_screen_fills_the_screen_keeping_4_to_3(self):
        b = self.open()
        b.driver.find_element(p.By.ID, "kelvo-full").click()
        p.wait_for(lambda: b.js("return document.fullscreenElement && "
                                "document.fullscreenElement.id;") == "kelvo-window",
                   "full screen")
        canvas = self.check_fits(1, largest=p.VIEWPORT)
        width, height = p.VIEWPORT
        caption = b.js("return document.getElementById('kelvo-caption').offsetHeight;")
        # The largest picture of 4 by 3 whole pixels under the caption.
        self.assertEqual(round(canvas[2]), 4 * min(width // 4, (height - caption) // 3))
        b.driver.find_element(p.By.ID, "kelvo-full").click()
        p.wait_for(lambda: b.js("return document.fullscreenElement;") is None, "a window again")
        self.assertEqual(self.check_fits(1)[2:], list(CLIENT))


if __name__ == "__main__":
    unittest.main()
