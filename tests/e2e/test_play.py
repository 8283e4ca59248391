# End-to-end checks of play: the keys and the button that play move the ball as they should, the
# camera keys move the view the right way, and the game takes a minute of random play without
# harm: keys and clicks only to its own window (Escape and Alt aside), then it still closes
# cleanly with Alt+F4.
import random
import tempfile
import time
import unittest
from pathlib import Path

import harness as h
import twin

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


# A frame's move of the ball with no key: the drift right and the sinking, whatever the frame's
# time. A key adds its speed times the frame's time (a few thousandths at the hundreds of frames a
# second the game makes under Wine, 1/60 natively), so a move is told by how far it is from this
# one.
DRIFT, SINK = 0.06, 0.1


def effect(move):
    """What a frame's move (dx, dy) shows: "Left", "Right", "Down", "Jump", "none", or None when
    the ball did not move freely (held by a box, or a run starting again at the left end)."""
    dx, dy = move
    if (abs(dx) < 1e-5 and abs(dy) < 1e-5) or not -0.5 < dx < 0.5 or not -1.0 < dy < 1.0:
        return None
    # apitrace's 7 digits: the ball sinks without end, so its y loses places as it goes.
    least = 2e-4 + 4e-6 * max(abs(dy), 1.0)
    if dx < DRIFT - least:
        return "Left"
    if dx > DRIFT + least:
        return "Right"
    if dy < -SINK - least:
        return "Down"
    if dy > -SINK + least:
        return "Jump"
    return "none"


# How long a tap holds its key or button down: frames must see it, at the game's rate on a busy
# machine too.
TAP_SECONDS = 0.04
# Between two looks at the trace, which apitrace reads from its start each time: taps go on.
LOOK_EVERY = 1.5


def taps(game, win, what, seconds):
    """Taps a key, or the left button over the middle of the window, again and again for some
    seconds."""
    if what == "the left button":
        g = game.geometry(win)
        game.x("xdotool", "mousemove", str(g.x + g.width // 2), str(g.y + g.height // 2))
        down, up = ("mousedown", "1"), ("mouseup", "1")
    else:
        game.focus(win)
        down, up = ("keydown", what), ("keyup", what)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        game.x("xdotool", *down)
        time.sleep(TAP_SECONDS)
        game.x("xdotool", *up)
        time.sleep(TAP_SECONDS)


# In turn: (what is pressed, how: held until its effect is seen, or tapped again and again, the
# effect). A jump starts only on a new press, lasts 10 frames, and shows only while the ball moves
# freely (between runs it rests against a box for some 400 frames): hence the taps, many a second.
PRESSES = [
    ("Down", "held", "Down"),
    ("Left", "held", "Left"),
    ("space", "tapped", "Jump"),
    ("Right", "held", "Right"),
    ("the left button", "tapped", "Jump"),
]


class PlayTest(unittest.TestCase):
    def test_the_keys_and_the_button_that_play_move_the_ball(self):
        """Each in turn must move the ball its own way, seen frame by frame in the game's own
        matrix uploads (traced): a key read as another (Left as Right, say) or not at all never
        shows it. The frames are the game's, so a slow machine only makes the wait longer. Each
        is a run of its own: apitrace reads a trace from its start at every look, so the trace
        is kept short."""
        self.assertTrue(twin.GLXTRACE.is_file(),
                        f"{twin.GLXTRACE} is missing (package apitrace-tracers)")
        for what, how, wanted in PRESSES:
            with tempfile.TemporaryDirectory(prefix="kelvo-play-") as work, \
                    h.Game(env={"LD_PRELOAD": str(twin.GLXTRACE),
                                "TRACE_FILE": str(Path(work) / "play.trace")}) as game:
                win = game.wait_window()
                game.wait_drawn(win)
                ball = twin.BallTrace(Path(work) / "play.trace")
                start = len(ball.read())
                seen = set()

                def shown():
                    if how == "tapped":
                        taps(game, win, what, LOOK_EVERY)
                    places = ball.read()[start:]
                    moves = [(b[0] - a[0], b[1] - a[1]) for a, b in zip(places, places[1:])]
                    seen.update(filter(None, map(effect, moves)))
                    return wanted in seen
                if how == "held":
                    game.keydown(win, what)
                try:
                    h.poll(f"{what} to move the ball ({wanted})", shown, h.STATE_TIMEOUT,
                           0.2 if how == "tapped" else LOOK_EVERY)
                except h.WaitTimeout as e:
                    raise AssertionError(f"{e}; moves seen: {sorted(seen)}") from None
                finally:
                    if how == "held":
                        game.keyup(win, what)
                h.log(f"{what}: {wanted} seen within {len(ball.places) - start} frames")
                game.key(win, "alt+F4")
                self.assertEqual(game.wait_exit(), 0)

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
