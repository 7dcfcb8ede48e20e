"""A fault ends a run at once, with the fault's code, in every prefix we make: the crash
dialog and the crash debugger are off in the prefixes of the shell scripts and of this
harness, and a fault inside a handler reached by a message sent from another process (which
Wine 8 swallows) is caught by the driver's fault recorder."""
import os
import subprocess
import sys
import time
import unittest

from harness.driver import Driver, DriverError
from harness.session import ROOT, build_dir
from harness.waiting import wait_until
from harness.xenv import WineServer, Xvfb, prefix_env, prefix_init

WM_NULL = 0x0000
WM_APP = 0x8000
EXCEPTION_ACCESS_VIOLATION = 0xC0000005
CRASH_ENDS_S = 3


class Crashes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bin = os.path.join(build_dir(), "bin")
        cls.crasher = os.path.join(cls.bin, "CrashOnPurpose.exe")
        cls.x = Xvfb("640x480")
        cls.servers = {}

    @classmethod
    def tearDownClass(cls):
        for server in cls.servers.values():
            server.stop()
        cls.x.stop()

    def serve(self, prefix):
        """The prefix's environment, with its one persistent server started on first use."""
        if prefix not in self.servers:
            self.servers[prefix] = WineServer(prefix, self.x.display)
        return prefix_env(prefix, self.x.display)

    def assertFailsInSeconds(self, env):
        # With Wine's automatic debugger the exit status of a crash is a race that 0 sometimes
        # wins; the prefix names no debugger, so the program ends itself with the fault's code.
        query = subprocess.run(["wine", "reg", "query", r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug",
                                "/v", "Debugger"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, timeout=60, check=True, text=True)
        value = next(line.split("REG_SZ", 1)[1] for line in query.stdout.splitlines() if "REG_SZ" in line)
        self.assertEqual(value.strip(), "", "no crash debugger in the prefix")
        # Timed from the program's word that it faults now: its start under a loaded Wine is
        # no part of what is checked. The end takes milliseconds; a crash dialog never ends.
        # Wine's crash debugger took 2.8 to 5.9 s on a loaded machine here, so this bound
        # catches it only now and then: the registry check above is what always does.
        # Unbuffered: a buffered readline may take what follows the line from the pipe too,
        # which communicate() (reading the pipe itself) would then never see.
        crash = subprocess.Popen(["wine", self.crasher, "now"], env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, bufsize=0)
        try:
            said = crash.stderr.readline()
            faulted = time.monotonic()
            _, rest = crash.communicate(timeout=60)
            elapsed = time.monotonic() - faulted
        finally:
            if crash.poll() is None:
                crash.kill()
                crash.wait()
        self.assertEqual(said, b"faulting\n")
        self.assertEqual(crash.returncode, EXCEPTION_ACCESS_VIOLATION & 0xFF,
                         "the fault's code, as much of it as a Unix exit status keeps")
        print("crash ended %.3f s after the fault" % elapsed, file=sys.stderr)
        self.assertLess(elapsed, CRASH_ENDS_S, "the crash waited %.1f s" % elapsed)
        self.assertIn(b"Unhandled page fault on write access to 00000000", rest)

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
            hwnd = wait_until(lambda: next((w["hwnd"] for w in driver.windows() if w["text"] == "crash on purpose"),
                                           None), "the window of CrashOnPurpose.exe")
            pid = driver.pid("CrashOnPurpose.exe")

            # Unguarded, Wine swallows the fault and the program runs on: why the guard exists.
            # Its window still answers a message sent after the fault.
            driver.ask("send", hwnd, WM_APP, 0, 0, 5000)
            self.assertEqual(driver.ask("send", hwnd, WM_NULL, 0, 0, 5000), ["0"])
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
