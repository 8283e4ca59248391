# scripts/host-apt waits while another process holds a package-manager lock the way apt and dpkg
# take it (an fcntl lock), says so, and runs apt-get once it is let go; held past the limit, it
# fails with 75 and names the holder, and apt-get never runs. The locks are on files of the test's
# own, and apt-get is a stand-in that records its arguments.
import fcntl
import math
import os
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

HOST_APT = Path(__file__).resolve().parents[2] / "scripts" / "host-apt"


class HostAptTest(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="kelvo-host-apt-"))
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.dir)])
        self.locks = [self.dir / "lock-frontend", self.dir / "lists-lock"]
        for lock in self.locks:
            lock.touch()
        bin_dir = self.dir / "bin"
        bin_dir.mkdir()
        self.ran = self.dir / "ran"
        stub = bin_dir / "apt-get"
        stub.write_text(f'#!/bin/sh\necho "$@" > {self.ran}\n')
        stub.chmod(0o755)
        self.env = {**os.environ, "PATH": f"{bin_dir}:{os.environ['PATH']}",
                    "KELVO_APT_LOCKS": " ".join(map(str, self.locks))}

    def hold(self, lock, seconds):
        """A process that holds an fcntl lock on `lock` for `seconds`; returns once it does."""
        holder = subprocess.Popen(
            [sys.executable, "-c",
             "import fcntl, sys, time\n"
             "f = open(sys.argv[1], 'w')\n"
             "fcntl.lockf(f, fcntl.LOCK_EX)\n"
             "print('held', flush=True)\n"
             "time.sleep(float(sys.argv[2]))\n", str(lock), str(seconds)],
            stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline().strip(), "held")
        return holder

    def run_host_apt(self, wait):
        started = time.monotonic()
        done = subprocess.run([str(HOST_APT), "install", "-y", "glslang-tools"],
                              env={**self.env, "KELVO_APT_WAIT": str(wait)},
                              capture_output=True, text=True, timeout=60)
        return done, time.monotonic() - started

    def test_runs_at_once_when_no_lock_is_held(self):
        done, took = self.run_host_apt(wait=30)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        # apt waits for what is left of the time, counted in the shell's whole seconds: one can
        # tick while the script runs, however quickly (more on a busy machine).
        args = self.ran.read_text().split()
        self.assertEqual(args[:1] + args[2:], ["-o", "install", "-y", "glslang-tools"])
        self.assertIn(args[1], [f"DPkg::Lock::Timeout={30 - s}"
                                for s in range(math.ceil(took) + 1)])

    def test_waits_for_a_held_lock_then_runs(self):
        holder = self.hold(self.locks[1], 3)
        done, took = self.run_host_apt(wait=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIsNotNone(holder.poll(), "apt-get ran while the lock was still held")
        self.assertGreaterEqual(took, 2)
        self.assertIn(f"waiting for the package manager: {self.locks[1]} is held by process "
                      f"{holder.pid} (", done.stderr)
        self.assertIn("install -y glslang-tools", self.ran.read_text())

    def test_fails_clearly_when_the_lock_outlasts_the_limit(self):
        holder = self.hold(self.locks[0], 30)
        done, took = self.run_host_apt(wait=2)
        self.assertEqual(done.returncode, 75)
        self.assertLess(took, 20)
        self.assertIn(f"still busy after 2 s: {self.locks[0]} is held by process {holder.pid}",
                      done.stderr)
        self.assertFalse(self.ran.exists(), "apt-get ran although the lock was held")


if __name__ == "__main__":
    unittest.main()
