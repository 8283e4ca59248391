# End-to-end checks of the native game's time: it presents 60 frames a second whatever the
# display's rate (none under Xvfb; 144 and 240 Hz with the vertical-blank stand-in), counted
# from outside by the X server's DAMAGE reports; and its clock stands still while it is
# minimised or stopped: the frame after such a pause is an ordinary frame of 1/60 s, read from
# the ball's place a frame (the ball trace). The Linux...Test classes run on the native game
# only (tests/linux/CMakeLists.txt).
import os
import signal
import tempfile
import time
import unittest
from pathlib import Path

import harness as h
import native

# The display's rates: None is Xvfb's own (no vertical blank at all).
DISPLAY_RATES = [None, 144, 240]
COUNT_SECONDS = 5.0
LEAST_RATE, MOST_RATE = 59.0, 61.0
# A machine so busy that the game waits to run misses ticks (seen at a load average of 20 on two
# processors: 34 to 59 a second, with gaps of up to 0.5 s; each of the game's threads waited
# 0.1 to 0.6 s in 3 s to be run), so the game and its X server run at niceness -20 (and
# their scheduler groups with it), and a span is counted again when it falls short: never more
# than 61 in any span, at least 59 in one of a few.
COUNT_TRIES = 3

PAUSE_SECONDS = 3.0
# Frames after a run starts again at the left end in which no box can stop the ball (the course's
# x from 0 to 2.3 at 0.06 a frame, Left and Right not pressed).
FREE_FRAMES = 38
# Tries at landing a pause in a jump: a try misses when the jump ended before the pause took
# hold (a busy machine is late to press or to pause); each try waits for a run to start again.
PAUSE_TRIES = 5
# While minimised the game waits for the desktop's events: at most this share of one processor.
MOST_CPU_WHILE_MINIMISED = 0.05
# How long a minimised game may take to take the news in (a frame, on a busy machine up to half
# a second was seen), and how long it must then make no frame.
TAKE_IN_SECONDS = 1.0
QUIET_SECONDS = 1.5


class LinuxPaceTest(unittest.TestCase):
    def setUp(self):
        native.require_native(self)

    def test_sixty_presents_a_second_whatever_the_display(self):
        """Presents counted by the X server over 5 s: 59 to 61 a second, with no vertical blank
        (the swap returns at once: a game that paced itself by the swap alone would present
        hundreds a second) and on displays of 144 and 240 Hz (one present a blank would be
        their rate). A span of fewer is counted again, twice at most; none may have more."""
        for hz in DISPLAY_RATES:
            with self.subTest(display=f"{hz} Hz" if hz else "no vertical blank"):
                env = {}
                if hz:
                    env = {"LD_PRELOAD": str(native.shim("KELVO_VSYNC_STANDIN")),
                           "KELVO_VSYNC_STANDIN_HZ": str(hz)}
                with h.Game(env=env) as game:
                    win = game.wait_window()
                    game.wait_drawn(win)
                    # What is counted is the game's pace, not the machine's other work.
                    game.raise_priority()
                    if hz:
                        h.poll("the vertical-blank stand-in to be in place",
                               lambda: f"swaps return at {hz} Hz ticks" in game.stderr_text(),
                               h.STATE_TIMEOUT)
                    spans = []
                    for _ in range(COUNT_TRIES):
                        presents = game.count_presents(win, COUNT_SECONDS)
                        summary = {k: v for k, v in presents.items() if k != "times_ms"}
                        spans.append(summary)
                        h.log(f"{hz or 'no'} Hz display: {presents['count']} presents in "
                              f"{presents['seconds']} s, {presents['rate']} a second; "
                              f"intervals (ms) {presents['interval_ms']}, longest "
                              f"{presents['longest_ms']}")
                        # Never faster, however busy the machine.
                        self.assertLessEqual(presents["rate"], MOST_RATE, summary)
                        if presents["rate"] >= LEAST_RATE:
                            break
                    else:
                        self.fail(f"fewer than {LEAST_RATE:g} presents a second in each of "
                                  f"{COUNT_TRIES} spans of {COUNT_SECONDS:g} s: {spans}")
                    game.key(win, "alt+F4")
                    self.assertEqual(game.wait_exit(), 0)

    def test_minimised_or_stopped_in_a_jump_the_next_frame_is_ordinary(self):
        """A jump is started just after a run starts again at the left end (no box stands
        there for 38 frames), and the game is minimised (by the window manager) or stopped
        (SIGSTOP) for 3 s in the middle of it. The first frame after the pause must lift the
        ball as a frame of 1/60 s does (24/60 - 0.1 = 0.3); one that took the pause as its
        time would lift it 24 * 3 - 0.1 = 71.9, and none would come while the game is
        minimised, when it may use next to no processor time."""
        with tempfile.TemporaryDirectory(prefix="kelvo-pause-") as work:
            trace = Path(work) / "ball.txt"
            env = {"LD_PRELOAD": str(native.shim("KELVO_BALL_TRACE")),
                   **native.BallLog.env(trace)}
            with h.Game(env=env, window_manager=True) as game:
                win = game.wait_window()
                game.wait_drawn(win)
                ball = native.BallLog(trace, game)

                # Each pause returns when the game may make no more frames: a minimised game
                # takes the news in at its next frame, which a busy machine can hold back.
                def minimise():
                    game.minimise(win)
                    return time.monotonic() + TAKE_IN_SECONDS

                def stop():
                    os.kill(game.pid, signal.SIGSTOP)
                    h.poll("the game to stop", lambda: game.process_state() == "T",
                           h.STATE_TIMEOUT, 0.01)
                    return time.monotonic()

                for name, pause, resume in (("minimised", minimise, lambda: game.restore(win)),
                                            ("stopped", stop,
                                             lambda: os.kill(game.pid, signal.SIGCONT))):
                    with self.subTest(pause=name):
                        span, used = self.check_pause_in_a_jump(game, win, ball, name, pause,
                                                                resume)
                        h.log(f"{name}: {used:.2f} s of processor time in {span:.2f} s")
                        if name == "minimised":
                            self.assertLessEqual(used, MOST_CPU_WHILE_MINIMISED * span,
                                                 f"processor time while minimised, {span:.1f} s")
                game.key(win, "alt+F4")
                self.assertEqual(game.wait_exit(), 0)
                self.assertEqual(game.crash_report(), "", "the game crashed")

    def check_pause_in_a_jump(self, game, win, ball, name, pause, resume):
        misses = []
        for _ in range(PAUSE_TRIES):
            game.focus(win)
            frames = ball.read()
            first = len(frames)
            restart = h.poll("a run to start again at the left end",
                             lambda: next((i for i in range(max(first, 1), len(ball.read()))
                                           if native.is_restart(ball.frames, i)), None),
                             h.STATE_TIMEOUT, 0.005)
            game.x("xdotool", "keydown", "space")
            try:
                # The first frame that the jump lifts, then at once the pause; unless the ball
                # has left the free stretch first (a busy machine was late to press).
                def lifted_or_gone():
                    frames = ball.read()
                    if any(native.is_lifted(frames, i) for i in range(restart + 1, len(frames))):
                        return "lifted"
                    return "gone" if len(frames) > restart + FREE_FRAMES else None
                if h.poll("the jump to lift the ball", lifted_or_gone, h.STATE_TIMEOUT,
                          0.002) == "gone":
                    misses.append("no jump on the free stretch after the restart")
                    continue
                paused_at = time.monotonic()
                try:
                    quiet_from = pause()
                    # The pause itself, what the test is about: 3 s, and from the time the game
                    # may make no frames, at least QUIET_SECONDS, its processor time counted.
                    time.sleep(max(0.0, quiet_from - time.monotonic()))
                    cpu_before = game.cpu_seconds()
                    time.sleep(max(0.0, paused_at + PAUSE_SECONDS - time.monotonic(),
                                   quiet_from + QUIET_SECONDS - time.monotonic()))
                    used = game.cpu_seconds() - cpu_before
                finally:
                    resumed_at = time.monotonic()
                    resume()  # also after a failure, for the checks that follow
            finally:
                game.x("xdotool", "keyup", "space")
            frames = ball.wait_frames(len(ball.read()) + 2, f"after the pause ({name})")
            # The first frame timed by a reading of the clock after the pause (a stop can fall
            # between a frame's reading and its drawing: that frame's time is from before).
            after = next(i for i in range(restart + 1, len(frames))
                         if frames[i].clock > resumed_at)
            gap = frames[after].clock - frames[after - 1].clock
            made = [f.index for f in frames if quiet_from <= f.upload <= resumed_at]
            self.assertEqual(len(made), 0, f"frames made while {name}, in the "
                             f"{resumed_at - quiet_from:.1f} s up to the end of the pause: "
                             f"{made[:3]}...{made[-3:]}")
            dx, dy = native.move(frames, after)
            y = frames[after].y
            lifts = [round(native.move(frames, i)[1], 4) for i in range(restart + 1, after + 1)]
            h.log(f"{name}: frames {restart}..{after} after the restart lifted the ball "
                  f"{lifts}; {gap:.2f} s before frame {after}")
            # The jump's frames are the ten after the frame that saw the press, the first of
            # them the first to lift the ball (the pause came after it); frames while minimised
            # count, with no time. Was the frame after the pause one of them?
            first_lift = next(i for i in range(restart + 1, after + 1)
                              if native.is_lifted(frames, i))
            if after - first_lift >= native.JUMP_FRAMES or after > restart + FREE_FRAMES:
                # The jump was over when the pause took hold, or the ball past the free stretch.
                misses.append(lifts)
                continue
            self.assertTrue(native.near(dx, native.DRIFT, frames[after].x),
                            f"the ball moves freely on the stretch after a restart: {dx}")
            self.assertTrue(native.near(dy, native.lift(native.FRAME_SECONDS), y),
                            f"the frame after {PAUSE_SECONDS:g} s {name}, jump frame "
                            f"{after - first_lift + 1}, lifted the ball {dy:.6f}: a frame of "
                            f"1/60 s lifts it {native.lift(native.FRAME_SECONDS):.6f}, one of no "
                            f"time {native.lift(0):.1f}, one of the whole pause "
                            f"{native.lift(gap):.1f}")
            return resumed_at - quiet_from, used
        self.fail(f"the pause never landed in a jump in {PAUSE_TRIES} tries; the lifts of the "
                  f"frames from each restart to the first frame after the pause: {misses}")


if __name__ == "__main__":
    unittest.main()
