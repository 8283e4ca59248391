# The game's message boxes as the page's own dialogs, held to what the Windows box does: its
# caption, text, icon and buttons, the default button focused, Tab and the arrows between the
# buttons, Enter, Space and the buttons' letters answering, Escape answering nothing in a Yes/No
# box; the game waits meanwhile; the key that opened a box answers nothing with its auto-repeat
# or its release. The browser's own dialogs are never used.
import unittest

import page as p

QUIT_QUESTION = "Exit Program?\n\nAre you sure you want to quit?"


class DialogTest(unittest.TestCase):
    def setUp(self):
        self.server = p.Server().__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        self.browser = p.Browser().__enter__()
        self.addCleanup(self.browser.__exit__, None, None, None)

    def ask(self):
        """A fresh game, asked the quit question by an Escape held down, auto-repeating and let
        go only after the box is up, as a player's slow press does, and an Enter held from
        before repeating into the box."""
        b = self.browser
        b.open(self.server.url())
        b.wait_drawn()
        b.key_down("Escape")
        self.assertEqual(b.wait_dialog(), QUIT_QUESTION)
        b.key_event("rawKeyDown", "Escape", repeat=True)
        b.key_up("Escape")
        # Nor does a key held since before it, whose auto-repeat reaches the box.
        b.key_event("rawKeyDown", "Enter", repeat=True)
        return b

    def still_asking(self):
        """The box is still open some animation frames later, and the game has waited."""
        b = self.browser
        swapped, frames = b.swaps(), b.probe("animationFrames")
        p.wait_for(lambda: b.probe("animationFrames") >= frames + 10, "animation frames")
        self.assertEqual(b.dialog(), QUIT_QUESTION)
        self.assertEqual(b.swaps(), swapped, "the game made frames while its box was open")

    def test_the_quit_question_is_the_windows_box(self):
        b = self.ask()
        self.still_asking()  # the opening key's repeat and release answered nothing
        self.assertEqual(b.dialog_buttons(), [("Yes", True), ("No", False)])
        self.assertEqual(b.js("return document.getElementById('kelvo-dialog-icon').className;"),
                         "question")
        b.tap("Escape")  # a Yes/No box has no answer for Escape
        self.still_asking()
        for key, modifiers, focused in (("Tab", 0, "No"), ("Tab", 0, "Yes"),
                                        ("Tab", p.SHIFT, "No"), ("Right", 0, "Yes"),
                                        ("Left", 0, "No")):
            b.key_event("rawKeyDown", key, modifiers)
            b.key_event("keyUp", key, modifiers)
            self.assertEqual([label for label, has in b.dialog_buttons() if has], [focused],
                             f"after {key}")
        b.tap("Enter")  # on No: the game plays on
        p.wait_for(lambda: b.dialog() is None, "the box to close")
        swapped = b.swaps()
        b.wait_swaps(swapped + 30)
        self.assertIsNone(b.exit_code())
        self.assertEqual(b.js("return document.activeElement.id;"), "kelvo-canvas")
        self.assertEqual(b.browser_dialogs(), [])

    def test_yes_by_click_enter_space_or_its_letter_ends_with_1(self):
        ways = {
            "click": lambda b: b.answer(accept=True),
            "Enter": lambda b: b.tap("Enter"),
            "Space": lambda b: b.tap("Space"),
            "Y": lambda b: b.tap("Y"),
        }
        for way, answer in ways.items():
            with self.subTest(way=way):
                b = self.ask()
                answer(b)
                self.assertEqual(b.wait_exit(), 1)
                self.assertEqual(b.browser_dialogs(), [])

    def test_no_by_click_or_its_letter_plays_on(self):
        for way, answer in (("click", lambda b: b.answer(accept=False)),
                            ("N", lambda b: b.tap("N"))):
            with self.subTest(way=way):
                b = self.ask()
                answer(b)
                p.wait_for(lambda: b.dialog() is None, "the box to close")
                b.wait_swaps(b.swaps() + 30)
                self.assertIsNone(b.exit_code())

    def test_a_space_pressed_before_the_box_opened_answers_nothing(self):
        # A Space held for a jump when the box opens: its release must not press the focused
        # button (on Windows a button acts on a Space that went down on it).
        b = self.browser
        b.open(self.server.url())
        b.wait_drawn()
        b.key_down("Space")
        b.key_down("Escape")
        self.assertEqual(b.wait_dialog(), QUIT_QUESTION)
        b.key_up("Space")
        b.key_up("Escape")
        self.still_asking()


if __name__ == "__main__":
    unittest.main()
