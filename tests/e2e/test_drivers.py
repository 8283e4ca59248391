# The game on each of the OpenGL drivers that Mesa offers here (to Wine, or to the native game):
# the still picture matches the reference on every one, the renderer is the one asked for (a
# driver that silently falls back to another would otherwise pass unseen), and Alt+F4 ends the
# game with 0. With Mesa's debug checks on, none of the game's calls is reported as an error.
import unittest

import harness as h
import test_scene

# Name: (environment that selects the driver, how its renderer string begins). zink runs on
# the Vulkan software rasteriser, so its renderer names llvmpipe too, inside its own.
DRIVERS = {
    "llvmpipe": ({}, "llvmpipe ("),
    "softpipe": ({"GALLIUM_DRIVER": "softpipe"}, "softpipe"),
    "zink": ({"MESA_LOADER_DRIVER_OVERRIDE": "zink", "LIBGL_ALWAYS_SOFTWARE": "1"}, "zink ("),
}
# The renderer as the target reports it (Wine's wgl channel, or the native game's own line);
# MESA_DEBUG=1 makes Mesa report every call that raises a GL error, on stderr.
CHECKED = {**h.target_named().renderer_env, "MESA_DEBUG": "1"}
USER_ERROR = "Mesa: User error"


def user_errors(game):
    return [line for line in game.stderr_text().splitlines() if USER_ERROR in line]


class DriverTest(unittest.TestCase):
    def test_no_mesa_user_error_from_start_through_play_to_alt_f4(self):
        with h.Game(env=CHECKED) as game:
            win = game.wait_window()
            gl = game.wait_drawn(win)
            game.focus(win)
            for key in ("w", "a", "s", "d", "space", "Left", "Right", "Down"):
                game.pulse(key)
            top = game.geometry(win)
            game.click(win, gl.x - top.x + gl.width // 2, gl.y - top.y + gl.height // 2)
            game.key(win, "alt+F4")
            self.assertEqual(game.wait_exit(), 0)
            self.assertTrue(game.gl_info().get("renderer"), "no GL renderer was reported")
            self.assertEqual(user_errors(game), [])


def _driver_test(environment, renderer):
    def test(self):
        with h.Game(env={**CHECKED, **environment}) as game:
            win = game.wait_window()
            gl = game.wait_drawn(win)
            info = game.gl_info()
            self.assertTrue(info.get("renderer", "").startswith(renderer),
                            f"the driver asked for is not the one used: {info}")
            h.log(f"GL {info['version']} on {info['renderer']}")
            game.wait_steady(gl, h.Image.digest, "a still picture, the ball gone from view")
            shot = game.area_image(gl)
            reference = h.read_png(test_scene.REFERENCE)
            self.assertEqual((shot.width, shot.height), (reference.width, reference.height))
            differing = test_scene.differing_pixels(shot, reference)
            h.log(f"{differing} pixels differ from {test_scene.REFERENCE.name}")
            self.assertLessEqual(differing,
                                 test_scene.MOST_DIFFERENT_PIXELS * shot.width * shot.height,
                                 f"{differing} pixels differ from {test_scene.REFERENCE.name}")
            game.key(win, "alt+F4")
            self.assertEqual(game.wait_exit(), 0)
            self.assertEqual(user_errors(game), [])
    return test


for _name, (_environment, _renderer) in DRIVERS.items():
    setattr(DriverTest, f"test_{_name}_draws_the_reference_picture",
            _driver_test(_environment, _renderer))


if __name__ == "__main__":
    unittest.main()
