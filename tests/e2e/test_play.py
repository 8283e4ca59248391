# End-to-end check that the game takes a minute of random play without harm: keys and clicks
# only to its own window (Escape and Alt aside), then it still closes cleanly with Alt+F4.
import random
import time
import unittest

import harness as h

KEYS = ["Left", "Right", "Down", "space", "w", "a", "s", "d"]
PLAY_SECONDS = 60


def is_yellow(pixel):
    return pixel[0] > 150 and pixel[1] > 150 and pixel[2] < 80


def yellow_pillars(image):
    """Mean x and sampled count of the pillars' pixels (every 2nd column, every 4th row)."""
    xs = [x for y in range(0, image.height, 4) for x in range(0, image.width, 2)
          if is_yellow(image.pixel(x, y))]
    return (sum(xs) / len(xs) if xs else None), len(xs)


class PlayTest(unittest.TestCase):
    def test_camera_keys_move_the_view_the_right_way(self):
        with h.Game() as game:
            win = game.wait_window()
            _, gl = game.gl_area(win)
            time.sleep(1)

            def tap(key):
                # Down and up in one go: a few frames' worth of the key, each moving 0.2.
                game.focus(win)
                game.x("xdotool", "keydown", key, "keyup", key)
                time.sleep(0.3)
                return yellow_pillars(game.screenshot().crop(gl.x, gl.y, gl.width, gl.height))

            x0, _ = yellow_pillars(game.screenshot().crop(gl.x, gl.y, gl.width, gl.height))
            self.assertIsNotNone(x0, "the pillars are on screen")
            x_d, _ = tap("d")
            self.assertIsNotNone(x_d)
            self.assertLess(x_d, x0 - 5, "D moves the camera right, so the world moves left")
            x_a, _ = tap("a")
            self.assertGreater(x_a, x_d + 5, "A moves the camera left")
            _, near = tap("w")
            _, far = tap("s")
            _, farther = tap("s")
            self.assertGreater(near, far, "W moves the camera in, S out again")
            self.assertGreater(far, farther)
            game.key(win, "alt+F4")
            self.assertEqual(game.wait_exit(), 0)

    def test_a_minute_of_random_input_then_alt_f4(self):
        rng = random.Random(20261216)  # the same play every run
        with h.Game() as game:
            win = game.wait_window()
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
            self.assertEqual(game.crash_report(), "", "Wine reported a crash")


if __name__ == "__main__":
    unittest.main()
