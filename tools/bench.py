#!/usr/bin/env python3
"""Frame rate and start-up time of the 64-bit Windows build under Wine, Xvfb and Mesa.

Runs the benchmark programs built beside build/win64/KelvoGame.exe (scripts/bench builds them
first) on one private Xvfb display and one private Wine prefix, and prints the machine and:

- the frame rate: KelvoFrameRate.exe times the game's own frame (frame timer, game step, clear,
  scene, swap) against two references in alternating blocks: the limit (the same OpenGL calls,
  key polls and timer read replayed with no game code) and a floor that only clears and swaps;
  it prints the three rates with their per-block spread and both ratios, and runs --repeat
  times to show how stable the figures are;
- the start-up time: KelvoStartUp.exe (the game's start-up up to its first swapped frame) and
  KelvoStartUpBare.exe (only the same window and rendering context, one clear and swap),
  alternated --runs times each after one uncounted run of each. Each program reports the time
  from its process's creation to the return of its first SwapBuffers, and the wall-clock time of
  both, so the time from the moment this script starts wine64 is known too. Wine's own
  processes are kept up during these runs by an idle program in the same prefix, so that no run
  pays for starting them.

With --check-calls it shows instead that the limit makes the game's calls: it runs
KelvoFrameRate.exe for one block of one frame of each kind, once with apitrace recording every
OpenGL call and once with Wine's relay log of the key polls, timer reads and swaps, and compares
the game's counted frame with the limit's, call by call: the functions and arguments must be the
same, except the values of uniforms (the ball's place moves from frame to frame).

Any figure that the programs could not produce makes the exit status non-zero.
"""

import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import harness  # noqa: E402

DEBUGSTR = re.compile(r'^[0-9a-f]+:warn:debugstr:OutputDebugStringA "(.*)"(\.\.\.)?$')
FIRST_SWAP = re.compile(r"start-up: first swap ([0-9.]+) ms after process creation "
                        r"\(unix time in 100 ns: created (\d+), first swap (\d+)\)")
STEPS = re.compile(r"start-up steps in ms: (.*)")
STEP = re.compile(r"(.+?) ([0-9.]+)$")
RUN_TIMEOUT = 900.0
GLXTRACE = Path("/usr/lib/x86_64-linux-gnu/apitrace/wrappers/glxtrace.so")
# The Windows calls a frame makes besides OpenGL's, as Wine's relay log names them.
RELAY_CALLS = "GetAsyncKeyState;QueryPerformanceCounter;SwapBuffers"
RELAY_CALL = re.compile(r"^[0-9a-f]+:Call ([A-Za-z0-9_]+\.[A-Za-z0-9_]+)\((.*?)\) ret=")
# "frame 1 1" swaps: one warm-up frame of the game, the recorded game frame, one warm-up frame
# of the limit and of the floor, then one counted frame of each kind (game, limit, floor).
COUNTED_GAME_FRAME = 4
COUNTED_LIMIT_FRAME = 5


class BenchError(Exception):
    pass


def machine():
    model = "unknown"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    wine = harness.run([harness.find_wine64(), "--version"], env=harness._clean_env()).stdout
    return {
        "CPU": model,
        "cores": f"{os.cpu_count()} (this process may use {len(os.sched_getaffinity(0))})",
        "Wine": wine.strip(),
        "load average": " ".join(f"{x:.2f}" for x in os.getloadavg()),
    }


class WineSession:
    """One Xvfb, one copy of the tests' Wine prefix, and the programs run from build/win64."""

    def __init__(self, folder):
        self.folder = folder
        self.tmp = None
        self.xvfb = None
        self.keeper = None

    def __enter__(self):
        try:
            template = harness.ensure_prefix_template()
            self.wine64 = harness.find_wine64()
            self.wineserver = harness.find_wineserver(self.wine64)
            self.tmp = Path(tempfile.mkdtemp(prefix="kelvo-bench-"))
            self.prefix = self.tmp / "prefix"
            harness.run(["cp", "-a", str(template), str(self.prefix)], timeout=300)
            self.xvfb = harness.Xvfb(self.tmp / "xvfb.log").start()
            self.env = harness.wine_env(self.prefix, self.xvfb.display)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, exc_type, exc, tb):
        self.stop_keeper()
        if self.tmp:
            harness.stop_prefix(self.prefix, self.wineserver)
        if self.xvfb:
            self.xvfb.stop()
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
        return False

    def start_keeper(self):
        """An idle console program that keeps the prefix's server and services running."""
        self.keeper = subprocess.Popen([self.wine64, "cmd.exe"], env=self.env,
                                       stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, start_new_session=True)

    def stop_keeper(self):
        if self.keeper and self.keeper.poll() is None:
            self.keeper.stdin.close()  # cmd.exe ends at the end of its input
            try:
                self.keeper.wait(30)
            except subprocess.TimeoutExpired:
                self.keeper.kill()
                self.keeper.wait(10)
        self.keeper = None

    def run(self, exe, args=(), env=None):
        """Runs one program to its end; returns (start time in ns, exit status, bench lines)."""
        # A file rather than a pipe: Wine's own processes, started by the first program, inherit
        # it and would hold a pipe open long after the program has ended.
        stderr_path = self.tmp / "stderr.txt"
        with open(stderr_path, "wb") as stderr:
            started = time.time_ns()
            proc = subprocess.Popen([self.wine64, exe] + list(args), cwd=self.folder,
                                    env=env or self.env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=stderr)
            try:
                status = proc.wait(RUN_TIMEOUT)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(10)
                raise BenchError(f"{exe} did not end within {RUN_TIMEOUT:.0f} s") from None
        lines = []
        for line in stderr_path.read_text(errors="replace").splitlines():
            m = DEBUGSTR.match(line)
            if m:
                text = harness.decode_debugstr(m.group(1))
                if text.startswith("bench "):
                    lines.append(text[len("bench "):])
            elif "err:" in line or "Unhandled exception" in line:
                lines.append("wine: " + line)
        return started, status, lines


def frame_rate(session, args, repeat):
    print(f"\n== Frame rate: KelvoFrameRate.exe {' '.join(args)}".rstrip(), flush=True)
    ratios = {"limit": [], "floor": []}
    for i in range(repeat):
        _, status, lines = session.run("KelvoFrameRate.exe", args)
        print(f"-- run {i + 1} of {repeat}")
        for line in lines:
            print(f"   {line}")
        if status != 0:
            raise BenchError(f"KelvoFrameRate.exe exited {status}")
        for line in lines:
            m = re.match(r"ratio to the (limit|floor): ([0-9.]+) \(rounds min [0-9.]+, "
                         r"median ([0-9.]+)", line)
            if m:
                ratios[m.group(1)].append((float(m.group(2)), float(m.group(3))))
    for reference, found in ratios.items():
        if len(found) != repeat:
            raise BenchError(f"KelvoFrameRate.exe printed no ratio to the {reference}")
        print(f"ratio to the {reference} in the {repeat} runs (median of its rounds): " +
              ", ".join(f"{whole:.3f} ({rounds:.3f})" for whole, rounds in found))
    return ratios


def split_frames(lines, is_swap):
    """The calls between one swap and the next, the swap included."""
    frames, current = [], []
    for line in lines:
        current.append(line)
        if is_swap(line):
            frames.append(current)
            current = []
    return frames


def uniform_values_only(game, limit):
    """True when two OpenGL calls differ at most in a uniform's values."""
    m = re.match(r"(glUniform[1-4]fv|glUniformMatrix4fv)\((-?\d+), ", game)
    return m is not None and limit.startswith(m.group(0))


def compare_frames(what, game, limit, must_have, may_differ):
    print(f"-- {what}: the game's frame {len(game)} calls, the limit's {len(limit)}")
    for call, count in must_have.items():
        found = sum(1 for line in game if line.startswith(call))
        if found != count:
            raise BenchError(f"the game's frame made {found} {call} calls, not {count}")
    if len(game) != len(limit):
        raise BenchError(f"{what}: the frames differ in length:\n" + "\n".join(game) +
                         "\n--\n" + "\n".join(limit))
    for number, (g, l) in enumerate(zip(game, limit)):
        if g == l:
            continue
        if not may_differ(g, l):
            raise BenchError(f"{what}: call {number} differs: game {g}, limit {l}")
        print(f"   call {number} differs in values only: game {g}, limit {l}")


def check_calls(session):
    print("\n== The limit's calls against the game's frame", flush=True)
    args = ["frame", "1", "1"]
    trace = session.tmp / "frames.trace"
    gl_env = dict(session.env, LD_PRELOAD=str(GLXTRACE), TRACE_FILE=str(trace))
    _, status, _ = session.run("KelvoFrameRate.exe", args, env=gl_env)
    if status != 0 or not trace.exists():
        raise BenchError(f"KelvoFrameRate.exe under apitrace exited {status}")
    dump = harness.run(["apitrace", "dump", "--call-nos=no", "--arg-names=no", str(trace)])
    gl_lines = [line for line in dump.stdout.splitlines() if line and "// fake" not in line]
    frames = split_frames(gl_lines, lambda line: line.startswith("glXSwapBuffers("))
    compare_frames("OpenGL", frames[COUNTED_GAME_FRAME], frames[COUNTED_LIMIT_FRAME],
                   {"glDrawElements(": 9, "glUseProgram(": 5}, uniform_values_only)

    harness.run([session.wine64, "reg", "add", r"HKCU\Software\Wine\Debug", "/v",
                 "RelayInclude", "/t", "REG_SZ", "/d", RELAY_CALLS, "/f"], env=session.env)
    relay_env = dict(session.env, WINEDEBUG="-all,+debugstr,+relay")
    _, status, _ = session.run("KelvoFrameRate.exe", args, env=relay_env)
    if status != 0:
        raise BenchError(f"KelvoFrameRate.exe with the relay log exited {status}")
    calls = []
    for line in (session.tmp / "stderr.txt").read_text(errors="replace").splitlines():
        m = RELAY_CALL.match(line)
        if m:
            # A timer read's argument is a place on the stack, which need not repeat.
            name = m.group(1)
            calls.append(name + ("(...)" if name.endswith("QueryPerformanceCounter")
                                 else f"({m.group(2)})"))
    frames = split_frames(calls, lambda call: call.startswith("gdi32.SwapBuffers("))
    compare_frames("key polls, timer reads and swap", frames[COUNTED_GAME_FRAME],
                   frames[COUNTED_LIMIT_FRAME], {"user32.GetAsyncKeyState(": 9},
                   lambda game, limit: False)
    print("the limit makes the game's calls")


def start_up(session, runs):
    programs = ("KelvoStartUp.exe", "KelvoStartUpBare.exe")
    print(f"\n== Start-up to the first swapped frame: {runs} runs of each, alternated "
          f"(after one uncounted run of each)", flush=True)
    figures = {p: {"in process": [], "from wine64": [], "before creation": []} for p in programs}
    steps = {p: {} for p in programs}  # step name: its times in ms, in the step order
    session.start_keeper()
    try:
        for round_number in range(runs + 1):
            order = programs if round_number % 2 == 0 else programs[::-1]
            for program in order:
                started, status, lines = session.run(program)
                found = [FIRST_SWAP.search(line) for line in lines]
                found = [m for m in found if m]
                if status != 0 or not found:
                    raise BenchError(f"{program} exited {status} with: {lines}")
                in_process_ms = float(found[0].group(1))
                created_ns = int(found[0].group(2)) * 100
                swapped_ns = int(found[0].group(3)) * 100
                row = (in_process_ms, (swapped_ns - started) / 1e6, (created_ns - started) / 1e6)
                counted = round_number > 0
                print(f"   {program:21} {'' if counted else '(uncounted) '}"
                      f"creation to first swap {row[0]:7.1f} ms, wine64 start to first swap "
                      f"{row[1]:7.1f} ms (of which before creation {row[2]:6.1f} ms)")
                if counted:
                    for key, value in zip(("in process", "from wine64", "before creation"), row):
                        figures[program][key].append(value)
                    for line in lines:
                        m = STEPS.match(line)
                        for part in (m.group(1).split(", ") if m else []):
                            name, value = STEP.match(part).groups()
                            steps[program].setdefault(name, []).append(float(value))
    finally:
        session.stop_keeper()
    print("step times in ms, medians (each from the end of the step before, the first from the "
          "process's creation):")
    for program in programs:
        print(f"   {program:21} " + ", ".join(f"{name} {statistics.median(values):.1f}"
                                              for name, values in steps[program].items()))
    game, bare = (figures[p] for p in programs)
    for key, what in (("in process", "process creation to first swap"),
                      ("from wine64", "wine64 started to first swap")):
        g, b = statistics.median(game[key]), statistics.median(bare[key])
        print(f"{what}: game median {g:.1f} ms, bare median {b:.1f} ms, "
              f"ratio game/bare {g / b:.2f} (game {min(game[key]):.1f}..{max(game[key]):.1f}, "
              f"bare {min(bare[key]):.1f}..{max(bare[key]):.1f})")
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--folder", type=Path, default=ROOT / "build" / "win64",
                        help="where the programs and data/ are (default: build/win64)")
    parser.add_argument("--blocks", type=int, default=24, help="blocks of each kind (24)")
    parser.add_argument("--frames", type=int, default=200, help="frames per block (200)")
    parser.add_argument("--kind", choices=("frame", "step", "scene", "limit"), default="frame",
                        help="what is timed against the limit and the floor (default: the game's "
                             "frame)")
    parser.add_argument("--repeat", type=int, default=3, help="frame-rate runs (3)")
    parser.add_argument("--runs", type=int, default=7, help="start-up runs of each program (7)")
    parser.add_argument("--skip-start-up", action="store_true")
    parser.add_argument("--skip-frame-rate", action="store_true")
    parser.add_argument("--check-calls", action="store_true",
                        help="only show that the limit makes the game's calls")
    options = parser.parse_args()
    # Stopped from outside: still end the programs, the prefix and Xvfb on the way out.
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(128 + signum))

    print("== Machine")
    for key, value in machine().items():
        print(f"{key}: {value}")
    try:
        with WineSession(options.folder.resolve()) as session:
            print(f"display: private Xvfb {session.xvfb.display}, window client area "
                  f"{harness.CLIENT_SIZE[0]}x{harness.CLIENT_SIZE[1]}")
            if options.check_calls:
                check_calls(session)
                return 0
            if not options.skip_frame_rate:
                frame_rate(session, [options.kind, str(options.blocks), str(options.frames)],
                           options.repeat)
            if not options.skip_start_up:
                start_up(session, options.runs)
    except (BenchError, harness.HarnessError) as e:
        print(f"bench failed: {e}", file=sys.stderr)
        return 1
    print(f"\nload average at the end: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
