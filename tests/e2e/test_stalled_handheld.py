"""The shipped viewer and RAPI.DLL against a handheld that hangs, played by a fake service on
the stand-in's wire: a reply that stops in the middle, an invocation that is never answered.
Losing the link (unplugging the handheld) gets the user out, and the viewer connects again."""
import sys
import time
import unittest

from harness.driver import DriverError
from harness.fakeservice import FakeService, frame_reply
from harness.session import build_dir
from harness.viewer import ID_FILE_CONNECT, Viewer
from harness.waiting import wait_until

WM_NULL, WM_COMMAND, IDOK = 0x0000, 0x0111, 1
INVOKE_ANSWER_S = 10.0  # the desktop's bound on the invocation's answer
# Out "at once" after the link drops: a wake-up, an error box or a repaint, with room for a
# machine many times oversubscribed; a viewer that ignored the drop would wait for the answer's
# bound (about 9 s after the drop) or for the fake's give-up.
AFTER_DROP_S = 5.0
# Past the answer's bound: the box and the driver's look at the windows on a busy machine,
# well short of a second wait of the bound.
LATE_S = 6.0


def stripes(x, y):
    return 0xF800 if (x // 8) % 2 else 0x07E0


class StalledHandheld(unittest.TestCase):
    def setUp(self):
        self.fake = FakeService(frame_reply(240, 320, stripes), behaviour="stall", frames_first=3)
        self.viewer = None
        try:
            self.viewer = Viewer(build_dir(), self.fake.port, prefix_name="e2e-stall-viewer")
        except Exception:
            self.fake.stop()
            raise

    def tearDown(self):
        if self.viewer:
            self.viewer.stop()
        self.fake.stop()
        crash = self.viewer.crash_record() if self.viewer else None
        if crash:
            raise AssertionError("the viewer faulted: " + crash)

    def answers(self, timeout_ms):
        """Whether the viewer's thread handles a message within timeout_ms."""
        try:
            self.viewer.driver.ask("send", self.viewer.frame, WM_NULL, 0, 0, timeout_ms)
            return True
        except DriverError:
            return False

    def error_box(self):
        """The viewer's "Error" message box and its text, or None."""
        windows = self.viewer.driver.windows()
        for w in windows:
            if w["class"] == "#32770" and w["text"] == "Error" and w["pid"] == self.viewer.pid and w["visible"]:
                texts = [c["text"] for c in windows if c["parent"] == w["hwnd"]]
                return w["hwnd"], texts
        return None

    def test_dropping_the_link_frees_a_viewer_stuck_in_a_reply(self):
        v, fake = self.viewer, self.fake
        v.connect()
        wait_until(fake.stalled.is_set, "the viewer to ask for the reply that stalls", step=0.02)
        self.assertFalse(self.answers(500), "the viewer answered while it waited for the rest of a reply")
        shown = v.grab_view()
        self.assertNotEqual(shown.pixel(0, 0), shown.pixel(8, 0), "the served frame was never shown")

        fake.drop_links()
        dropped = time.monotonic()
        wait_until(lambda: self.answers(100), "the viewer to answer again after the link dropped", step=0.02)
        out = time.monotonic() - dropped
        print("out of the stalled handheld %.0f ms after the link dropped" % (out * 1000), file=sys.stderr)
        self.assertLess(out, AFTER_DROP_S, "%.2f s to get out of the stalled handheld" % out)
        self.assertEqual(v.grab_view().rgb, shown.rgb, "the last frame stays shown")

        fake.behaviour = "serve"
        v.disconnect()
        before = fake.frames_sent
        v.connect()
        wait_until(lambda: fake.frames_sent > before, "frames over the new connection", step=0.02)
        self.assertEqual(fake.invocations, 2)

    def test_an_invocation_never_answered_ends_in_the_error_box(self):
        v, fake = self.viewer, self.fake
        fake.behaviour = "silent"
        for link_drops in (False, True):
            before = fake.invocations
            # The viewer's wait for the answer begins after this moment (the lower bound's
            # origin) and once its invocation is sent, about when the service counts it (the
            # upper bound's origin: the few ms between them lie well inside LATE_S).
            posted = time.monotonic()
            v.post_command(ID_FILE_CONNECT)
            wait_until(lambda: fake.invocations > before, "the invocation to reach the service", step=0.02)
            start = time.monotonic()
            if link_drops:
                fake.drop_links()
                start = time.monotonic()
            bound = AFTER_DROP_S if link_drops else INVOKE_ANSWER_S + LATE_S
            wait_until(lambda: self.error_box() is not None, "the error box", step=0.02)
            shown = time.monotonic()
            waited = shown - start
            print("error box %.2f s after %s" % (waited, "the drop" if link_drops else "the invocation"),
                  file=sys.stderr)
            self.assertLess(waited, bound, "Connect waited %.1f s for the answer" % waited)
            if not link_drops:
                # 50 ms for the rounding of the program's millisecond clock.
                self.assertGreater(shown - posted, INVOKE_ANSWER_S - 0.05, "Connect gave up before its bound")
            box, texts = self.error_box()
            self.assertIn("RAPI invoke failed.", texts)
            v.driver.ask("post", box, WM_COMMAND, IDOK, 0)
            wait_until(lambda: self.error_box() is None, "the error box to close", step=0.02)
            self.assertTrue(self.answers(10000), "the viewer answers once the box is closed")


if __name__ == "__main__":
    unittest.main(verbosity=2)
