"""The 32-bit build computes the game's rules and matrices bit for bit as the 64-bit build and
the host do: KelvoArithmetic (tests/arithmetic/) runs under emulation, under Wine and on the
host, and the three outputs must be identical line for line.

Environment (CMake sets it): KELVO_ARITHMETIC_WIN32, KELVO_ARITHMETIC_WIN64 (the two exes),
KELVO_ARITHMETIC_HOST (the host twin), KELVO_WIN32_ENV (the chroot of scripts/win32-env, in which
both exes run under the harness's Wine).

Run alone: python3 -B arithmetic.py HOST_OUTPUT prints what a run covers."""

import os
import struct
import subprocess
import sys
import unittest
from pathlib import Path

import harness

RUN_TIMEOUT = 180.0


def _float(hex_bits):
    return struct.unpack(">f", bytes.fromhex(hex_bits))[0]


def coverage(lines):
    """Counts, from the frame lines, what the run went through: jumps started, jumps cut short
    by Down, runs hit (with the x where each hit happened), restarts after a fade-out and at the
    right end, the camera's last position, and the matrix lines."""
    counts = {"frames": 0, "jumps": 0, "jumps_cut_by_down": 0, "hits_at_x": [],
              "restarts_after_hit": 0, "restarts_at_end": 0, "left_and_right": 0,
              "camera": None, "matrices": []}
    before = None
    for line in lines:
        parts = line.split()
        if parts[:1] == ["matrix"]:
            counts["matrices"].append(parts[1])
            continue
        if parts[:1] != ["frame"]:
            continue
        keys = int(parts[3], 16)
        x, fade = _float(parts[7]), _float(parts[9])
        jumping, hit = parts[12] == "1", parts[13] == "1"
        counts["frames"] += 1
        counts["camera"] = tuple(_float(h) for h in parts[-3:])
        if keys & 0b11 == 0b11:
            counts["left_and_right"] += 1
        if before is not None:
            if jumping and not before["jumping"]:
                counts["jumps"] += 1
            if jumping and before["jumping"] and keys & 0b100:
                counts["jumps_cut_by_down"] += 1
            if hit and not before["hit"]:
                counts["hits_at_x"].append(round(x, 2))
            if x == 0.0 and before["x"] > 0.0 and fade == 1.0:
                if before["hit"]:
                    counts["restarts_after_hit"] += 1
                elif before["x"] > 14.0:
                    counts["restarts_at_end"] += 1
        before = {"x": x, "jumping": jumping, "hit": hit}
    return counts


def first_difference(outputs):
    """None when all outputs (name -> lines) are equal, else a report of the first line at which
    they differ, with each one's line there."""
    names = list(outputs)
    longest = max(len(lines) for lines in outputs.values())
    for i in range(longest):
        seen = {name: outputs[name][i] if i < len(outputs[name]) else "<end of output>"
                for name in names}
        if len(set(seen.values())) > 1:
            return "\n".join([f"first difference at line {i + 1}:"] +
                             [f"  {name:6} {seen[name]}" for name in names])
    return None


def run_under_wine(exe):
    with harness.Game(exe=exe, copy_data=False) as game:
        status = game.wait_exit(RUN_TIMEOUT)
        out = game.stdout_path.read_text(errors="replace")
        if status != 0:
            raise AssertionError(f"{exe} exited {status}; stderr:\n{game.stderr_text()[-2000:]}")
    return out.splitlines()


class ArithmeticTest(unittest.TestCase):
    def test_matches_win64_and_host(self):
        harness.require_win32_env()
        host = subprocess.run([os.environ["KELVO_ARITHMETIC_HOST"]], capture_output=True,
                              text=True, timeout=RUN_TIMEOUT, check=True).stdout.splitlines()

        # Identical outputs prove something only if the run went where it was meant to go.
        c = coverage(host)
        print("host run covers:", {k: v for k, v in c.items() if k != "matrices"},
              f"{len(c['matrices'])} matrices", flush=True)
        self.assertGreaterEqual(c["frames"], 3000)
        self.assertGreaterEqual(c["jumps"], 40)
        self.assertGreater(c["jumps_cut_by_down"], 0)
        self.assertGreater(c["left_and_right"], 0)
        self.assertGreaterEqual(c["restarts_after_hit"], 6)
        self.assertGreaterEqual(c["restarts_at_end"], 2)
        # Hits at all three columns of boxes (x about 2.3, 6.5 and 10.2).
        for low, high in ((2.0, 3.7), (6.3, 7.6), (10.0, 11.1)):
            self.assertTrue(any(low < x < high for x in c["hits_at_x"]),
                            f"no hit between x {low} and {high}: {c['hits_at_x']}")
        self.assertNotEqual(c["camera"][0], 0.0)
        self.assertNotEqual(c["camera"][2], 10.0)
        for name in ("viewToScreen", "worldToView.start", "worldToView.moved", "localToWorld.0"):
            self.assertIn(name, c["matrices"])

        outputs = {"win32": run_under_wine(os.environ["KELVO_ARITHMETIC_WIN32"]),
                   "win64": run_under_wine(os.environ["KELVO_ARITHMETIC_WIN64"]),
                   "host": host}
        difference = first_difference(outputs)
        if difference:
            self.fail(difference)


if __name__ == "__main__":
    for path in sys.argv[1:]:
        print(path, coverage(Path(path).read_text().splitlines()))
