# End-to-end checks of the game's window shell: title, size, cleared frames and the
# quit paths (Escape box, Alt+F4, the close control). Run against the game through harness.py
# (the exe under Wine, or the native game); CTest registers each test method separately
# (tests/e2e/CMakeLists.txt, tests/linux/CMakeLists.txt).
import time
import unittest

import harness as h

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
# With no display the native game must end within this many seconds.
NO_DISPLAY_SECONDS = 5.0


def overlap(a, b):
    """The part of screen area a that lies inside b, or None."""
    x, y = max(a.x, b.x), max(a.y, b.y)
    w, hgt = min(a.x + a.width, b.x + b.width) - x, min(a.y + a.height, b.y + b.height) - y
    return h.Geometry(x, y, w, hgt, True) if w > 0 and hgt > 0 else None


class ShellTest(unittest.TestCase):
    def setUp(self):
        self.game = h.Game().__enter__()
        self.addCleanup(self.game.__exit__, None, None, None)

    def tearDown(self):
        # Checked after every test so a crash during a quit path is not missed.
        self.assertEqual(self.game.crash_report(), "", "the game crashed")

    def open_quit_box(self, win):
        self.game.key(win, "Escape")
        box = self.game.wait_window(h.QUIT_CAPTION)
        self.assertEqual(self.game.transient_for(box), win,
                         "the quit box must be owned by the game window")
        return box

    def test_title(self):
        game = self.game
        wins = game.wait_toplevels()
        names = [game.prop(w, "WM_NAME") for w in wins]
        self.assertEqual(names, [h.TITLE], "exactly one top-level window, with this title")
        game.wait_drawn(wins[0])
        names = [game.prop(w, "WM_NAME") for w in game.mapped_toplevels()]
        self.assertEqual(names, [h.TITLE], "still one, once the game draws")

    def test_client_area(self):
        win = self.game.wait_window()
        gl = self.game.wait_drawn(win)
        top = self.game.geometry(win)
        target = self.game.target
        self.assertEqual(gl.size, h.CLIENT_SIZE, "GL drawing area")
        self.assertEqual(top.size, target.toplevel_size, "top-level window (client + any edge)")
        self.assertEqual((gl.x - top.x, gl.y - top.y), target.client_offset)

    def test_frames_are_black(self):
        win = self.game.wait_window()
        _, gl = self.game.gl_area(win)
        # Xvfb's root is white, so black in the client area was drawn by the game. The area
        # checked lies between the blue squares and the yellow pillars, where nothing is drawn.
        shot = self.game.screenshot()
        self.assertEqual(shot.pixel(shot.width - 1, shot.height - 1), WHITE)
        x, y, w, hgt = h.EMPTY_AREA
        self.game.wait_area_color(h.Geometry(gl.x + x, gl.y + y, w, hgt, True), BLACK)

    def test_escape_no_keeps_running(self):
        game = self.game
        win = game.wait_window()
        gl = game.wait_drawn(win)
        # The ball leaves the view for good within about 420 frames; then the picture stays.
        game.wait_steady(gl, h.Image.digest, "a still picture, the ball gone from view")
        before = game.screenshot()
        box = self.open_quit_box(win)
        covered = overlap(game.geometry(box), gl)
        self.assertIsNotNone(covered, "the quit box should sit over the game's drawing area")
        game.answer(box, "No")
        game.wait_window_gone(box)
        # The box left its picture on the GL area; only new frames paint the scene back.
        area = (covered.x, covered.y, covered.width, covered.height)
        expected = before.crop(*area).data
        h.poll("the area under the quit box to show the scene again",
               lambda: game.screenshot().crop(*area).data == expected, h.STATE_TIMEOUT, 0.2)
        game.stays_running(3)  # seconds later, not just slow to exit
        self.assertEqual(game.find_windows(h.TITLE), [win])
        # It must still answer: a second Escape, answered Yes this time, ends it with 1.
        box = self.open_quit_box(win)
        game.answer(box, "Yes")
        self.assertEqual(game.wait_exit(), 1)


def keys(*names):
    return lambda game, win: game.key(win, *names)


def answer(button):
    return lambda game, win: game.answer(win, button)


def close(game, win):
    game.close(win)


# name: (steps of (window name, what the player does to that window), expected exit code)
EXIT_CASES = {
    "escape_yes": ([(h.TITLE, keys("Escape")), (h.QUIT_CAPTION, answer("Yes"))], 1),
    "alt_f4": ([(h.TITLE, keys("alt+F4"))], 0),
    "close_control": ([(h.TITLE, close)], 0),
}


def _exit_test(steps, code):
    def test(self):
        self.game.wait_drawn(self.game.wait_window())  # quit from a game that plays
        for window, act in steps:
            act(self.game, self.game.wait_window(window))
        self.assertEqual(self.game.wait_exit(), code)
    return test


for _name, (_steps, _code) in EXIT_CASES.items():
    setattr(ShellTest, f"test_exit_{_name}", _exit_test(_steps, _code))


class LinuxShellTest(unittest.TestCase):
    """The native game's own (tests/linux/CMakeLists.txt runs the Linux...Test classes)."""

    def test_no_display_ends_at_once_with_the_reason(self):
        """With neither DISPLAY nor WAYLAND_DISPLAY set there is nowhere to show the game: it
        must not play unseen (SDL would draw off screen) nor wait, but say why on stderr and end
        with the Windows game's failure code, -1 (255), within 5 s."""
        if h.target_named().name != "linux":
            self.skipTest("the native Linux game's own behaviour (KELVO_E2E_TARGET=linux)")
        with h.Game(env={"DISPLAY": None, "WAYLAND_DISPLAY": None}) as game:
            status = game.wait_exit()
            took = time.monotonic() - game.launched_at
            stderr = game.stderr_text()
            self.assertEqual(status, 255, f"exit status; stderr:\n{stderr}")
            self.assertLessEqual(took, NO_DISPLAY_SECONDS, "seconds to end")
            self.assertRegex(stderr, r"no display to show the game on")
            # The start-up failure the game reports, which no box could show.
            self.assertIn("Windows failed to create the main window", stderr)
            self.assertEqual(game.crash_report(), "", "the game crashed")


if __name__ == "__main__":
    unittest.main()
