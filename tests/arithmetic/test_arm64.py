"""The arm64 build computes the game's rules and matrices bit for bit as the host does:
KelvoArithmetic of the arm64 preset, run under qemu-aarch64, prints the host's lines. Its twin
whose game library was compiled with fused multiply-adds allowed must print other lines, or the
comparison could not tell a fused build from a sound one.

Environment (CMake sets it): KELVO_QEMU_AARCH64, KELVO_ARITHMETIC_ARM64 (the program),
KELVO_ARITHMETIC_ARM64_FUSED (its fused twin), KELVO_ARITHMETIC_HOST (the host's build)."""

import os
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
import arithmetic  # noqa: E402  (what a run covers, and the first differing line)


def run(command):
    result = subprocess.run(command, capture_output=True, text=True,
                            timeout=arithmetic.RUN_TIMEOUT)
    if result.returncode != 0:
        raise AssertionError(f"{command} exited {result.returncode}:\n{result.stderr[-2000:]}")
    return result.stdout.splitlines()


def label(line):
    """What a line is about, without its values: "frame 12", "phase 3", "matrix transform.4"."""
    return " ".join(line.split()[:2])


class Arm64Test(unittest.TestCase):
    def host_lines(self):
        host = run([os.environ["KELVO_ARITHMETIC_HOST"]])
        # Two short or empty outputs would be alike too.
        c = arithmetic.coverage(host)
        self.assertGreaterEqual(c["frames"], 3000)
        self.assertGreaterEqual(len(c["matrices"]), 32)
        return host

    def arm64_lines(self, variable):
        return run([os.environ["KELVO_QEMU_AARCH64"], os.environ[variable]])

    def test_matches_the_host(self):
        host = self.host_lines()
        arm64 = self.arm64_lines("KELVO_ARITHMETIC_ARM64")
        difference = arithmetic.first_difference({"arm64": arm64, "host": host})
        if difference:
            self.fail(difference)
        print(f"{len(host)} lines alike in arm64 and host", flush=True)

    def test_fused_differs_from_the_host(self):
        host = self.host_lines()
        fused = self.arm64_lines("KELVO_ARITHMETIC_ARM64_FUSED")
        # The same course, line for line: only the values may differ, not what was printed.
        self.assertEqual([label(line) for line in fused], [label(line) for line in host])
        differing = [label(f) for f, h in zip(fused, host) if f != h]
        if not differing:
            self.fail("the build with fused multiply-adds prints the host's bits: the comparison "
                      "would not see a build that fuses")
        print(arithmetic.first_difference({"fused": fused, "host": host}))
        print(f"{len(differing)} of {len(host)} lines differ: {', '.join(differing)}", flush=True)


if __name__ == "__main__":
    unittest.main()
