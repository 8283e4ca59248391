# End-to-end checks of the game's message boxes beyond the mouse that the shell tests answer
# them with: the keys of a Windows box (run on both targets, so that the native game's own box is
# held to Wine's), and on the native game Escape on a Yes/No box, a touch and a long failure
# text.
import os
import tempfile
import unittest
from pathlib import Path

import harness as h
from test_scene import STARTUP_FAILURE_CAPTION, remove


class BoxTest(unittest.TestCase):
    def test_keys_answer_the_quit_box(self):
        with h.Game() as game:
            win = game.wait_window()
            game.wait_drawn(win)
            # Each answers No: the box goes, the game plays on and asks again.
            for keys in (["n"], ["Tab", "Return"], ["Right", "space"]):
                with self.subTest(keys=keys):
                    game.key(win, "Escape")
                    box = game.wait_window(h.QUIT_CAPTION)
                    game.key(box, *keys)
                    game.wait_window_gone(box)
            game.stays_running(2)
            # Return takes the default, Yes, whichever button had the focus in the last box.
            game.key(win, "Escape")
            game.key(game.wait_window(h.QUIT_CAPTION), "Return")
            self.assertEqual(game.wait_exit(), 1)
            self.assertEqual(game.crash_report(), "", "the game crashed")

    def test_escape_answers_a_box_with_just_ok(self):
        with h.Game(prepare=remove("data/obs.mesh")) as game:
            box = game.wait_window(STARTUP_FAILURE_CAPTION)
            game.key(box, "Escape")
            self.assertEqual(game.wait_exit(), 255)
            self.assertEqual(game.crash_report(), "", "the game crashed")


def shader_log_longer_than_the_screen(folder):
    """A fragment shader whose driver's log is taller and one of whose lines is wider than the
    screen, and a material file gone, so that the scene fails after it: the start-up box then
    shows the first message, the shader's, with the log appended."""
    shader = folder / "data/shaders/fade.frag"
    name = "an_identifier_longer_than_any_line_of_the_box_" * 6
    errors = "".join(f"    float v{i} = undeclared{i} * 2.0;\n" for i in range(60))
    shader.write_text(shader.read_text().replace(
        "void main()", f"float broken()\n{{\n{errors}    float w = {name};\n    return w;\n}}\n\n"
                       "void main()"))
    remove("data/Yellow.material")(folder)


class LinuxBoxTest(unittest.TestCase):
    """What only the native game's own box shows; CMake runs these on it alone."""

    def test_escape_leaves_a_box_without_cancel(self):
        # As Windows documents it: Escape answers only a box with Cancel, or with just OK.
        # (Wine 8 ends a Yes/No box on Escape, as if it had Cancel.)
        with h.Game(target="linux") as game:
            win = game.wait_window()
            game.wait_drawn(win)
            game.key(win, "Escape")
            # Were Escape to answer (No), the game would play on, and Return would reach it.
            game.key(game.wait_window(h.QUIT_CAPTION), "Escape", "Return")
            self.assertEqual(game.wait_exit(), 1)
            self.assertEqual(game.crash_report(), "", "the game crashed")

    def test_a_touch_answers_the_button_under_it(self):
        # Xvfb has no touch screen: tests/linux/touch.cpp, preloaded, taps for the test as SDL
        # reports a finger on the box.
        touch = Path(os.environ["KELVO_LINUX_GAME"]).resolve().parent / "libkelvo_touch.so"
        self.assertTrue(touch.is_file(), f"{touch} is built with the game (linux preset)")
        pipe_dir = tempfile.TemporaryDirectory(prefix="kelvo-touch-")
        self.addCleanup(pipe_dir.cleanup)
        pipe = Path(pipe_dir.name) / "taps"
        os.mkfifo(pipe)
        env = {"LD_PRELOAD": str(touch), "KELVO_TOUCH_PIPE": str(pipe)}
        with h.Game(target="linux", env=env) as game:
            win = game.wait_window()
            game.wait_drawn(win)

            def tap_then(button):
                """A tap on the box's text, which answers nothing, then one on the button."""
                game.key(win, "Escape")
                box = game.wait_window(h.QUIT_CAPTION)
                x, y, w, hgt = game.target.button_place(game, box, button)
                size = game.geometry(box)
                places = [(0.5, 0.4), ((x + w / 2) / size.width, (y + hgt / 2) / size.height)]
                with open(pipe, "w") as taps:
                    taps.write("".join(f"{px:.4f} {py:.4f}\n" for px, py in places))
                return box

            game.wait_window_gone(tap_then("No"))
            game.stays_running(2)
            tap_then("Yes")
            self.assertEqual(game.wait_exit(), 1)
            self.assertEqual(game.crash_report(), "", "the game crashed")

    def test_a_long_failure_text_wraps_inside_the_screen(self):
        with h.Game(target="linux", prepare=shader_log_longer_than_the_screen) as game:
            box = game.wait_window(STARTUP_FAILURE_CAPTION)
            size = game.geometry(box)
            width, height = game.xvfb.size
            self.assertTrue(0 <= size.x and size.x + size.width <= width and
                            0 <= size.y and size.y + size.height <= height,
                            f"the box {size} inside the {width}x{height} screen")
            # Grown for its text as far as the screen lets it, its OK button still in its place.
            self.assertGreater(size.width, width // 2)
            self.assertGreater(size.height, height // 2)
            game.answer(box, "OK")
            self.assertEqual(game.wait_exit(), 255)
            self.assertEqual(game.crash_report(), "", "the game crashed")


if __name__ == "__main__":
    unittest.main()
