# End-to-end checks of the native game with a game pad: the D-pad and the left stick steer as
# the arrows do, A jumps as Space does, Start asks the quit question as Escape does, and the quit
# box answers the pad (A its default button, B No). The pad is SDL's virtual joystick, attached
# and driven by a test library preloaded into the game (tests/linux/virtual_pad.c: these machines
# have no /dev/uinput); the ball's moves are read a frame at a time from the ball trace. The
# Linux...Test classes run on the native game only (tests/linux/CMakeLists.txt).
import tempfile
import unittest
from pathlib import Path

import harness as h
import native

# (what is moved, the pad's line that moves it, the line that lets it go, what the ball shows).
STEERING = [
    ("the D-pad's left", "button dpleft 1", "button dpleft 0", "Left"),
    ("the D-pad's right", "button dpright 1", "button dpright 0", "Right"),
    ("the D-pad's down", "button dpdown 1", "button dpdown 0", "Down"),
    ("the left stick left", "axis leftx -32768", "axis leftx 0", "Left"),
    ("the left stick right", "axis leftx 32767", "axis leftx 0", "Right"),
    ("the left stick down", "axis lefty 32767", "axis lefty 0", "Down"),
]
# Tries at closing the box on the free stretch after a restart, where a jump would show.
BOX_TRIES = 4
# Frames after the box closed that must show no jump while A is still held: a jump starts the
# frame after the press is seen and lifts the ball from the next.
HELD_FRAMES = 12


class LinuxPadTest(unittest.TestCase):
    def setUp(self):
        native.require_native(self)

    def wait_effect(self, ball, since, wanted, what):
        """Waits for a frame after `since` in which the ball moves freely and shows `wanted`;
        returns its index. Frames in which a box holds the ball show nothing."""
        seen = set()

        def shown():
            frames = ball.read()
            for i in range(max(since, 1), len(frames)):
                found = native.effect(frames, i)
                seen.add(found)
                if found == wanted:
                    return i
            return None
        try:
            return h.poll(f"{what} to show {wanted}", shown, h.STATE_TIMEOUT, 0.02)
        except h.WaitTimeout as e:
            raise AssertionError(f"{e}; seen: {sorted(map(str, seen))}") from None

    def test_the_pad_plays_and_answers_the_quit_box(self):
        with tempfile.TemporaryDirectory(prefix="kelvo-pad-") as work:
            trace = Path(work) / "ball.txt"
            fifo = native.VirtualPad.make(work)
            env = {"LD_PRELOAD": f"{native.shim('KELVO_VIRTUAL_PAD')}:"
                                 f"{native.shim('KELVO_BALL_TRACE')}",
                   **native.VirtualPad.env(fifo), **native.BallLog.env(trace)}
            with h.Game(env=env) as game:
                win = game.wait_window()
                game.wait_drawn(win)
                pad = native.VirtualPad(game, fifo)
                h.log(f"the pad: {pad.wait_attached()}")
                game.focus(win)
                ball = native.BallLog(trace, game)
                try:
                    self.check_steering(ball, pad)
                    self.check_quit_box(game, win, ball, pad)
                finally:
                    pad.close()

    def check_steering(self, ball, pad):
        for what, press, release, wanted in STEERING:
            with self.subTest(control=what):
                pad.send(press)
                try:
                    self.wait_effect(ball, len(ball.read()), wanted, what)
                finally:
                    pad.send(release)  # also after a failure, for the checks that follow
                # Let go: a free frame shows the ball's own move again.
                self.wait_effect(ball, len(ball.read()), "none", f"{what} let go")
        with self.subTest(control="A"):
            self.tap_until_jump(ball, pad, "A")

    def tap_until_jump(self, ball, pad, what):
        """Taps A, each press held over a frame, until a free frame shows a jump (a press while
        a box holds the ball jumps unseen; holding A gives one jump only)."""
        since = len(ball.read())

        def tap_and_look():
            pad.button("a", True)
            ball.wait_frames(len(ball.read()) + 2, "A held over a frame")
            pad.button("a", False)
            ball.wait_frames(len(ball.read()) + 2, "A let go over a frame")
            frames = ball.read()
            return any(native.effect(frames, i) == "Jump" for i in range(since, len(frames)))
        h.poll(f"{what} to make a jump", tap_and_look, h.STATE_TIMEOUT, 0.05)

    def ask_to_quit(self, game, pad):
        """Start: the quit box, once it has the keyboard. Until then no window of the game has
        it, and SDL drops what a pad sends meanwhile (as it would a player's press so quick)."""
        pad.button("start", True)
        box = game.wait_window(h.QUIT_CAPTION)
        pad.button("start", False)
        h.poll("the quit box to have the keyboard",
               lambda: game.x("xdotool", "getwindowfocus").stdout.strip() == str(box),
               h.STATE_TIMEOUT, 0.05)
        return box

    def check_quit_box(self, game, win, ball, pad):
        # Start asks; B answers No, and the game plays on.
        box = self.ask_to_quit(game, pad)
        pad.button("b", True)
        game.wait_window_gone(box)
        pad.button("b", False)
        ball.wait_frames(len(ball.read()) + 10, "the game plays on after B answered No")
        self.assertTrue(game.running())

        # A on No (the D-pad moves to it), held as the box closes: no jump until it is let go.
        # On the free stretch after a restart, where a jump would show.
        misses = []
        for _ in range(BOX_TRIES):
            first = len(ball.read())
            h.poll("a run to start again at the left end",
                   lambda: any(native.is_restart(ball.frames, i)
                               for i in range(max(first, 1), len(ball.read()))),
                   h.STATE_TIMEOUT, 0.005)
            box = self.ask_to_quit(game, pad)
            pad.button("dpright", True)
            pad.button("dpright", False)
            # No frames while the box is up: the next one is the first after it.
            closed_after = len(ball.read())
            pad.button("a", True)
            game.wait_window_gone(box)
            frames = ball.wait_frames(closed_after + HELD_FRAMES, "A held after the box")
            effects = [native.effect(frames, i)
                       for i in range(closed_after, closed_after + HELD_FRAMES)]
            pad.button("a", False)
            h.log(f"A held after the box closed: the next {HELD_FRAMES} frames show {effects}")
            self.assertNotIn("Jump", effects, "A that answered No, still held, made a jump")
            if None not in effects:
                break
            misses.append(effects)  # a box held the ball: a jump could not have shown
        else:
            self.fail(f"the box never closed on a free stretch in {BOX_TRIES} tries: {misses}")
        self.assertTrue(game.running(), "A answered No: the game plays on")
        # Let go, A jumps again.
        self.tap_until_jump(ball, pad, "A let go after the box and pressed again")

        # A answers Yes, the default: the game ends as after Escape and Yes.
        self.ask_to_quit(game, pad)
        pad.button("a", True)
        self.assertEqual(game.wait_exit(), 1)
        self.assertEqual(game.crash_report(), "", "the game crashed")


if __name__ == "__main__":
    unittest.main()
