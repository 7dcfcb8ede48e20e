"""The handheld's launcher when parts of the handheld die: a dead service is reported dead at
once and comes back on its port, and stop ends everything that the launcher started, whatever
has died or been lost since. (The viewer connecting again to a service brought back is in
test_connection_ends.)"""
import os
import socket
import unittest

from harness.handheld import Handheld, handheld_state_file, launcher_leftovers
from harness.session import ROOT, build_dir
from harness.waiting import wait_until
from harness.xenv import kill_pid, process_running


class Launcher(unittest.TestCase):
    def start(self):
        hh = Handheld(ROOT, build_dir(), name="e2e-launcher")
        self.addCleanup(hh.stop)
        return hh

    def assertStatus(self, hh, code, *lines):
        done = hh.run("status")
        self.assertEqual(done.returncode, code, done.stdout + done.stderr)
        for line in lines:
            self.assertIn(line, done.stdout.splitlines())

    def test_a_dead_service_is_reported_and_comes_back_on_its_port(self):
        hh = self.start()
        port = hh.port
        self.assertStatus(hh, 0, "service: running, answering on 127.0.0.1:%d" % port)
        refused = hh.run("start")
        self.assertEqual(refused.returncode, 1, "a start of a handheld that is all up is refused")

        hh.kill_service()
        self.assertStatus(hh, 1, "service: not running", "demo: running")
        # start on the running desktop brings back only what died.
        demo = hh.state["QV_HANDHELD_DEMO_PID"]
        self.assertEqual(hh.restart_service("start"), port)
        self.assertEqual(hh.state["QV_HANDHELD_DEMO_PID"], demo)
        self.assertStatus(hh, 0, "service: running, answering on 127.0.0.1:%d" % port)
        self.assertEqual(hh.status()["hr"], 0)

        # restart-service also replaces a service that still runs.
        old = hh.service_unix_pid
        self.assertEqual(hh.restart_service(), port)
        self.assertFalse(process_running(old))
        self.assertStatus(hh, 0, "service: running, answering on 127.0.0.1:%d" % port)

        # With its state file lost, stop still finds what the launcher started.
        os.remove(hh.state_file)
        stopped = hh.run("stop")
        self.assertEqual(stopped.returncode, 0, stopped.stdout + stopped.stderr)
        self.assertIn("no state file", stopped.stdout)
        self.assertEqual(hh.leftovers(), [])

    def test_stop_ends_everything_after_the_wineserver_died(self):
        hh = self.start()
        self.assertGreater(len(hh.leftovers()), 4, "the mark reaches the prefix's own programs")
        server = int(hh.state["QV_HANDHELD_WINESERVER_PID"])
        kill_pid(server)
        wait_until(lambda: not process_running(server), "the killed wineserver to end")

        self.assertStatus(hh, 1, "wineserver: not running")
        for command in ("restart-service", "rotate"):
            refused = hh.run(command)
            self.assertEqual(refused.returncode, 1, command)
            self.assertIn("desktop is not running", refused.stderr, command)

        stopped = hh.run("stop")
        self.assertEqual(stopped.returncode, 0, stopped.stdout + stopped.stderr)
        self.assertFalse(os.path.exists(hh.state_file))
        self.assertEqual(hh.leftovers(), [])
        for pid in hh.pids():
            self.assertFalse(process_running(pid), "pid %d still running" % pid)

    def test_a_start_that_fails_leaves_nothing_running(self):
        # The service cannot listen on a port that is taken, after the display, the prefix's
        # server and the demo have come up.
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            with self.assertRaises(RuntimeError) as failed:
                Handheld(ROOT, build_dir(), name="e2e-launcher", port=taken.getsockname()[1])
        self.assertIn("the service ended", str(failed.exception))
        state = handheld_state_file(build_dir(), "e2e-launcher")
        self.assertFalse(os.path.exists(state))
        self.assertEqual(launcher_leftovers(state), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
