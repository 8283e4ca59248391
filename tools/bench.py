#!/usr/bin/env python3
"""Frame rate and start-up time of the 64-bit Windows build under Wine, Xvfb and Mesa, or with
--linux of the native Linux build on Xvfb and Mesa.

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

With --linux it runs the same programs built for Linux (build/linux: KelvoFrameRate,
KelvoStartUp, KelvoStartUpBare beside the game, kelvo) natively on a private Xvfb with Mesa's
llvmpipe, and prints besides:

- the heap allocations in the counted blocks: the program's own code's (the game's, platform/'s,
  linux/'s and the benchmark's, which KelvoFrameRate counts itself), and the whole process's,
  SDL's and Mesa's included, under heaptrack: two runs of 2 and 12 blocks, so that start-up and
  shutdown drop out of the difference, split by the library that called the allocator;
- the start-up time also from the moment this script starts the program, as the kernel keeps
  the process's creation time only to the clock tick;
- the size of the game (build/linux/kelvo) stripped, and the libraries it links.

With --check-calls it shows instead that the limit makes the game's calls: it runs
KelvoFrameRate.exe for one block of one frame of each kind, once with apitrace recording every
OpenGL call and once with Wine's relay log of the key polls, timer reads and swaps, and compares
the game's counted frame with the limit's, call by call: the functions and arguments must be the
same, except the values of uniforms (the ball's place moves from frame to frame). With --linux
the OpenGL calls are compared natively (the key polls, timer reads and swaps are the same code's
as on Windows, and have no log of their own here).

Any figure that the programs could not produce makes the exit status non-zero.
"""

import argparse
import os
import platform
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
# The Linux side's debugger output: a line a call, escaped as in C.
NATIVE_DEBUG = re.compile(r"^debug: (.*)$")
FIRST_SWAP = re.compile(r"start-up: first swap ([0-9.]+) ms after process creation "
                        r"\(unix time in 100 ns: created (\d+), first swap (\d+)\)")
STEPS = re.compile(r"start-up steps in ms: (.*)")
STEP = re.compile(r"(.+?) ([0-9.]+)$")
RUN_TIMEOUT = 900.0
GLXTRACE = Path("/usr/lib/x86_64-linux-gnu/apitrace/wrappers/glxtrace.so")
BLOCKS = re.compile(r"blocks: (\d+) of (\d+) frames of each kind")
HEAP_OWN = re.compile(r"heap allocations of the program's own code in the counted blocks: (.*)")
# heaptrack_print's allocation sites: "N calls to allocation functions with ... from", then the
# site and "  in" its library.
HEAPTRACK_SITE = re.compile(r"^(\d+) calls to allocation functions with .* from$")
HEAPTRACK_LIBRARY = re.compile(r"^  in (.*)$")
# The Windows calls a frame makes besides OpenGL's, as Wine's relay log names them.
RELAY_CALLS = "GetAsyncKeyState;QueryPerformanceCounter;SwapBuffers"
RELAY_CALL = re.compile(r"^[0-9a-f]+:Call ([A-Za-z0-9_]+\.[A-Za-z0-9_]+)\((.*?)\) ret=")
# "frame 1 1" swaps: one warm-up frame of the game, the recorded game frame, one warm-up frame
# of the limit and of the floor, then one counted frame of each kind (game, limit, floor).
COUNTED_GAME_FRAME = 4
COUNTED_LIMIT_FRAME = 5


class BenchError(Exception):
    pass


def package_version(name):
    out = harness.run(["dpkg-query", "-W", "-f", "${Version}", name], check=False)
    return out.stdout.strip() if out.returncode == 0 else "not installed"


def machine(linux):
    model = "unknown"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    found = {
        "CPU": model,
        "cores": f"{os.cpu_count()} (this process may use {len(os.sched_getaffinity(0))})",
    }
    if linux:
        found["kernel"] = platform.release()
        found["SDL2"] = package_version("libsdl2-2.0-0")
        found["Mesa"] = package_version("libgl1-mesa-dri")
    else:
        wine = harness.run([harness.find_wine64(), "--version"], env=harness._clean_env()).stdout
        found["Wine"] = wine.strip()
    found["load average"] = " ".join(f"{x:.2f}" for x in os.getloadavg())
    return found


def run_to_end(name, command, cwd, env, stderr_path, own_group=False):
    """Runs `command` (the program `name`) to its end with its standard error in the file
    `stderr_path`; returns (start time in ns, exit status). With `own_group`, the program and
    whatever it started are ended together when it runs out of time or the bench is stopped from
    outside."""
    with open(stderr_path, "wb") as stderr:
        started = time.time_ns()
        proc = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=stderr,
                                start_new_session=own_group)
        try:
            return started, proc.wait(RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise BenchError(f"{name} did not end within {RUN_TIMEOUT:.0f} s") from None
        finally:
            if proc.poll() is None:
                if own_group:
                    os.killpg(proc.pid, signal.SIGKILL)
                else:
                    proc.kill()
                proc.wait(10)


def bench_lines(stderr_path, debug_line, other):
    """The game's bench lines (its debug strings that `debug_line` finds, "bench " dropped) from a
    program's standard error, with what other(line) keeps of its other lines (None: nothing)."""
    lines = []
    for line in Path(stderr_path).read_text(errors="replace").splitlines():
        m = debug_line.match(line)
        if m:
            text = harness.decode_debugstr(m.group(1))
            if text.startswith("bench "):
                lines.append(text[len("bench "):])
        elif (kept := other(line)) is not None:
            lines.append(kept)
    return lines


def close_session(xvfb, tmp):
    """Stops a session's Xvfb and removes its scratch folder (either may not have been made)."""
    if xvfb:
        xvfb.stop()
    if tmp:
        shutil.rmtree(tmp, ignore_errors=True)


class WineSession:
    """One Xvfb, one copy of the tests' Wine prefix, and the programs run from build/win64."""

    # How the start-up figures name the moment this script starts a program.
    start = ("wine64 start", "wine64 started")

    @staticmethod
    def program(name):
        return name + ".exe"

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
        close_session(self.xvfb, self.tmp)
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
        started, status = run_to_end(exe, [self.wine64, exe] + list(args), self.folder,
                                     env or self.env, stderr_path)

        def other(line):
            return "wine: " + line if "err:" in line or "Unhandled exception" in line else None
        lines = bench_lines(stderr_path, DEBUGSTR, other)
        return started, status, lines


class NativeSession:
    """One Xvfb, and the native programs run from build/linux on Mesa's llvmpipe, with a shader
    cache of their own."""

    start = ("launch", "launched")

    @staticmethod
    def program(name):
        return name

    def __init__(self, folder):
        self.folder = folder
        self.tmp = None
        self.xvfb = None

    def __enter__(self):
        try:
            self.tmp = Path(tempfile.mkdtemp(prefix="kelvo-bench-"))
            self.xvfb = harness.Xvfb(self.tmp / "xvfb.log").start()
            self.env = harness._clean_env()
            self.env.update(DISPLAY=self.xvfb.display, GALLIUM_DRIVER="llvmpipe",
                            MESA_SHADER_CACHE_DIR=str(self.tmp / "shader-cache"))
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, exc_type, exc, tb):
        close_session(self.xvfb, self.tmp)
        return False

    def start_keeper(self):
        pass  # nothing of the system's to keep up between runs

    def stop_keeper(self):
        pass

    def run(self, program, args=(), env=None, wrapper=()):
        """Runs one program to its end (under `wrapper`, a command that runs it, if given);
        returns (start time in ns, exit status, bench lines)."""
        stderr_path = self.tmp / "stderr.txt"
        command = list(wrapper) + [str(self.folder / program)] + list(args)
        started, status = run_to_end(program, command, self.folder, env or self.env, stderr_path,
                                     own_group=True)
        lines = bench_lines(stderr_path, NATIVE_DEBUG,
                            lambda line: "stderr: " + line if line and not wrapper else None)
        return started, status, lines


def check_blocks(program, lines, blocks, frames):
    """The program ran the blocks it was asked for (a program that did not get its arguments
    runs its defaults)."""
    for line in lines:
        m = BLOCKS.match(line)
        if m:
            if (int(m.group(1)), int(m.group(2))) != (blocks, frames):
                raise BenchError(f"{program} ran {m.group(1)} blocks of {m.group(2)} frames, "
                                 f"not the {blocks} of {frames} asked for: it did not get its "
                                 "arguments")
            return
    raise BenchError(f"{program} printed no blocks line: {lines}")


def frame_rate(session, args, repeat):
    program = session.program("KelvoFrameRate")
    print(f"\n== Frame rate: {program} {' '.join(args)}".rstrip(), flush=True)
    ratios = {"limit": [], "floor": []}
    own_heap = []
    for i in range(repeat):
        _, status, lines = session.run(program, args)
        print(f"-- run {i + 1} of {repeat}")
        for line in lines:
            print(f"   {line}")
        if status != 0:
            raise BenchError(f"{program} exited {status}")
        check_blocks(program, lines, int(args[1]), int(args[2]))
        for line in lines:
            m = HEAP_OWN.match(line)
            if m:
                own_heap.append(m.group(1))
        for line in lines:
            m = re.match(r"ratio to the (limit|floor): ([0-9.]+) \(rounds min [0-9.]+, "
                         r"median ([0-9.]+)", line)
            if m:
                ratios[m.group(1)].append((float(m.group(2)), float(m.group(3))))
    for reference, found in ratios.items():
        if len(found) != repeat:
            raise BenchError(f"{program} printed no ratio to the {reference}")
        print(f"ratio to the {reference} in the {repeat} runs (median of its rounds): " +
              ", ".join(f"{whole:.3f} ({rounds:.3f})" for whole, rounds in found))
    if isinstance(session, NativeSession):
        if len(own_heap) != repeat:
            raise BenchError(f"{program} printed no count of its own heap allocations")
        print("heap allocations of the program's own code in the counted blocks, by run: " +
              "; ".join(own_heap))
    return ratios


def heaptrack_sites(data):
    """Allocation calls by the library that called the allocator, from heaptrack's data."""
    out = harness.run(["heaptrack_print", "-f", str(data), "--print-allocators", "1",
                       "--print-peaks", "0", "--print-temporary", "0", "--peak-limit",
                       "1000000", "--sub-peak-limit", "0"], timeout=600)
    calls, total = {}, 0
    count = None
    for line in out.stdout.splitlines():
        m = HEAPTRACK_SITE.match(line)
        if m:
            count = int(m.group(1))
            total += count
            continue
        m = HEAPTRACK_LIBRARY.match(line)
        if m and count is not None:
            library = Path(m.group(1)).name
            calls[library] = calls.get(library, 0) + count
            count = None
        elif not line.strip() and count is not None:
            calls["(unknown)"] = calls.get("(unknown)", 0) + count
            count = None
    m = re.search(r"^calls to allocation functions: (\d+)", out.stdout, re.M)
    if not m or int(m.group(1)) != total:
        raise BenchError(f"heaptrack_print's sites do not add up to its total:\n{out.stdout}")
    return total, calls


def whole_process_heap(session, frames):
    """The whole process's allocation calls per counted frame, under heaptrack."""
    program = session.program("KelvoFrameRate")
    short, long = 2, 12
    counted = (long - short) * 3 * frames
    print(f"\n== Heap allocations of the whole process: {program} under heaptrack, {short} and "
          f"{long} blocks of {frames} frames of each kind; the difference is {counted} frames",
          flush=True)
    found = {}
    # Without the shader cache, both runs compile the same shaders: start-up is the same work.
    env = dict(session.env, MESA_SHADER_CACHE_DISABLE="true")
    for blocks in (short, long):
        data = session.tmp / f"heaptrack-{blocks}"
        _, status, lines = session.run(program, ["frame", str(blocks), str(frames)], env=env,
                                       wrapper=["heaptrack", "-o", str(data)])
        if status != 0:
            raise BenchError(f"{program} under heaptrack exited {status}: {lines}")
        check_blocks(program, lines, blocks, frames)
        recorded = list(session.tmp.glob(f"heaptrack-{blocks}*"))
        if len(recorded) != 1:
            raise BenchError(f"heaptrack left no data file for {blocks} blocks: {recorded}")
        found[blocks] = heaptrack_sites(recorded[0])
        print(f"   {blocks:2} blocks: {found[blocks][0]} allocation calls in the whole run")
    libraries = sorted(set(found[short][1]) | set(found[long][1]))
    differences = {library: found[long][1].get(library, 0) - found[short][1].get(library, 0)
                   for library in libraries}
    total = found[long][0] - found[short][0]
    print(f"whole process: {total} more allocation calls in {counted} more frames, "
          f"{total / counted:.2f} a frame; by the library that called the allocator: " +
          ", ".join(f"{library} {count} ({count / counted:.2f} a frame)"
                    for library, count in sorted(differences.items(), key=lambda kv: -kv[1])
                    if count != 0))
    own = differences.get(program, 0)
    print(f"the program's own code (calls from {program} itself): {own} ({own / counted:.2f} "
          "a frame)")
    return total, differences


def size_and_links(folder):
    game = folder / "kelvo"
    print(f"\n== The game's binary: {game}", flush=True)
    stripped = Path(tempfile.mkdtemp(prefix="kelvo-strip-")) / "kelvo"
    try:
        # As scripts/package strips it for the tarball and the Debian package.
        harness.run(["strip", "--strip-all", "--remove-section=.comment", "-o", str(stripped),
                     str(game)])
        print(f"size: {game.stat().st_size:,} bytes as built, {stripped.stat().st_size:,} bytes "
              "stripped as packaged")
    finally:
        shutil.rmtree(stripped.parent, ignore_errors=True)
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.*)\]",
                        harness.run(["readelf", "-d", str(game)]).stdout)
    print(f"links directly ({len(needed)}, readelf -d): " + ", ".join(needed))
    out = harness.run(["ldd", str(game)])
    names = [line.split()[0] for line in out.stdout.splitlines() if line.strip()]
    print(f"loads with them ({len(names)}, ldd): " + ", ".join(names))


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
    program = session.program("KelvoFrameRate")
    args = ["frame", "1", "1"]
    trace = session.tmp / "frames.trace"
    gl_env = dict(session.env, LD_PRELOAD=str(GLXTRACE), TRACE_FILE=str(trace))
    _, status, lines = session.run(program, args, env=gl_env)
    if status != 0 or not trace.exists():
        raise BenchError(f"{program} under apitrace exited {status}: {lines}")
    check_blocks(program, lines, 1, 1)
    dump = harness.run(["apitrace", "dump", "--call-nos=no", "--arg-names=no", str(trace)])
    gl_lines = [line for line in dump.stdout.splitlines() if line and "// fake" not in line]
    frames = split_frames(gl_lines, lambda line: line.startswith("glXSwapBuffers("))
    compare_frames("OpenGL", frames[COUNTED_GAME_FRAME], frames[COUNTED_LIMIT_FRAME],
                   {"glDrawElements(": 9, "glUseProgram(": 5}, uniform_values_only)
    if isinstance(session, NativeSession):
        print("the limit makes the game's OpenGL calls")
        return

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
    programs = tuple(session.program(p) for p in ("KelvoStartUp", "KelvoStartUpBare"))
    start_label, started_label = session.start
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
                # The kernel keeps a native process's creation only to the clock tick, which
                # may fall before the launch: no time before creation to tell.
                before = ("" if isinstance(session, NativeSession) else
                          f" (of which before creation {row[2]:6.1f} ms)")
                print(f"   {program:21} {'' if counted else '(uncounted) '}"
                      f"creation to first swap {row[0]:7.1f} ms, {start_label} to first swap "
                      f"{row[1]:7.1f} ms{before}")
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
                      ("from wine64", f"{started_label} to first swap")):
        g, b = statistics.median(game[key]), statistics.median(bare[key])
        print(f"{what}: game median {g:.1f} ms, bare median {b:.1f} ms, "
              f"ratio game/bare {g / b:.2f} (game {min(game[key]):.1f}..{max(game[key]):.1f}, "
              f"bare {min(bare[key]):.1f}..{max(bare[key]):.1f})")
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--linux", action="store_true",
                        help="the native Linux build instead of the Windows build under Wine")
    parser.add_argument("--folder", type=Path,
                        help="where the programs and data/ are (default: build/win64, with "
                             "--linux build/linux)")
    parser.add_argument("--blocks", type=int, default=24, help="blocks of each kind (24)")
    parser.add_argument("--frames", type=int, default=200, help="frames per block (200)")
    parser.add_argument("--kind", choices=("frame", "step", "scene", "limit"), default="frame",
                        help="what is timed against the limit and the floor (default: the game's "
                             "frame)")
    parser.add_argument("--repeat", type=int, default=3, help="frame-rate runs (3)")
    parser.add_argument("--runs", type=int, default=7, help="start-up runs of each program (7)")
    parser.add_argument("--skip-start-up", action="store_true")
    parser.add_argument("--skip-frame-rate", action="store_true")
    parser.add_argument("--skip-heap", action="store_true",
                        help="--linux: leave out the whole process's allocations (heaptrack)")
    parser.add_argument("--check-calls", action="store_true",
                        help="only show that the limit makes the game's calls")
    options = parser.parse_args()
    # Stopped from outside: still end the programs, the prefix and Xvfb on the way out.
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(128 + signum))

    folder = options.folder or ROOT / "build" / ("linux" if options.linux else "win64")
    print("== Machine")
    for key, value in machine(options.linux).items():
        print(f"{key}: {value}")
    try:
        with (NativeSession if options.linux else WineSession)(folder.resolve()) as session:
            print(f"display: private Xvfb {session.xvfb.display}, window client area "
                  f"{harness.CLIENT_SIZE[0]}x{harness.CLIENT_SIZE[1]}")
            if options.check_calls:
                check_calls(session)
                return 0
            if not options.skip_frame_rate:
                frame_rate(session, [options.kind, str(options.blocks), str(options.frames)],
                           options.repeat)
            if options.linux and not options.skip_heap:
                whole_process_heap(session, options.frames)
            if not options.skip_start_up:
                start_up(session, options.runs)
            if options.linux:
                size_and_links(session.folder)
    except (BenchError, harness.HarnessError) as e:
        print(f"bench failed: {e}", file=sys.stderr)
        return 1
    print(f"\nload average at the end: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
