#!/usr/bin/env python3
# Starts the built game for scripts/run: the 64-bit exe under Wine, or with --linux the native
# Linux game. With a reachable display it opens the game there to be played; without one it runs
# it on a private Xvfb for a few seconds, saves a screenshot and closes it. Reuses the end-to-end
# harness for Wine, Xvfb and clean-up.
import argparse
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import harness  # noqa: E402


def display_reachable():
    display = os.environ.get("DISPLAY")
    if not display or not shutil.which("xdpyinfo"):
        return False
    return subprocess.run(["xdpyinfo"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def play(exe, target):
    if target == "linux":
        return subprocess.run([str(exe)], cwd=exe.parent).returncode
    # A prefix of the game's own, kept between runs so that later starts are quick.
    prefix = ROOT / "build" / "wine-prefix"
    if not (prefix / ".kelvo-ready").exists():
        shutil.rmtree(prefix, ignore_errors=True)
        shutil.copytree(harness.ensure_prefix_template(), prefix, symlinks=True)
    env = harness.wine_env(prefix, os.environ["DISPLAY"])
    env["WINEDEBUG"] = "-all"
    return subprocess.run([harness.find_wine64(), exe.name], cwd=exe.parent, env=env).returncode


def run_headless(exe, target, seconds, screenshot):
    with harness.Game(str(exe), target=target) as game:
        window = game.wait_window()
        _, area = game.gl_area(window)
        time.sleep(seconds)
        image_path = game.tmp / "screen.ppm"
        game.screenshot()
        screenshot.parent.mkdir(parents=True, exist_ok=True)
        frame = game.geometry(window)  # the window, with Wine's client edge
        crop = f"{frame.width}x{frame.height}+{frame.x}+{frame.y}"
        subprocess.run(["convert", str(image_path), "-crop", crop, "+repage", str(screenshot)],
                       check=True)
        print(f"screenshot of the running game: {screenshot} "
              f"(drawing area {area.width}x{area.height})")
        game.key(window, "alt+F4")
        code = game.wait_exit()
        for message in game.debug_messages():
            print(f"debugger output: {message}")
        print(f"the game closed with exit code {code}")
        return 0 if code == 0 else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("exe", type=Path)
    parser.add_argument("--linux", action="store_true", help="the native Linux game, not an exe")
    parser.add_argument("--seconds", type=float, default=4.0)
    parser.add_argument("--screenshot", type=Path, default=ROOT / "build" / "screenshot.png")
    parser.add_argument("--headless", action="store_true", help="use Xvfb even with a display")
    args = parser.parse_args()
    exe = args.exe.resolve()
    target = "linux" if args.linux else "wine"
    if not args.headless and display_reachable():
        return play(exe, target)
    return run_headless(exe, target, args.seconds, args.screenshot)


if __name__ == "__main__":
    sys.exit(main())
