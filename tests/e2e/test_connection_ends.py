"""How a connection ends with real processes: the viewer closed while connected, and the
handheld's service lost while connected and then brought back by the launcher."""
import unittest

from harness import screen
from harness.session import Session
from harness.waiting import wait_until


class ClosingTheViewer(unittest.TestCase):
    def setUp(self):
        self.s = Session(name="e2e-close")

    def tearDown(self):
        self.s.stop()

    def test_closing_the_viewer_ends_the_device_side(self):
        s, hh = self.s, self.s.handheld
        conn = s.connect()
        self.assertEqual(hh.status()["active"], 1)
        finished = hh.status()["finished"]
        self.assertEqual(s.viewer.close_window(), 1)  # exit code after a normal close
        self.assertEqual(conn.commands["close"], 1)
        s.wait_device_side_ended(conn, finished)
        self.assertEqual(hh.status()["active"], 0)


class LosingTheService(unittest.TestCase):
    def setUp(self):
        self.s = Session(name="e2e-loss")

    def tearDown(self):
        self.s.stop()

    def test_viewer_survives_a_lost_service_and_connects_again_when_it_is_back(self):
        s, hh, v = self.s, self.s.handheld, self.s.viewer
        conn = s.connect()
        self.assertEqual(s.mirror_difference()[0], 0)

        hh.kill_service()
        status = hh.run("status")
        self.assertEqual(status.returncode, 1, status.stdout)
        self.assertIn("service: not running", status.stdout.splitlines())
        wait_until(lambda: conn.device_closed_at is not None, "the device end to close")
        frames = conn.frames
        shown = v.grab_view()
        v.poll(3)  # three poll ticks on the lost stream, each to its end
        self.assertTrue(v.running())
        v.refresh()  # the window still answers
        self.assertEqual(conn.frames, frames)
        self.assertEqual(screen.differing_pixels(shown, v.grab_view()), 0)

        # The launcher brings the service back on the port it had, where the viewer's RAPI
        # (through the meter) finds it again.
        port, killed = hh.port, hh.service_unix_pid
        self.assertEqual(hh.restart_service(), port)
        self.assertNotEqual(hh.service_unix_pid, killed)
        status = hh.run("status")
        self.assertEqual(status.returncode, 0, status.stdout + status.stderr)
        self.assertIn("service: running, answering on 127.0.0.1:%d" % port, status.stdout.splitlines())
        v.disconnect()
        fresh = s.connect()
        self.assertIsNot(fresh, conn)
        self.assertGreater(fresh.frames, 0)
        taps = hh.demo()["taps"]
        x, y, w, h = hh.demo()["button"]
        v.click(x + w // 2, y + h // 2)
        self.assertEqual(hh.wait_demo(lambda d: d["taps"] == taps + 1)["taps"], taps + 1)
        self.assertEqual(s.mirror_difference()[0], 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
