# End-to-end checks of the native game's picture on screens other than a plain 1x desktop: a
# desktop scaled by its Xft.dpi resource (the window 800x600 times the scale, shrunk to fit the
# screen, the picture the reference's, a click's place still in 800x600 units), and full screen
# (F11 and Alt+Enter under a window manager, and started so in a game-mode session): the centred
# 4:3 picture with black bars. The Linux...Test classes run on the native game only
# (tests/linux/CMakeLists.txt).
import unittest

import harness as h
import native
import test_scene as scene  # (the module: its test class is not picked up here again)

WM_LBUTTONDOWN = 0x0201
BLACK = (0, 0, 0)
# How far the middle of the pillars or of the squares may stand from the reference's, in the
# reference's pixels: a picture a device pixel off is 0.75 of them off at 1064x798 (0.02 and 0.12
# were seen for the game's own).
MOST_OFF_PLACE = 0.4

# (what, Xvfb's screen, the desktop's X resources, the client area the window must have).
SCALED_DESKTOPS = [
    ("2x", (3840, 2160), "Xft.dpi: 192", (1600, 1200)),
    ("1.5x", (3840, 2160), "Xft.dpi: 144", (1200, 900)),
]
# 2x on a screen that 1600x1200 does not fit: shrunk to fit it, still exactly 4:3.
SMALL_SCREEN = (1280, 1024)

# A screen of 16:10: the largest 4:3 rectangle of whole pixels (4k by 3k) in it, centred.
WIDE_SCREEN = (1280, 800)
FIT = h.Geometry(108, 1, 1064, 798, True)

# What starts the game full screen: (what, its environment, its arguments).
FULL_SCREEN_STARTS = [
    ("--fullscreen", {}, ["--fullscreen"]),
    ("a gamescope session", {"XDG_CURRENT_DESKTOP": "gamescope"}, []),
    ("a Steam Deck's game mode", {"SteamDeck": "1"}, []),
]


def scaled(area, fit):
    """An area of the 800x600 client area (x, y, width, height) as a screen area where the
    client area is shown in `fit` (a Geometry)."""
    x, y, w, hgt = area
    sx, sy = fit.width / h.CLIENT_SIZE[0], fit.height / h.CLIENT_SIZE[1]
    return h.Geometry(fit.x + round(x * sx), fit.y + round(y * sy), round(w * sx), round(hgt * sy),
                      True)


class LinuxScreenTest(unittest.TestCase):
    def setUp(self):
        native.require_native(self)

    def wait_picture(self, game, fit):
        """Waits until the game has drawn into `fit` (the scene's empty middle black) and the
        picture stands still (the ball gone from view); returns it."""
        empty = scaled(h.EMPTY_AREA, fit)
        h.poll("a frame drawn", lambda: game.area_shot(empty).is_uniform(BLACK), h.STATE_TIMEOUT,
               0.2)
        last = []

        def still():
            shot = game.area_shot(fit)
            steady = last and last[0].data == shot.data
            last[:] = [shot]
            return steady
        h.poll("a still picture, the ball gone from view", still, h.STATE_TIMEOUT, 0.2)
        return last[0]

    def assert_reference(self, shot):
        """The picture matches docs/scene.png scaled to its size (test_scene's tolerance), and
        stands where the reference's does to a fraction of a pixel: the comparison forgives an
        edge a pixel either way, which a picture moved by a pixel would pass."""
        reference = h.read_png(scene.REFERENCE)
        differing = native.scaled_difference(shot, reference, ignore=scene.BALL_AREA)
        h.log(f"{differing} of {shot.width}x{shot.height} pixels differ from "
              f"{scene.REFERENCE.name} scaled")
        self.assertLessEqual(differing, scene.MOST_DIFFERENT_PIXELS * shot.width * shot.height,
                             f"{differing} pixels differ from {scene.REFERENCE.name} scaled to "
                             f"{shot.width}x{shot.height}")
        for colour in native.PLACE_COLOURS:
            want = native.centroid(reference, colour)
            got = native.centroid(shot, colour, reference.width / shot.width)
            h.log(f"the {colour} parts' middle: {got} (the reference's {want})")
            self.assertIsNotNone(got, f"no {colour} in the picture")
            self.assertLess(max(abs(got[0] - want[0]), abs(got[1] - want[1])), MOST_OFF_PLACE,
                            f"the {colour} parts' middle at {got} in the reference's pixels, "
                            f"the reference's at {want}")

    def assert_clicks(self, game, win, clicks):
        """Each click at a place of the window (x, y) reaches the window procedure as the
        client place (x, y) in 800x600 units (WM_LBUTTONDOWN's lParam, read with gdb)."""
        watch = native.MessageWatch(game, WM_LBUTTONDOWN)
        try:
            for i, (place, expected) in enumerate(clicks, 1):
                game.click(win, *place)
                got = native.points(watch.wait(i)[i - 1])
                self.assertEqual(got, expected, f"a click at {place} of the window")
        finally:
            watch.detach()

    def test_a_scaled_desktop_scales_the_window_not_the_game(self):
        """The window is the client area times the desktop's scale; the picture is the
        reference's, scaled; a click lands on the same client place as at 1x."""
        for what, screen, resources, client in SCALED_DESKTOPS:
            with self.subTest(desktop=what), \
                    h.Game(screen=screen, x_resources=resources) as game:
                win = game.wait_window()
                g = h.poll(f"the window at {client[0]}x{client[1]}",
                           lambda: (game.geometry(win).size == client) and game.geometry(win),
                           h.STATE_TIMEOUT, 0.2)
                if what == "2x":
                    self.assert_reference(self.wait_picture(game, g))
                    # One device pixel in from a client pixel's corner, and the last one.
                    self.assert_clicks(game, win, [((247, 91), (123, 45)),
                                                   ((801, 601), (400, 300)),
                                                   ((1599, 1199), (799, 599))])
                game.key(win, "alt+F4")
                self.assertEqual(game.wait_exit(), 0)
        with self.subTest(desktop="2x on a small screen"), \
                h.Game(screen=SMALL_SCREEN, x_resources="Xft.dpi: 192") as game:
            win = game.wait_window()
            g = game.geometry(win)
            h.log(f"2x on {SMALL_SCREEN}: the window is {g}")
            self.assertEqual(g.width * 3, g.height * 4, f"exactly 4:3: {g.size}")
            self.assertGreater(g.width, h.CLIENT_SIZE[0], "larger than at 1x")
            self.assertTrue(0 <= g.x and g.x + g.width <= SMALL_SCREEN[0] and
                            0 <= g.y and g.y + g.height <= SMALL_SCREEN[1],
                            f"on the screen: {g}")
            game.key(win, "alt+F4")
            self.assertEqual(game.wait_exit(), 0)

    def assert_full_screen(self, game, win):
        """The window covers the screen; its picture is the reference in the centred 4:3
        rectangle, the bars beside it black."""
        h.poll("the window to cover the screen",
               lambda: (g := game.geometry(win)) and (g.x, g.y, g.width, g.height) ==
               (0, 0) + WIDE_SCREEN, h.STATE_TIMEOUT, 0.2)
        picture = self.wait_picture(game, FIT)
        self.assert_reference(picture)
        whole = game.area_shot(h.Geometry(0, 0, *WIDE_SCREEN, True))
        bars = [h.Geometry(0, 0, FIT.x, WIDE_SCREEN[1], True),
                h.Geometry(FIT.x + FIT.width, 0, WIDE_SCREEN[0] - FIT.x - FIT.width,
                           WIDE_SCREEN[1], True),
                h.Geometry(FIT.x, 0, FIT.width, FIT.y, True),
                h.Geometry(FIT.x, FIT.y + FIT.height, FIT.width,
                           WIDE_SCREEN[1] - FIT.y - FIT.height, True)]
        for bar in bars:
            image = whole.crop(bar.x, bar.y, bar.width, bar.height)
            self.assertTrue(image.is_uniform(BLACK),
                            f"the bar {bar} is black: {sorted(image.colors().items())[:5]}")

    def test_full_screen_with_f11_and_alt_enter_and_in_game_mode(self):
        """F11 makes the window cover a 16:10 screen with the picture unstretched between
        black bars, a click's place still in 800x600 units (on a bar: the nearest edge);
        Alt+Enter gives the 800x600 window back. Started with --fullscreen or in a game-mode
        session, the game is full screen from its first frame."""
        with h.Game(screen=WIDE_SCREEN, window_manager=True) as game:
            win = game.wait_window()
            game.wait_drawn(win)
            game.key(win, "F11")
            self.assert_full_screen(game, win)
            self.assert_clicks(game, win, [((640, 400), (400, 300)),
                                           ((50, 400), (0, 300)),
                                           ((1279, 799), (799, 599))])
            game.key(win, "alt+Return")
            h.poll("the 800x600 window back",
                   lambda: game.geometry(win).size == h.CLIENT_SIZE, h.STATE_TIMEOUT, 0.2)
            game.wait_drawn(win)
            game.key(win, "alt+F4")
            self.assertEqual(game.wait_exit(), 0)
        for what, env, args in FULL_SCREEN_STARTS:
            with self.subTest(started=what), \
                    h.Game(screen=WIDE_SCREEN, window_manager=True, env=env, args=args) as game:
                win = game.wait_window()
                self.assert_full_screen(game, win)
                game.key(win, "alt+F4")
                self.assertEqual(game.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
