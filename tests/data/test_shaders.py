# The game's shaders as the reference GLSL compiler sees them: every shader in data/shaders/
# compiles as the stage its file name says, and each program's pair links, with no error and no
# warning. Drivers differ in what they let pass; the reference compiler holds the text to the
# language itself. Usage: test_shaders.py GLSLANGVALIDATOR [SOURCE_DIR]
import re
import subprocess
import sys
import unittest
from pathlib import Path

VALIDATOR = ""
SOURCE = Path(__file__).resolve().parents[2]
STAGES = {".vert": "vert", ".frag": "frag"}


def validate(*args):
    """glslangValidator's exit code and what it said, beyond echoing the file names."""
    done = subprocess.run([VALIDATOR, *map(str, args)], capture_output=True, text=True,
                          timeout=60)
    names = {str(a) for a in args}
    said = [line for line in (done.stdout + done.stderr).splitlines()
            if line.strip() and line.strip() not in names]
    return done.returncode, said


def shaders(data):
    return sorted(p for p in (data / "shaders").iterdir() if p.suffix in STAGES)


def program_pairs(data):
    """{program file: [vertex shader, fragment shader]} from data/*.program.txt."""
    pairs = {}
    for program in sorted(data.glob("*.program.txt")):
        stages = dict(re.findall(r"^(vertex|fragment)\s+(\S+)\s*$", program.read_text(), re.M))
        pairs[program.name] = [data.parent / stages.get("vertex", "(no vertex shader)"),
                               data.parent / stages.get("fragment", "(no fragment shader)")]
    return pairs


class ShaderTest(unittest.TestCase):
    data = SOURCE / "data"

    def setUp(self):
        if not VALIDATOR or not Path(VALIDATOR).is_file():
            self.fail("glslangValidator was not found (package glslang-tools; "
                      "scripts/install-deps installs it)")

    def check(self, *args):
        code, said = validate(*args)
        self.assertEqual((code, said), (0, []), f"glslangValidator {' '.join(map(str, args))}")

    def test_each_shader_compiles_as_its_stage(self):
        found = shaders(self.data)
        self.assertTrue(found, f"no shader in {self.data / 'shaders'}")
        for shader in found:
            with self.subTest(shader=shader.name):
                self.check("-S", STAGES[shader.suffix], shader)

    def test_each_programs_pair_links(self):
        pairs = program_pairs(self.data)
        self.assertTrue(pairs, f"no program in {self.data}")
        for program, pair in pairs.items():
            with self.subTest(program=program):
                for shader in pair:
                    self.assertTrue(shader.is_file(), f"{program} names {shader}, which is missing")
                self.check("-l", *pair)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        VALIDATOR = sys.argv.pop(1)
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        ShaderTest.data = Path(sys.argv.pop(1)) / "data"
    unittest.main()
