# Every failure-path row that data files alone produce, played in the browser: the page gets the
# row's data folder as its data package, and must end as the host's row says: the same console
# lines (up to the driver's own log), the same boxes with the same texts (the page's own dialogs,
# never the browser's), and the exit code.
import json
import os
import tempfile
import unittest
from pathlib import Path

import page as p
import test_twin  # the Wine twins' reading of a driver's log (tests/e2e)


# Where WebGL2's rules (those of OpenGL ES 3.0) part from desktop OpenGL's, a row ends otherwise
# in the page, and its ending here says how. A desktop compatibility context links a program that
# has only a fragment shader (vertex processing then falls back to the fixed pipeline), so the
# host and Windows play on with a program that draws nothing; WebGL2 refuses to link it. A
# desktop compiler takes a shader without main and only the link fails; WebGL2's refuses to
# compile it. In both cases the program's uniform look-ups on an unlinked program then raise an
# error that the next checked call reports, and the game does not start: a box says why.
LINK_FAILED = "The program failed to link:\n"
UNLINKED_LOOKUPS = "OpenGL failed to get an unused vertex array ID: invalid operation"


def webgl_ending(expected):
    """The ending a row has in the page: the host's, or the one WebGL2's rules give."""
    row, first = expected["row"], (expected["debug"] or [""])[0]
    if row in ("Damaged_shaderSource", "Missing_scene_frag", "Missing_scene_vert"):
        debug = [first, LINK_FAILED, UNLINKED_LOOKUPS]
    elif row == "Unlinkable_shaderSource":
        debug = ["The vertex shader failed to compile:\n", LINK_FAILED, UNLINKED_LOOKUPS]
    else:
        return expected
    return dict(expected, exit_code=-1, debug=debug, boxes=[p.STARTUP_FAILURE_CAPTION],
                box_texts=["Kelvo could not start, so it will close now.\n\n" + debug[0]])


def comparable_box(text):
    """A box's text up to a driver's own log."""
    for sentence in test_twin.LOG_SENTENCES:
        at = text.find(sentence)
        if at >= 0:
            return text[:at + len(sentence)] + "<the driver's log>"
    return text


def play(browser, server):
    """Plays the page as a player would: a box (an error box: its icon, and OK focused) is
    answered with Escape, which a box with only OK takes as OK, and a game that draws is closed
    with the close control once it has swapped a frame. Returns (code, boxes, lines, the
    browser's own dialogs the page asked for)."""
    browser.open(server.url())
    boxes, closed = [], [False]

    def step():
        text = browser.dialog()
        if text is not None:
            icon = browser.js("return document.getElementById('kelvo-dialog-icon').className;")
            buttons = browser.dialog_buttons()
            boxes.append(text if (icon, buttons) == ("error", [("OK", True)]) else
                         f"{text} (icon {icon!r}, buttons {buttons})")
            browser.tap("Escape")
            p.wait_for(lambda: browser.dialog() != text, "the box to close")
            return False
        if browser.exit_code() is not None:
            return True
        if not closed[0] and browser.swaps() >= 1:
            browser.click_close()
            closed[0] = True
        return False
    p.poll("the row's run to end", step)
    return browser.exit_code(), boxes, browser.debug_lines(), browser.browser_dialogs()


class FailureRowsTest(unittest.TestCase):
    def test_data_file_failures_end_as_on_the_host(self):
        rows_dir = Path(os.environ.get("KELVO_FAILURE_ROWS", ""))
        rows = sorted(path.parent for path in rows_dir.glob("*/expected.json"))
        self.assertTrue(rows, f"no failure rows in {rows_dir!s} (twin.failure_rows writes them)")
        problems = []
        with p.Browser() as browser, tempfile.TemporaryDirectory() as work:
            for row in rows:
                expected = webgl_ending(json.loads((row / "expected.json").read_text()))
                overrides = p.pack_data(row / "data", Path(work) / row.name)
                with p.Server(overrides=overrides) as server:
                    code, boxes, lines, native = play(browser, server)
                    served = [path for _, path, _ in server.requests]
                    # A later row's server may get this port again: nothing of this row's page
                    # (its service worker and cache) may answer for it.
                    browser.cdp("Storage.clearDataForOrigin",
                                {"origin": server.origin, "storageTypes": "all"})
                problems += self.disagreements(expected, code, boxes, lines)
                if native:
                    problems.append(f"{row.name}: the page used the browser's {native}")
                if "/kelvo.data" not in served:
                    problems.append(f"{row.name}: the page never asked for its data package")
        if problems:
            self.fail("runs in the browser that end otherwise than their host rows:\n" +
                      "\n".join(problems))

    @staticmethod
    def disagreements(expected, code, boxes, lines):
        row = expected["row"]
        found = []
        if code != expected["exit_code"]:
            found.append(f"{row}: exit code {code}, the host row's {expected['exit_code']}")
        wanted = [test_twin.comparable(m) for m in expected["debug"]]
        if [test_twin.comparable(m) for m in lines] != wanted:
            found.append(f"{row}: console\n    in the page: {lines}\n"
                         f"    host row:    {expected['debug']}")
        wanted_boxes = [f"{caption}\n\n{text}"
                        for caption, text in zip(expected["boxes"], expected["box_texts"])]
        if list(map(comparable_box, boxes)) != list(map(comparable_box, wanted_boxes)):
            found.append(f"{row}: boxes {boxes}, the host row's {wanted_boxes}")
        return found


if __name__ == "__main__":
    unittest.main()


class NoWebGl2Test(unittest.TestCase):
    def test_a_browser_without_webgl_2_says_so_beside_the_games_box(self):
        failure = "Windows failed to create an OpenGL rendering context: " \
                  "The request is not supported.\r\n"
        with p.Server() as server, p.Browser(flags=["--disable-webgl2"]) as browser:
            code, boxes, lines, native = play(browser, server)
            note = browser.js("const n = document.getElementById('kelvo-no-webgl');"
                              "return n.hidden ? null : n.textContent.replace(/\\s+/g, ' ');")
        self.assertEqual(code, -1)
        self.assertEqual(lines, [failure])
        self.assertEqual(boxes, [f"{p.STARTUP_FAILURE_CAPTION}\n\nKelvo could not start, so it "
                                 f"will close now.\n\n{failure}"])
        self.assertEqual(native, [])
        self.assertIsNotNone(note, "the page does not say what the browser lacks")
        for words in ("no WebGL 2", "another browser", "hardware acceleration"):
            self.assertIn(words, note)
