#!/usr/bin/env python3
"""Soak test of the real 64-bit game under Wine on a private Xvfb, behind scripts/soak.

Runs build/win64/KelvoGame.exe for the given minutes, reads the resident memory (VmRSS) of the
process running it every few seconds, and now and then holds Space briefly so that the ball
jumps between its falls, hits and restarts. At the end it prints a summary of the samples and
the growth from the first minute (the largest sample in it) to the last minute (the largest in
it), closes the game with Alt+F4 and checks that it exits with 0. Passes, with exit status 0,
only if the growth is below the limit, the game never stopped or crashed on its own, wrote
nothing to the debugger output, and closed with 0.
"""

import argparse
import os
import random
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import harness  # noqa: E402

MIB = 1024 * 1024


def cmdline(pid):
    try:
        raw = Path(f"/proc/{pid}/cmdline").read_bytes()
    except OSError:
        return ""
    return raw.replace(b"\0", b" ").decode(errors="replace")


def game_process(game, exe_name):
    """The Linux process that runs the exe: wine64 becomes it, or else one of its session."""
    if exe_name in cmdline(game.pid):
        return game.pid
    session = os.getsid(game.pid)
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if os.getsid(int(entry.name)) == session and exe_name in cmdline(entry.name):
                    return int(entry.name)
            except OSError:
                continue
    raise harness.HarnessError(f"no process running {exe_name} in session {session}")


def resident_bytes(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            value, unit = line.split()[1:3]
            assert unit == "kB", line
            return int(value) * 1024
    raise harness.HarnessError(f"process {pid} has no VmRSS")


def mib(value):
    return f"{value / MIB:.2f} MiB"


def soak(exe, seconds, interval, limit_mib, seed):
    rng = random.Random(seed)
    failures = []
    with harness.Game(str(exe), timeout=seconds + 600) as game:
        window = game.wait_window()
        game.gl_area(window)  # the drawing area exists once the game has set up OpenGL
        pid = game_process(game, exe.name)
        print(f"soaking {exe.name} (Linux pid {pid}) for {seconds / 60:.1f} min on "
              f"{game.display}, VmRSS every {interval:.0f} s", flush=True)
        samples = []  # (seconds since the start, bytes)
        taps = 0
        start = time.monotonic()
        next_tap = start + rng.uniform(1.0, 4.0)
        while True:
            now = time.monotonic() - start
            if not game.running():
                failures.append(f"the game stopped by itself with {game.proc.returncode}")
                break
            samples.append((now, resident_bytes(pid)))
            if len(samples) % max(1, round(60 / interval)) == 1:
                print(f"  {now / 60:5.1f} min: VmRSS {mib(samples[-1][1])}, {taps} taps so far",
                      flush=True)
            if now >= seconds:
                break
            due = start + len(samples) * interval
            while time.monotonic() < due:
                if time.monotonic() >= next_tap:
                    game.hold(window, "space", rng.uniform(0.05, 0.3))
                    taps += 1
                    next_tap = time.monotonic() + rng.uniform(0.5, 5.0)
                time.sleep(min(0.05, max(0.0, due - time.monotonic())))

        if samples and not failures:
            values = [b for _, b in samples]
            first = max(b for t, b in samples if t <= 60.0)
            last_start = samples[-1][0] - 60.0
            last = max(b for t, b in samples if t >= last_start)
            growth = last - first
            print(f"{len(samples)} samples over {samples[-1][0] / 60:.1f} min, {taps} Space taps")
            print(f"VmRSS: first {mib(values[0])}, min {mib(min(values))}, "
                  f"median {mib(statistics.median(values))}, max {mib(max(values))}, "
                  f"last {mib(values[-1])}")
            print(f"max over the first minute {mib(first)}, max over the last minute "
                  f"{mib(last)}: growth {growth / MIB:+.2f} MiB (limit {limit_mib} MiB)")
            if growth >= limit_mib * MIB:
                failures.append(f"the resident memory grew by {growth / MIB:.2f} MiB")

        if game.running():
            game.key(window, "alt+F4")
            code = game.wait_exit(60)
            print(f"closed with Alt+F4: exit code {code}")
            if code != 0:
                failures.append(f"the game exited with {code} after Alt+F4")
        crash = game.crash_report()
        if crash:
            failures.append(f"Wine reported a crash:\n{crash}")
        messages = game.debug_messages()
        if messages:
            failures.append(f"the game wrote to the debugger output: {messages[:5]}")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("minutes", type=float, nargs="?", default=10.0,
                        help="how long the game runs (default 10)")
    parser.add_argument("--exe", type=Path, default=ROOT / "build" / "win64" / "KelvoGame.exe")
    parser.add_argument("--interval", type=float, default=3.0, help="seconds between samples")
    parser.add_argument("--limit", type=float, default=4.0, help="largest growth allowed, MiB")
    parser.add_argument("--seed", type=int, default=1, help="seed of the tap timings")
    options = parser.parse_args()
    if options.minutes <= 0 or options.interval <= 0:
        parser.error("minutes and interval must be positive")
    try:
        failures = soak(options.exe.resolve(), options.minutes * 60.0, options.interval,
                        options.limit, options.seed)
    except harness.HarnessError as e:
        failures = [str(e)]
    for failure in failures:
        print(f"FAIL: {failure}")
    print("soak passed" if not failures else "soak failed")
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
