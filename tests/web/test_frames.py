# The pace of the game's frames on displays of every rate, and a hidden page's time. The rules
# move the ball by a fixed step each frame, so frames must come at 60 a second at most: on a
# faster display a game frame waits for the first animation frame at or after the next 1/60 s
# tick; on a display of 60 Hz or slower every animation frame is a game frame. Headless Chromium
# draws at 60 a second whatever its flags, so other displays are stood in for
# (page.display_stand_in). The schedule and the clock are platform/frame_pace.h's, held in detail
# by the host tests; these hold the page to them. The page's frames are its own count
# (Module.swaps); an animation frame the page let pass is a request of one that is not a swap.
import time
import unittest

import page as p

# The rules: a jump lifts the ball at 24 units a second (times the frame's time) for ten frames.
JUMP_SPEED = 24.0


# Blocks the page for 0.5 s, then counts the game's frames over the next 0.25 s of its time.
STALL = """
const start = performance.now();
while (performance.now() - start < 500) {}
const swaps = window.__kelvoProbe.swaps;
window.__afterStall = null;
setTimeout(() => { window.__afterStall = [window.__kelvoProbe.swaps - swaps]; }, 250);
"""


class FramesTest(unittest.TestCase):
    def play(self, hertz=None, probe="", every_tick=False):
        self.server = p.Server().__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        stand_in = p.display_stand_in(hertz, every_tick) if hertz else ""
        self.browser = p.Browser(extra_probe=stand_in + probe).__enter__()
        self.addCleanup(self.browser.__exit__, None, None, None)
        self.browser.open(self.server.url())
        self.browser.wait_swaps(10)
        return self.browser

    def counters(self):
        return self.browser.js("const q = window.__kelvoProbe;"
                               "return [q.swaps, q.requests, q.animationFrames, performance.now(),"
                               "        q.displayTime || 0];")

    def over(self, seconds):
        """The game's frames, the animation frames it let pass, and the display's frames, over
        `seconds` of the page's time."""
        swaps0, requests0, frames0, t0, _ = self.counters()
        time.sleep(seconds)
        swaps1, requests1, frames1, t1, _ = self.counters()
        swaps, requests = swaps1 - swaps0, requests1 - requests0
        return swaps, requests - swaps, frames1 - frames0, (t1 - t0) / 1000.0

    def test_a_240_hz_display_gets_60_game_frames_a_second(self):
        # Every tick of the display, in its own time: a busy machine that draws slower than 60
        # frames a second only stretches that time, so the rate is the pacing's alone.
        self.play(hertz=240, every_tick=True)
        swaps0, requests0, _, _, shown0 = self.counters()
        p.wait_for(lambda: self.counters()[4] - shown0 >= 5000, "5 s of the display's ticks",
                   timeout=max(p.STATE_TIMEOUT, 120))
        swaps1, requests1, _, _, shown1 = self.counters()
        swaps, seconds = swaps1 - swaps0, (shown1 - shown0) / 1000.0
        rate = swaps / seconds
        self.assertGreaterEqual(rate, 55, f"{swaps} game frames in {seconds:.2f} s")
        self.assertLessEqual(rate, 65, f"{swaps} game frames in {seconds:.2f} s")
        passed = (requests1 - requests0) - swaps
        self.assertGreater(passed, swaps, "animation frames between game frames were not let pass")

    def test_after_a_stall_frames_keep_the_pace_with_no_burst(self):
        # A stall of half a second (a long task on the page) on a 240 Hz display: the frames
        # after it keep the pace, with no burst to make up the missed ones.
        self.play(hertz=240)
        self.browser.js(STALL)
        after, = p.wait_for(lambda: self.browser.js("return window.__afterStall;"),
                            "a quarter of a second after the stall")
        self.assertLessEqual(after, 60 * 0.25 + 2, f"{after} game frames in the 0.25 s after it")

    def test_at_60_hz_and_slower_every_animation_frame_is_a_game_frame(self):
        for hertz in (None, 50):  # Chromium's own display, then a 50 Hz one
            with self.subTest(display=hertz or "Chromium's own"):
                self.play(hertz=hertz)
                swaps, passed, frames, seconds = self.over(3)
                self.assertGreater(swaps, 10 * seconds, "the game made hardly any frames")
                # A few timer jitters of Chromium's own clock at most; none at 50 Hz.
                self.assertLessEqual(passed, 0 if hertz else swaps // 100,
                                     f"{passed} of {frames} animation frames were let pass")
                self.doCleanups()

    def test_the_frame_after_a_hidden_page_is_an_ordinary_frame(self):
        b = self.play(probe=p.BALL_PROBE)
        for _ in range(5):
            b.wait_free_run()  # no box in the jump's way
            since = b.swaps()
            b.key_down("Space")  # held: one jump, then the ball sinks
            try:
                # Another tab in front at once, while the jump's ten frames go on, for 3 s.
                other = b.cdp("Target.createTarget", {"url": "about:blank"})
                p.wait_for(lambda: b.js("return document.visibilityState;") == "hidden",
                           "the page to be hidden")
                hidden_at = b.swaps()  # the number of the first frame after the page is back
                time.sleep(3)
                self.assertLessEqual(b.swaps(), hidden_at + 1, "frames went on while hidden")
                b.cdp("Target.closeTarget", {"targetId": other["targetId"]})
                b.wait_swaps(hidden_at + 12)
            finally:
                b.key_up("Space")
            steps = moves(b.ball(since))
            if any(step > 0 for frame, step in steps if frame < hidden_at) and \
                    any(step > 0 for frame, step in steps if frame >= hidden_at):
                break  # hidden in the middle of the jump
            b.wait_swaps(b.swaps() + 15)  # that jump is over: another
        else:
            self.fail("the page was never hidden in the middle of a jump")
        # The frame after the page was shown again is an ordinary frame of exactly 1/60 s (in
        # the clock's whole microseconds), however long the switch back took (0.28 s once under
        # load): the jump lifts the ball by 24 units a second for it, less its sinking. A frame
        # that counted the 3 hidden seconds would throw it up by some 72 units.
        back = dict(steps)[hidden_at]
        ordinary = JUMP_SPEED * (1000000 // 60) / 1e6 - p.SINK
        self.assertAlmostEqual(back, ordinary, delta=0.001,
                               msg=f"the frame after the page was shown again (frame {hidden_at}) "
                                   f"of {steps}")
        self.assertLess(max(abs(step) for _, step in steps), JUMP_SPEED, f"{steps}")


def moves(places):
    """[(frame, the ball's rise since the frame before)] of frames {frame: (x, y, z)}."""
    return [(frame, places[frame][1] - places[frame - 1][1])
            for frame in sorted(places) if frame - 1 in places]


if __name__ == "__main__":
    unittest.main()
