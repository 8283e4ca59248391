# The game's rules and matrices in WebAssembly, bit for bit: KelvoArithmetic built by the web
# preset and run under Node prints what the host's build and the 64-bit Windows build print (the
# 32-bit build is held to the same lines by e2e.win32.arithmetic_matches_win64_and_host).
import os
import subprocess
import unittest

import page as p
import arithmetic  # tests/e2e: the outputs' comparison and the run under Wine


class ArithmeticTest(unittest.TestCase):
    def test_matches_the_host_and_win64(self):
        wasm = os.environ["KELVO_ARITHMETIC_WASM"]
        # Node would fetch() the .wasm by path, which it cannot; it then reads the file.
        web = subprocess.run(["node", "--no-experimental-fetch", wasm], capture_output=True,
                             text=True, timeout=arithmetic.RUN_TIMEOUT)
        self.assertEqual(web.returncode, 0, f"{wasm} failed:\n{web.stderr[-2000:]}")
        host = subprocess.run([os.environ["KELVO_ARITHMETIC_HOST"]], capture_output=True,
                              text=True, timeout=arithmetic.RUN_TIMEOUT, check=True)
        outputs = {"wasm": web.stdout.splitlines(), "host": host.stdout.splitlines()}
        self.assertGreaterEqual(arithmetic.coverage(outputs["host"])["frames"], 3000)
        win64 = os.environ.get("KELVO_ARITHMETIC_WIN64")
        if win64:
            outputs["win64"] = arithmetic.run_under_wine(win64)
        difference = arithmetic.first_difference(outputs)
        self.assertIsNone(difference, difference)
        p.log(f"{len(outputs['wasm'])} lines alike in {', '.join(outputs)}")


if __name__ == "__main__":
    unittest.main()
