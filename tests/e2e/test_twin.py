# The test double checked against the real system: the real game (the exe under Wine, or the
# native game) on Mesa beside the same game sources run through the double on the host (twin.py
# does the reading and comparing).
# - The OpenGL calls of a whole run (start-up, a frame, shutdown), traced with apitrace, must be
#   the double's: the same functions in the same order with the same arguments. Calls the double
#   has no twin of (WGL and GLX, the native game's glGetString for its renderer line) are not
#   compared.
# - Every failure-path row that data files alone can produce must end on the real system as the
#   host table says: the same debugger output (up to the driver's own logs) and exit code.
import json
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

import harness as h
import twin

GLXTRACE = twin.GLXTRACE
# The frames the host runs before the close; the real game runs many more. The third is the one
# compared: a steady frame, after the first. Its uniforms must match exactly: with no key held
# nothing the game sends depends on the frame time (the moves it scales by the time are zero),
# only on the number of frames.
HOST_FRAMES = 3
STEADY_FRAME = 3
# The sentences that a driver's own log follows; only the sentence is compared.
LOG_SENTENCES = ("The vertex shader failed to compile:\n",
                 "The fragment shader failed to compile:\n",
                 "The program failed to link:\n")


# Wine words some of the system's error texts otherwise than Windows, whose words the double
# gives: the host rows' messages are compared in Wine's words. The native game gives Windows'.
SYSTEM_TEXTS = {
    "wine": {"The system cannot find the file specified.\r\n": "File not found.\r\n"},
    "linux": {},
}


def in_target_words(message, target):
    for windows, own in SYSTEM_TEXTS[target.name].items():
        if message.endswith(windows):
            return message[:-len(windows)] + own
    return message


def required_path(variable):
    value = os.environ.get(variable)
    if not value:
        raise h.HarnessError(f"set {variable} (CMake sets it for the e2e.twin tests)")
    return Path(value)


def comparable(message):
    """A debugger message up to the driver's own log text, which Mesa and the double word
    differently."""
    for sentence in LOG_SENTENCES:
        if message.startswith(sentence):
            return sentence + "<the driver's log>"
    return message


def messages_agree(real, expected):
    if real.cut:  # Wine shortened it
        return comparable(expected).startswith(comparable(real.text)) or \
            expected.startswith(real.text)
    return comparable(real.text) == comparable(expected)


class TwinTest(unittest.TestCase):
    def test_gl_calls_match_the_double(self):
        target = h.target_named()
        exe = required_path(target.program_variable).resolve()
        recorder = required_path("KELVO_GL_RECORDER")
        self.assertTrue(GLXTRACE.is_file(), f"{GLXTRACE} is missing (package apitrace-tracers)")
        with tempfile.TemporaryDirectory(prefix="kelvo-twin-") as work:
            work = Path(work)
            # The double's run, on the data that the exe reads.
            host_calls = work / "host.calls"
            done = h.run([str(recorder), str(exe.parent), str(HOST_FRAMES), str(host_calls)],
                         check=False, timeout=120)
            self.assertEqual(done.returncode, 0, f"the recorder failed:\n{done.stderr}")

            # The real game's run, traced, until it has swapped enough frames; then Alt+F4.
            trace = work / "real.trace"
            env = {"LD_PRELOAD": str(GLXTRACE), "TRACE_FILE": str(trace),
                   **twin.swap_counting_env(target)}
            with h.Game(env=env) as game:
                win = game.wait_window()
                twin.wait_swaps(game, STEADY_FRAME, trace)
                game.key(win, "alt+F4")
                self.assertEqual(game.wait_exit(), 0)
                self.assertEqual(game.crash_report(), "", "the game crashed")
                self.assertEqual(game.debug_messages(), [])

            blobs = work / "blobs"
            blobs.mkdir()
            dump = work / "real.dump"
            with open(dump, "w") as out:
                done = subprocess.run(["apitrace", "dump", "--blobs", "--call-nos=no",
                                       "--arg-names=no", "--multiline=no", str(trace)],
                                      cwd=blobs, stdout=out, stderr=subprocess.PIPE, text=True,
                                      timeout=600)
            self.assertEqual(done.returncode, 0, f"apitrace dump failed:\n{done.stderr}")

            with open(dump) as lines:
                real = twin.split_frames(lines, twin.read_blob_from(blobs), STEADY_FRAME)
            with open(host_calls) as lines:
                double = twin.split_frames(lines, twin.read_hex_blob, STEADY_FRAME)

        self.assertEqual(double.swaps, HOST_FRAMES)
        self.assertGreaterEqual(real.swaps, STEADY_FRAME,
                                "the real game did not swap enough frames before it closed")
        sections = (
            ("start-up (the nine loads) and the first frame", real.leading[0], double.leading[0]),
            (f"frame {STEADY_FRAME}", real.leading[STEADY_FRAME - 1],
             double.leading[STEADY_FRAME - 1]),
            ("shutdown (after the last frame)", real.shutdown, double.shutdown),
        )
        for section, real_calls, double_calls in sections:
            self.assertTrue(real_calls, f"no OpenGL calls traced in {section}")
            difference = twin.first_difference(section, real_calls, double_calls)
            if difference:
                self.fail("the double's OpenGL calls differ from the real game's\n" + difference)

    def test_data_file_failures_end_as_on_the_host(self):
        rows_dir = required_path("KELVO_FAILURE_ROWS")
        rows = sorted(p.parent for p in rows_dir.glob("*/expected.json"))
        self.assertTrue(rows, f"no failure rows in {rows_dir} (twin.failure_rows writes them)")
        # A run takes seconds (a closed window lingers about 2 s without a window manager, and
        # the exit as long again): two sessions play the rows, and the limit grows with them.
        endings = twin.play_all([(row.name, row / "data") for row in rows],
                                limit=max(h.TEST_TIMEOUT, 20.0 * len(rows)))
        problems = []
        for row in rows:
            expected = json.loads((row / "expected.json").read_text())
            ending = endings[row.name]
            if isinstance(ending, h.HarnessError):
                problems.append(f"{row.name}: the run did not end as a player would: {ending}")
                continue
            problems += self.disagreements(expected, ending)
        if problems:
            self.fail("runs of the real game that end otherwise than their host rows:\n" +
                      "\n".join(problems))

    @staticmethod
    def disagreements(expected, ending):
        target = h.target_named()
        row = expected["row"]
        found = []
        status = expected["exit_code"] & 0xFF
        if ending.status != status:
            found.append(f"{row}: exit status {ending.status}, the host row's {status}")
        real = ending.debug
        wanted = [in_target_words(m, target) for m in expected["debug"]]
        if len(real) != len(wanted) or not all(map(messages_agree, real, wanted)):
            found.append(f"{row}: debugger output\n    real game: {[m.text for m in real]}\n"
                         f"    host row:  {expected['debug']}")
        if ending.boxes != expected["boxes"]:
            found.append(f"{row}: boxes {ending.boxes}, the host row's {expected['boxes']}")
        if ending.crash:
            found.append(f"{row}: the game crashed:\n{ending.crash}")
        return found


if __name__ == "__main__":
    unittest.main()
