# A lost GPU is not the end of the game: the WebGL context is lost mid-play (as a GPU reset or a
# phone reclaiming a background tab's GPU does; WEBGL_lose_context stands in) and given back. The
# game's frames go on throughout with no error, no box and no end; once the context is back the
# layer has made every buffer, vertex array, shader and program again under the game's names, so
# the picture comes back at once, and a frame after it makes the double's calls for that frame.
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

import page as p
import test_scene  # the e2e tests' picture method and tolerance (tests/e2e)
import twin  # tests/e2e
import webgl_twin

AFTER = 3  # frames recorded from the restore on: the first has the restore's own calls

LOSE = """
const gl = document.getElementById('kelvo-canvas').getContext('webgl2');
window.__lose = gl.getExtension('WEBGL_lose_context');
window.__lost = false;
gl.canvas.addEventListener('webglcontextlost', () => { window.__lost = true; });
window.__lose.loseContext();
"""
# When the context comes back (before the page's own listener rebuilds), objects get their numbers
# anew, so the restored ones have their first roles, and the frames from then on are kept. The
# browser gives it back in a task of its own: a frame may come between the ask and the event.
RESTORE = """
const record = window.__kelvoGl;
window.addEventListener('webglcontextrestored', () => {
  record.renumber();
  record.mark = window.__kelvoProbe.animationFrames;
}, true);
window.__lose.restoreContext();
"""


# What the game set of WebGL's state, between two frames (objects by whether there is one).
STATE = """
const gl = document.getElementById('kelvo-canvas').getContext('webgl2');
const names = ['CULL_FACE', 'DEPTH_TEST', 'BLEND', 'DEPTH_FUNC', 'DEPTH_WRITEMASK',
               'BLEND_SRC_RGB', 'BLEND_DST_RGB', 'COLOR_CLEAR_VALUE', 'DEPTH_CLEAR_VALUE',
               'ACTIVE_TEXTURE', 'VIEWPORT', 'CURRENT_PROGRAM', 'VERTEX_ARRAY_BINDING',
               'ARRAY_BUFFER_BINDING'];
const state = {};
for (const name of names) {
  const value = gl.getParameter(gl[name]);
  state[name] = value && typeof value === 'object' && !ArrayBuffer.isView(value) ? 'an object'
              : ArrayBuffer.isView(value) ? Array.from(value) : value;
}
return state;
"""


class ContextLossTest(unittest.TestCase):
    def test_a_lost_context_comes_back_and_the_game_plays_on(self):
        with p.Server() as server, \
                p.Browser(extra_probe=webgl_twin.recorder(1, AFTER)) as b:
            b.open(server.url())
            b.wait_drawn()
            before = b.js(STATE)
            b.js(LOSE)
            p.wait_for(lambda: b.js("return window.__lost;"), "the context to be lost")
            b.wait_swaps(b.swaps() + 30)  # frames go on without a GPU
            b.js(RESTORE)
            p.wait_for(lambda: len(b.js("return window.__kelvoGl.marked;")) == AFTER,
                       "frames after the restore")
            marked = b.js("return window.__kelvoGl.marked;")
            self.assertEqual(b.js(STATE), before, "the state the game set, after the restore")
            b.wait_steady(lambda image: image.digest(), "a still picture, the ball gone from view")
            shot = b.canvas_image()
            self.assertIsNone(b.exit_code())
            self.assertIsNone(b.dialog())
            self.assertEqual(b.debug_lines(), [], "the game reported a failure")
            b.click_close()
            self.assertEqual(b.wait_exit(), 0)

        reference = p.harness.read_png(test_scene.REFERENCE)
        differing = test_scene.differing_pixels(shot, reference)
        self.assertLessEqual(differing, test_scene.MOST_DIFFERENT_PIXELS * shot.width * shot.height,
                             f"{differing} pixels differ from {test_scene.REFERENCE.name}")
        first = marked[0]
        self.assertTrue(any(name == "drawElements" for name, _, _ in first["calls"]),
                        "the first frame after the restore drew nothing")
        self.assertLessEqual(first["animationFrames"], 3,
                             "animation frames from the restore to the picture")

        # The frame after the restore's, against the double's same frame: with no input the
        # game's state in a frame does not depend on the time frames took.
        frame = marked[1]["frame"]
        with tempfile.TemporaryDirectory(prefix="kelvo-web-context-") as work:
            host_calls = Path(work) / "host.calls"
            done = subprocess.run([os.environ["KELVO_GL_RECORDER"],
                                   os.environ["KELVO_GAME_DATA_DIR"], str(frame), str(host_calls)],
                                  capture_output=True, text=True, timeout=300)
            self.assertEqual(done.returncode, 0, f"the recorder failed:\n{done.stderr}")
            with open(host_calls) as lines:
                double = twin.split_frames(lines, twin.read_hex_blob, frame,
                                           webgl_twin.BitNormaliser(twin.read_hex_blob))
        # The restore's calls give the restored objects their roles, as the start-up did.
        web = webgl_twin.canonical([marked[0]["calls"], marked[1]["calls"]],
                                   webgl_twin.BitNormaliser(twin.read_hex_blob),
                                   webgl_twin.WebGlTranslator(restore=True))
        difference = twin.first_difference(f"frame {frame}, the second after the restore",
                                           web[1], double.leading[frame - 1])
        if difference:
            self.fail("after the restore the page's calls differ from the double's\n" +
                      difference.replace("real game (Mesa)", "page (WebGL)"))


    def test_a_game_that_quits_while_its_context_is_lost_ends_as_ever(self):
        # Lost while the quit question is up, so that no frame reads the lost context's error
        # first: the release calls that follow the Yes meet it, and none of that is the game's
        # failure.
        with p.Server() as server, p.Browser() as b:
            b.open(server.url())
            b.wait_drawn()
            b.tap("Escape")
            b.wait_dialog()
            b.js(LOSE)
            p.wait_for(lambda: b.js("return window.__lost;"), "the context to be lost")
            b.answer(accept=True)
            self.assertEqual(b.wait_exit(), 1)
            self.assertEqual(b.debug_lines(), [], "the game reported a failure")

if __name__ == "__main__":
    unittest.main()
