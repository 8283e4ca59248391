# A game controller with the Gamepad API's standard mapping, stood in for by a scripted
# navigator.getGamepads(): the bottom face button is Space, the D-pad and the left stick are the
# arrows, Start is Escape, all read once a frame into the key table (platform/controllers.h); in a
# message box the D-pad moves between the buttons and the bottom face button answers, and a button
# still held as the box closes acts in the game only once let go. The ball's moves are read from
# the game's own uploads (page.BALL_PROBE).
import unittest

import page as p

QUIT_QUESTION = "Exit Program?\n\nAre you sure you want to quit?"
A, START, D_LEFT, D_RIGHT, D_DOWN = 0, 9, 14, 15, 13

# One pad, all buttons up and the sticks centred until a test moves them (window.__pad).
PAD = r"""
(() => {
  const button = () => ({pressed: false, touched: false, value: 0});
  window.__pad = {id: 'Stand-in controller (STANDARD GAMEPAD)', index: 0, connected: true,
                  mapping: 'standard', timestamp: 0, axes: [0, 0, 0, 0],
                  buttons: Array.from({length: 17}, button)};
  navigator.getGamepads = () => [window.__pad, null, null, null];
})();
"""


class ControllerTest(unittest.TestCase):
    def setUp(self):
        self.server = p.Server().__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        self.browser = p.Browser(extra_probe=p.BALL_PROBE + PAD).__enter__()
        self.addCleanup(self.browser.__exit__, None, None, None)
        self.browser.open(self.server.url())
        self.browser.wait_drawn()

    def button(self, index, down):
        self.browser.js("const b = window.__pad.buttons[arguments[0]];"
                        "b.pressed = b.touched = arguments[1]; b.value = arguments[1] ? 1 : 0;",
                        index, down)

    def stick(self, x, y):
        self.browser.js("window.__pad.axes[0] = arguments[0]; window.__pad.axes[1] = arguments[1];",
                        x, y)

    def answer_no(self):
        """Moves the quit question's focus from Yes to No with the D-pad and answers with A, which
        stays held."""
        b = self.browser
        self.button(D_RIGHT, True)
        p.wait_for(lambda: ("No", True) in b.dialog_buttons(), "No to have the focus")
        self.button(D_RIGHT, False)
        self.button(A, True)
        p.wait_for(lambda: b.dialog() is None, "the box to close")

    def held(self, press, release):
        """The ball's moves over a few frames of a run's free stretch with `press` held."""
        b = self.browser
        b.wait_free_run()
        since = b.swaps()
        press()
        try:
            b.wait_swaps(since + 8)
        finally:
            release()
        return p.moves(b.ball(since + 2))

    def test_buttons_d_pad_and_stick_play_as_their_keys(self):
        cases = (
            ("A", "Jump", lambda down: self.button(A, down)),
            ("D-pad right", "Right", lambda down: self.button(D_RIGHT, down)),
            ("D-pad down", "Down", lambda down: self.button(D_DOWN, down)),
            ("left stick left", "Left", lambda down: self.stick(-1.0 if down else 0.0, 0.0)),
        )
        for name, key, hold in cases:
            seen = self.held(lambda: hold(True), lambda: hold(False))
            self.assertTrue(any(p.EFFECTS[key](dx, dy) for _, dx, dy in seen), f"{name}: {seen}")

    def test_start_asks_the_quit_question_which_the_controller_answers(self):
        b = self.browser
        self.button(A, True)  # held since before the box: answers nothing
        b.wait_swaps(b.swaps() + 3)
        self.button(START, True)
        self.assertEqual(b.wait_dialog(), QUIT_QUESTION)
        swapped = b.swaps()
        frames = b.probe("animationFrames")
        p.wait_for(lambda: b.probe("animationFrames") >= frames + 10, "animation frames")
        self.assertEqual((b.dialog(), b.swaps()), (QUIT_QUESTION, swapped))
        self.button(A, False)
        self.button(START, False)
        self.answer_no()
        self.button(A, False)
        b.wait_swaps(b.swaps() + 30)
        self.assertIsNone(b.exit_code(), "No ended the game")
        self.button(START, True)  # again, and Yes this time
        self.assertEqual(b.wait_dialog(), QUIT_QUESTION)
        self.button(START, False)
        self.button(A, True)
        self.assertEqual(b.wait_exit(), 1)

    def test_the_button_that_answers_a_box_acts_in_the_game_only_once_let_go(self):
        # A, which answers No, is still held as the box closes: it does not also jump. Let go
        # and pressed again, it does.
        b = self.browser
        b.wait_free_run()
        self.button(START, True)
        self.assertEqual(b.wait_dialog(), QUIT_QUESTION)
        self.button(START, False)
        self.answer_no()
        closed = b.swaps()
        b.wait_swaps(closed + 15)
        held = p.moves(b.ball(closed))
        self.assertFalse(any(p.EFFECTS["Jump"](dx, dy) for _, dx, dy in held),
                         f"the answer jumped: {held}")
        self.button(A, False)
        b.wait_swaps(b.swaps() + 3)
        again = b.swaps()
        self.button(A, True)
        b.wait_swaps(again + 8)
        self.button(A, False)
        seen = p.moves(b.ball(again))
        self.assertTrue(any(p.EFFECTS["Jump"](dx, dy) for _, dx, dy in seen), f"{seen}")


# A page whose permissions policy denies controllers: getGamepads throws (Chromium's
# SecurityError).
DENIED = r"""
navigator.getGamepads = () => {
  throw new DOMException('Use of the Gamepad API is disallowed', 'SecurityError');
};
"""


class DeniedControllersTest(unittest.TestCase):
    def test_a_page_denied_controllers_plays_on_without_them(self):
        server = p.Server().__enter__()
        self.addCleanup(server.__exit__, None, None, None)
        b = p.Browser(extra_probe=DENIED).__enter__()
        self.addCleanup(b.__exit__, None, None, None)
        b.open(server.url())
        b.wait_drawn()
        b.wait_swaps(b.swaps() + 30)
        self.assertEqual(b.ask_with_escape(False), QUIT_QUESTION)
        b.wait_swaps(b.swaps() + 30)
        self.assertIsNone(b.exit_code())
        self.assertEqual([line for line in b.console() if line[0] == "error"], [])


if __name__ == "__main__":
    unittest.main()
