# End-to-end checks of the drawn scene: the picture matches the reference kept in docs/, and a
# damaged or missing data file ends the way the loaders decide, never in a crash.
import os
import struct
import unittest
from pathlib import Path

import harness as h

REFERENCE = h.REPO_ROOT / "docs" / "scene.png"
STARTUP_FAILURE_CAPTION = "Kelvo Game Couldn't Start"
# The ball's starting place, left out of the comparison: it moves once the game plays.
BALL_AREA = (0, 240, 100, 120)  # x, y, width, height in the drawing area
CHANNEL_TOLERANCE = 24           # renderers may differ a little in shading and edges
MOST_DIFFERENT_PIXELS = 0.005    # and in a few edge pixels


def differing_pixels(shot, reference):
    bx, by, bw, bh = BALL_AREA
    count = 0
    row = reference.width * 3
    for y in range(reference.height):
        if shot.data[y * row:(y + 1) * row] == reference.data[y * row:(y + 1) * row]:
            continue  # most rows are the same to the byte
        for x in range(reference.width):
            if bx <= x < bx + bw and by <= y < by + bh:
                continue
            i = (y * reference.width + x) * 3
            if max(abs(shot.data[i + c] - reference.data[i + c]) for c in range(3)) > CHANNEL_TOLERANCE:
                count += 1
    return count


class SceneTest(unittest.TestCase):
    def test_picture_matches_the_reference(self):
        with h.Game() as game:
            win = game.wait_window()
            gl = game.wait_drawn(win)
            # The ball leaves the view for good within about 420 frames; until then it moves
            # or fades in every frame.
            game.wait_steady(gl, h.Image.digest, "a still picture, the ball gone from view")
            shot = game.area_image(gl)
            reference = h.read_png(REFERENCE)
            self.assertEqual((shot.width, shot.height), (reference.width, reference.height))
            differing = differing_pixels(shot, reference)
            self.assertLessEqual(differing, MOST_DIFFERENT_PIXELS * shot.width * shot.height,
                                 f"{differing} pixels differ from {REFERENCE.name}")
            game.key(win, "alt+F4")
            self.assertEqual(game.wait_exit(), 0)


def remove(name):
    return lambda folder: (folder / name).unlink()


def truncate(name, size):
    def damage(folder):
        path = folder / name
        path.write_bytes(path.read_bytes()[:size])
    return damage


def overstate_index_count(name):
    def damage(folder):
        path = folder / name
        data = bytearray(path.read_bytes())
        vertex_count = struct.unpack_from("<I", data, 0)[0]
        struct.pack_into("<I", data, 4 + 16 * vertex_count, 0x00100000)
        path.write_bytes(bytes(data))
    return damage


def replace(name, content):
    return lambda folder: (folder / name).write_bytes(content)


def append(name, content):
    def damage(folder):
        path = folder / name
        path.write_bytes(path.read_bytes() + content)
    return damage


# name: (damage, start of the debugger message, whether the game still starts)
DAMAGE_CASES = {
    "missing_mesh": (remove("data/obs.mesh"), 'The mesh file "data/obs.mesh" could not be opened', False),
    "truncated_mesh": (truncate("data/ball.mesh", 10), 'The mesh file "data/ball.mesh" is too short', False),
    "index_count_beyond_bytes": (overstate_index_count("data/square.mesh"),
                                 'The mesh file "data/square.mesh" is too short for its 1048576 indices',
                                 False),
    "material_without_nul": (replace("data/Red.material", b"data/Solid.program"),
                             'The material file "data/Red.material" has no NUL', False),
    "shader_syntax_error": (append("data/shaders/fade.frag", b"\nthis is not a shader;\n"),
                            "The fragment shader failed to compile:\n", True),
    "missing_shader_source": (remove("data/shaders/colour.vert"),
                              "Windows failed to open the shader file: ", True),
}


def _damage_test(damage, message, starts):
    def test(self):
        with h.Game(prepare=damage) as game:
            game.wait_debug("^" + h.re.escape(message))
            if starts:
                # It keeps running on what it could build, and still answers Alt+F4 (which only
                # the frame loop does). What it draws is the driver's business: without a
                # program, fixed-function drawing can show a different picture on each run.
                win = game.wait_window()
                game.stays_running(2)
                game.key(win, "alt+F4")
                self.assertEqual(game.wait_exit(), 0)
            else:
                box = game.wait_window(STARTUP_FAILURE_CAPTION)
                game.key(box, "Return")
                self.assertEqual(game.wait_exit(), 255)
            self.assertEqual(game.crash_report(), "", "the game crashed")
    return test


for _name, (_damage, _message, _starts) in DAMAGE_CASES.items():
    setattr(SceneTest, f"test_damaged_{_name}", _damage_test(_damage, _message, _starts))


def grow_sparse(name, size):
    """The file grown to `size` bytes without writing them: free on disk, whatever the size."""
    return lambda folder: os.truncate(folder / name, size)


class Win32SceneTest(unittest.TestCase):
    """What only the 32-bit exe can show; CMake runs these on it alone."""

    # A 2 GiB file is beyond what a 32-bit process can hold in one block: the reader must refuse
    # it by its size, before it asks for memory. (The 64-bit exe would read it.)
    test_damaged_mesh_beyond_the_address_space = _damage_test(
        grow_sparse("data/ball.mesh", 2 ** 31),
        'The mesh file "data/ball.mesh" is too large to read', False)


if __name__ == "__main__":
    unittest.main()
