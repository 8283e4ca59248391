# The page's layer checked against the double, call for call: the OpenGL and WGL calls of the
# game's start-up, every frame recorded and its shutdown, as the page made them in WebGL
# (webgl_twin.py reads them back), must be the double's calls for the same data (tests/twin's
# recorder), with objects and rendering contexts by role, uniform locations by name and floats
# bit for bit (tests/e2e/twin.py compares). webgl_twin.py lists the differences WebGL itself makes,
# the only ones let through.
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

import page as p
import twin  # tests/e2e
import webgl_twin

FRAMES = 3  # start-up with the first frame, then frames 2 and 3


class TwinTest(unittest.TestCase):
    def test_gl_calls_match_the_double(self):
        recorder = os.environ["KELVO_GL_RECORDER"]
        data_folder = os.environ["KELVO_GAME_DATA_DIR"]
        with tempfile.TemporaryDirectory(prefix="kelvo-web-twin-") as work:
            host_calls = Path(work) / "host.calls"
            done = subprocess.run([recorder, data_folder, str(FRAMES), str(host_calls)],
                                  capture_output=True, text=True, timeout=120)
            self.assertEqual(done.returncode, 0, f"the recorder failed:\n{done.stderr}")
            with open(host_calls) as lines:
                double = twin.split_frames(lines, twin.read_hex_blob, FRAMES,
                                           webgl_twin.BitNormaliser(twin.read_hex_blob))

        with p.Server() as server, \
                p.Browser(extra_probe=webgl_twin.recorder(FRAMES)) as browser:
            browser.open(server.url())
            browser.wait_swaps(FRAMES + 1)
            browser.click_close()
            self.assertEqual(browser.wait_exit(), 0)
            self.assertEqual(browser.debug_lines(), [])
            recorded = browser.js("return window.__kelvoGl;")
        self.assertEqual(len(recorded["sections"]), FRAMES)

        web = webgl_twin.canonical(recorded["sections"] + [recorded["current"]],
                                   webgl_twin.BitNormaliser(twin.read_hex_blob),
                                   webgl_twin.WebGlTranslator())
        sections = [("start-up (the nine loads) and the first frame", web[0], double.leading[0])]
        sections += [(f"frame {n + 1}", web[n], double.leading[n]) for n in range(1, FRAMES)]
        sections.append(("shutdown (after the last frame)", web[-1], double.shutdown))
        for section, web_calls, double_calls in sections:
            self.assertTrue(web_calls, f"no WebGL calls recorded in {section}")
            difference = twin.first_difference(section, web_calls, double_calls)
            if difference:
                self.fail("the page's calls differ from the double's\n" +
                          difference.replace("real game (Mesa)", "page (WebGL)"))


if __name__ == "__main__":
    unittest.main()
