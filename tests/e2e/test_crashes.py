"""A fault ends a run at once in every prefix we make: the crash dialog is off in the prefixes
of the shell scripts and of this harness, and a fault inside a handler reached by a message
sent from another process (which Wine 8 swallows) is caught by the driver's fault recorder."""
import os
import subprocess
import time
import unittest

from harness.driver import Driver, DriverError
from harness.session import ROOT, build_dir
from harness.xenv import WineServer, Xvfb, prefix_env, prefix_init

WM_APP = 0x8000
EXCEPTION_ACCESS_VIOLATION = 0xC0000005


class Crashes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bin = os.path.join(build_dir(), "bin")
        cls.crasher = os.path.join(cls.bin, "CrashOnPurpose.exe")
        cls.x = Xvfb("640x480")
        cls.servers = []

    @classmethod
    def tearDownClass(cls):
        for server in cls.servers:
            server.stop()
        cls.x.stop()

    def serve(self, prefix):
        self.servers.append(WineServer(prefix, self.x.display))
        return prefix_env(prefix, self.x.display)

    def assertFailsInSeconds(self, env):
        start = time.time()
        result = subprocess.run(["wine", self.crasher, "now"], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
        elapsed = time.time() - start
        self.assertNotEqual(result.returncode, 0)
        self.assertLess(elapsed, 15, "the crash waited %.0f s" % elapsed)
        self.assertIn(b"Unhandled page fault on write access to 00000000", result.stderr)

    def test_a_crash_fails_at_once_in_a_prefix_of_the_shell_scripts(self):
        prefix = os.path.join(build_dir(), "wine", "crash-check-sh")
        subprocess.run(["bash", "-c", 'source "$0/tools/wine-env.sh" && qv_prefix_init "$1"', ROOT, prefix],
                       check=True)
        self.assertFailsInSeconds(self.serve(prefix))

    def test_a_crash_fails_at_once_in_a_prefix_of_the_harness(self):
        prefix = os.path.join(build_dir(), "wine", "crash-check-py")
        prefix_init(prefix)
        self.assertFailsInSeconds(self.serve(prefix))

    def test_a_fault_in_a_handler_sent_from_another_process_is_recorded_and_ends_the_program(self):
        prefix = os.path.join(build_dir(), "wine", "crash-check-py")
        prefix_init(prefix)
        env = self.serve(prefix)
        record = os.path.join(prefix, "crash-record.txt")
        if os.path.exists(record):
            os.remove(record)
        env["QV_CRASH_RECORD"] = record
        proc = subprocess.Popen(["wine", self.crasher, "window"], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        driver = Driver(os.path.join(self.bin, "QvDriver.exe"), env)
        try:
            hwnd = None
            deadline = time.time() + 20
            while hwnd is None and time.time() < deadline:
                hwnd = next((w["hwnd"] for w in driver.windows() if w["text"] == "crash on purpose"), None)
                time.sleep(0.1)
            self.assertIsNotNone(hwnd, "the window came up")
            pid = driver.pid("CrashOnPurpose.exe")

            # Unguarded, Wine swallows the fault and the program runs on: why the guard exists.
            driver.ask("send", hwnd, WM_APP, 0, 0, 5000)
            time.sleep(0.5)
            self.assertIsNone(proc.poll(), "Wine swallowed the fault inside the sent message")

            driver.ask("guard", pid)
            with self.assertRaises(DriverError):
                driver.ask("send", hwnd, WM_APP, 0, 0, 5000)
            # The fault's code, as much of it as a Unix exit status keeps.
            self.assertEqual(proc.wait(10), EXCEPTION_ACCESS_VIOLATION & 0xFF)
            with open(record) as f:
                text = f.read()
            self.assertIn("exception 0xc0000005", text)
            self.assertIn("CrashOnPurpose.exe+0x", text)
            self.assertIn("writing 0x00000000", text)
        finally:
            driver.close()
            if proc.poll() is None:
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    unittest.main()
