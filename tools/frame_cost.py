#!/usr/bin/env python3
# Instructions per frame of the whole program, for scripts/frame-cost. Runs the perf build's
# whole-program driver under callgrind for two frame counts; the difference between the two runs,
# divided by the difference in frames, is what one frame costs, with start-up and shutdown gone.
# The same difference per function (self cost) shows where a frame's instructions go, and the
# inclusive cost of the frame's main steps shows how they divide.
import argparse
import re
import subprocess
import sys
import tempfile
from pathlib import Path

# Steps of a frame whose inclusive cost is shown, by the start of their demangled names.
STEPS = [
    "RunFrameLoop(",
    "RunFrame(",
    "ClearFrame(",
    "FrameTimer::Update(",
    "UpdateGame(",
    "DrawScene(",
    "ShaderProgram::Bind(",
    "Material::ApplyUniforms(",
    "ShaderProgram::UploadTransforms(",
    "Matrix4::CreateViewToScreen(",
    "Mesh::Draw(",
    "PeekMessageA",
    "SwapBuffers",
]

ROOT = Path(__file__).resolve().parents[1]
GAME_FOLDERS = {"app", "game", "graphics", "scene"}

# Standard library spellings shortened for reading.
SHORT_NAMES = [
    ("std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >",
     "std::string"),
    ("std::vector<std::string, std::allocator<std::string > >", "std::vector<std::string>"),
]

LINE = re.compile(r"^\s*([\d,]+)\s+(?:\(\s*[\d.]+%\)\s+)?(\S.*)$")


def run_callgrind(driver, frames, out_dir):
    out = Path(out_dir) / f"callgrind.{frames}"
    result = subprocess.run(
        ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", str(driver), str(frames)],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(f"the driver failed under callgrind with {frames} frames:\n"
                 f"{result.stdout}{result.stderr}")
    return out


def total(out):
    for line in out.read_text().splitlines():
        if line.startswith(("summary:", "totals:")):
            return int(line.split()[1])
    sys.exit(f"no instruction total in {out}")


def rows_of(out, inclusive):
    """(source file, function, cost) for each row of callgrind_annotate's function table."""
    text = subprocess.run(
        ["callgrind_annotate", "--threshold=100", "--auto=no",
         f"--inclusive={'yes' if inclusive else 'no'}", str(out)],
        stdout=subprocess.PIPE, check=True, text=True).stdout
    # The table follows its "file:function" header and the line of dashes below it. Each row is
    # "cost (share) file:function [object]"; a function inlined from several files has a row for
    # each of them.
    lines = text.splitlines()
    start = next(i for i, line in enumerate(lines) if "file:function" in line) + 2
    rows = []
    for line in lines[start:]:
        match = LINE.match(line)
        if not match:
            continue
        place = re.sub(r"\s+\[[^\]]*\]$", "", match.group(2))
        source, name = place.split(":", 1) if ":" in place else ("???", place)
        for long_name, short_name in SHORT_NAMES:
            name = name.replace(long_name, short_name)
        rows.append((source, name, int(match.group(1).replace(",", ""))))
    return rows


def self_costs(rows):
    costs = {}
    for _, name, cost in rows:
        costs[name] = costs.get(name, 0) + cost
    return costs


def inclusive_costs(rows):
    # Every row of a function carries its whole inclusive cost: take it once.
    costs = {}
    for _, name, cost in rows:
        costs[name] = max(costs.get(name, 0), cost)
    return costs


def origin_of_file(source):
    relative = Path(source).resolve()
    try:
        part = relative.relative_to(ROOT).parts[0]
    except ValueError:
        return None
    if part == "testdouble":
        return "test double"
    if part in GAME_FOLDERS:
        return "game"
    return "perf driver (its quit hook)"


def origins(rows):
    """Each function's origin: the game, the test double, or the libraries. Code inlined from
    library headers counts for the function it was inlined into."""
    origin = {}
    for source, name, _ in rows:
        found = origin_of_file(source)
        if found is not None:
            origin.setdefault(name, found)
    return origin


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("driver")
    parser.add_argument("--frames", type=int, nargs=2, default=[200, 1200])
    parser.add_argument("--top", type=int, default=15)
    args = parser.parse_args()
    low, high = sorted(args.frames)
    if low < 1 or high == low:
        sys.exit("two different frame counts, both at least 1, are needed")

    with tempfile.TemporaryDirectory(prefix="kelvo-callgrind-") as out_dir:
        runs = [run_callgrind(args.driver, frames, out_dir) for frames in (low, high)]
        frames = high - low
        per_frame = (total(runs[1]) - total(runs[0])) / frames
        print(f"{total(runs[0]):,} instructions for {low} frames, {total(runs[1]):,} for {high}")
        print(f"Instructions per frame: {per_frame:,.0f}")

        rows_low, rows_high = (rows_of(out, False) for out in runs)
        self_low, self_high = self_costs(rows_low), self_costs(rows_high)
        costs = {name: (self_high.get(name, 0) - self_low.get(name, 0)) / frames
                 for name in set(self_low) | set(self_high)}
        origin = origins(rows_low + rows_high)
        by_origin = {}
        for name, cost in costs.items():
            key = origin.get(name, "libraries (C and C++ runtime)")
            by_origin[key] = by_origin.get(key, 0) + cost
        print("\nBy origin (self cost per frame):")
        for key, cost in sorted(by_origin.items(), key=lambda item: -item[1]):
            print(f"{cost:12,.0f} {100 * cost / per_frame:5.1f}%  {key}")

        print(f"\nWhere they go (self cost per frame, top {args.top}):")
        for name, cost in sorted(costs.items(), key=lambda item: -item[1])[:args.top]:
            where = origin.get(name, "library")
            print(f"{cost:12,.0f} {100 * cost / per_frame:5.1f}%  [{where}] {name}")

        print("\nThe game's own functions (self cost per frame):")
        for name, cost in sorted(costs.items(), key=lambda item: -item[1]):
            if origin.get(name) == "game" and cost >= 1:
                print(f"{cost:12,.0f} {100 * cost / per_frame:5.1f}%  {name}")

        incl_low, incl_high = (inclusive_costs(rows_of(out, True)) for out in runs)
        print("\nSteps of a frame (inclusive cost per frame):")
        for step in STEPS:
            names = [name for name in incl_high if name.startswith(step)]
            cost = sum((incl_high[name] - incl_low.get(name, 0)) / frames for name in names)
            if names:
                print(f"{cost:12,.0f} {100 * cost / per_frame:5.1f}%  {step.rstrip('(')}")


if __name__ == "__main__":
    main()
