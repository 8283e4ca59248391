# End-to-end check that the game takes a minute of random play without harm: keys and clicks
# only to its own window (Escape and Alt aside), then it still closes cleanly with Alt+F4.
import random
import time
import unittest

import harness as h

KEYS = ["Left", "Right", "Down", "space", "w", "a", "s", "d"]
PLAY_SECONDS = 60


class PlayTest(unittest.TestCase):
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
