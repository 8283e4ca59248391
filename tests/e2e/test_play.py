# End-to-end checks of play: the camera keys move the view the right way, and the game takes a
# minute of random play without harm: keys and clicks only to its own window (Escape and Alt
# aside), then it still closes cleanly with Alt+F4.
import random
import time
import unittest

import harness as h

KEYS = ["Left", "Right", "Down", "space", "w", "a", "s", "d"]
PLAY_SECONDS = 60


def is_yellow(pixel):
    return pixel[0] > 150 and pixel[1] > 150 and pixel[2] < 80


def pillars_x(image):
    """The pillars' mean x (every 2nd column, every 4th row), or None when they are not seen."""
    xs = [x for y in range(0, image.height, 4) for x in range(0, image.width, 2)
          if is_yellow(image.pixel(x, y))]
    return sum(xs) / len(xs) if xs else None


def pillars_width(image):
    """The pillars' width in pixels (their widest row, every 4th row sampled); it only grows as
    the camera comes nearer, as long as they are on the picture (0 when they are not)."""
    return max(sum(1 for x in range(image.width) if is_yellow(image.pixel(x, y)))
               for y in range(0, image.height, 4))


def check_camera_keys(test, change):
    """The camera keys move the view the right way (the browser's tests ask this too).
    change(key, measure, done) presses the key (named by its capital letter) until
    done(before, measure of the picture), where before is the measure of the still picture
    before the first press, and returns (before, after)."""
    def moved(least):
        # Either way: a key that moves the wrong way then fails at once.
        return lambda before, value: value is None or abs(value - before) >= least

    # At the start one camera step widens or narrows the pillars by about 1 pixel and moves them
    # about 10 pixels across. Zoom first, while they stand in the middle.
    start, near = change("W", pillars_width, moved(2))
    test.assertGreater(near, start, "W moves the camera in")
    _, far = change("S", pillars_width,
                    lambda before, value: value <= start - 2 or value >= before + 2)
    test.assertLess(far, start, "S moves the camera out, past where it started")
    before, after = change("D", pillars_x, moved(5))
    test.assertIsNotNone(after, "the pillars stay on screen")
    test.assertLess(after, before, "D moves the camera right, so the world moves left")
    before, after = change("A", pillars_x, moved(5))
    test.assertIsNotNone(after, "the pillars stay on screen")
    test.assertGreater(after, before, "A moves the camera left")


class PlayTest(unittest.TestCase):
    def test_camera_keys_move_the_view_the_right_way(self):
        with h.Game() as game:
            win = game.wait_window()
            gl = game.wait_drawn(win)

            def change(key, measure, done):
                before = game.wait_steady(gl, measure, f"a still picture before {key}")
                after = game.press_until(win, key.lower(), gl, measure,
                                         lambda v: done(before, v), f"{key} to change the picture")
                return before, after

            check_camera_keys(self, change)
            game.key(win, "alt+F4")
            self.assertEqual(game.wait_exit(), 0)

    def test_a_minute_of_random_input_then_alt_f4(self):
        rng = random.Random(20261216)  # the same play every run
        with h.Game() as game:
            win = game.wait_window()
            game.wait_drawn(win)  # the minute is spent playing, not loading
            g = game.geometry(win)
            game.focus(win)
            held = set()
            end = time.monotonic() + PLAY_SECONDS
            while time.monotonic() < end:
                action = rng.random()
                if action < 0.45:
                    key = rng.choice(KEYS)
                    if key in held:
                        game.x("xdotool", "keyup", key)
                        held.discard(key)
                    else:
                        game.x("xdotool", "keydown", key)
                        held.add(key)
                elif action < 0.6:
                    game.x("xdotool", "mousemove", str(g.x + rng.randrange(20, g.width - 20)),
                           str(g.y + rng.randrange(20, g.height - 20)), "click", "1")
                time.sleep(rng.uniform(0.01, 0.15))
                self.assertTrue(game.running(), "the game ended during play")
            for key in held:
                game.x("xdotool", "keyup", key)
            game.key(win, "alt+F4")
            self.assertEqual(game.wait_exit(), 0)
            self.assertEqual(game.crash_report(), "", "the game crashed")


if __name__ == "__main__":
    unittest.main()
