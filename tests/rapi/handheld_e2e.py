#!/usr/bin/env python3
"""End to end through the real processes: the emulated handheld (its own display and prefix,
the RAPI service, Pellisard.dll, the demo program) and a desktop client in another prefix
that goes through RAPI.DLL exactly as the viewer does: init, wait, invoke, stream, close.

Usage: handheld_e2e.py BUILD_DIR
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from harness import screen
from harness.handheld import Handheld
from harness.waiting import wait_until
from harness.xenv import prefix_env, process_running, winpath

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.path.join(ROOT, "build")
BIN = os.path.join(BUILD, "bin")
INFO_SIZE = 1064


def start_handheld(size):
    return Handheld(ROOT, BUILD, size, name="handheld-e2e")


class Probe:
    """RapiProbe.exe in the desktop's prefix, one command line in, one answer line out."""

    def __init__(self, port):
        env = prefix_env(os.environ.get("QV_DESKTOP_PREFIX", os.path.join(BUILD, "wine", "desktop")),
                         os.environ.get("QV_DESKTOP_DISPLAY", os.environ.get("DISPLAY", "")))
        env["QUORVANT_RAPI_PORT"] = str(port)
        self.process = subprocess.Popen(["wine", os.path.join(BIN, "RapiProbe.exe")], env=env, text=True,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def ask(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        if not answer:
            raise RuntimeError("probe gave no answer to " + line)
        return answer

    def quit(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.write("quit\n")
                self.process.stdin.close()
                self.process.wait(timeout=20)
            except (OSError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()


class Frame:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        self.width, self.height = struct.unpack_from("<ii", self.data, 4)
        self.bit_count, = struct.unpack_from("<H", self.data, 14)
        self.stride = ((self.width * 16 + 31) // 32) * 4

    def pixel(self, x, y):
        """(r, g, b) with 5 bits each; row 0 is the top of the screen."""
        value, = struct.unpack_from("<H", self.data, INFO_SIZE + (self.height - 1 - y) * self.stride + 2 * x)
        return (value >> 10) & 31, (value >> 5) & 31, value & 31

    def region(self, x, y, w, h):
        return [self.pixel(i, j) for j in range(y, y + h) for i in range(x, x + w)]

    def matching_fraction(self, shot):
        same = 0
        for y in range(self.height):
            for x in range(self.width):
                same += self.pixel(x, y) == tuple(c >> 3 for c in shot.pixel(x, y))
        return same / float(self.width * self.height)


class HandheldSession(unittest.TestCase):
    """One handheld at the default size and one viewer-like connection to it, in order."""

    @classmethod
    def setUpClass(cls):
        cls.workdir = tempfile.mkdtemp(prefix="qv-e2e-", dir=BUILD)
        cls.handheld = start_handheld("240x320")
        cls.probe = Probe(cls.handheld.port)
        cls.frames = 0

    @classmethod
    def tearDownClass(cls):
        cls.probe.quit()
        cls.handheld.stop()
        shutil.rmtree(cls.workdir, ignore_errors=True)

    def frame(self):
        HandheldSession.frames += 1
        path = os.path.join(self.workdir, "frame%d.payload" % self.frames)
        answer = self.probe.ask("frame " + winpath(path))
        self.assertTrue(answer.startswith("ok "), answer)
        return Frame(path)

    def frame_matching_screen(self):
        """A frame that matches the handheld's screen; the demo may still be repainting."""
        best = 0.0
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            frame = self.frame()
            shot = screen.grab(self.handheld.display, 0, 0, frame.width, frame.height)
            best = max(best, frame.matching_fraction(shot))
            # The text box's caret blinks, so a few pixels may differ between the two captures.
            if best >= 0.998:
                return frame, shot
        self.fail("no frame matched the handheld's screen in 60 s (best %.4f of the pixels)" % best)

    def tap(self, x, y):
        self.assertEqual(self.probe.ask("mouse 8002 %d %d" % (x, y)), "ok")
        self.assertEqual(self.probe.ask("mouse 8004 %d %d" % (x, y)), "ok")

    def test_1_frame_shows_the_handheld_screen(self):
        self.assertEqual(self.probe.ask("connect"), "ok")
        frame, shot = self.frame_matching_screen()
        self.assertEqual((frame.width, frame.height, frame.bit_count), (240, 320, 16))
        self.assertEqual(len(frame.data), 154664)
        colours = {shot.pixel(x, y) for y in range(0, 320, 4) for x in range(0, 240, 4)}
        self.assertGreater(len(colours), 3, "the demo's screen, not an empty desktop")

    def test_2_tap_presses_the_button(self):
        before = self.frame()
        x, y, w, h = self.handheld.demo()["button"]
        self.tap(x + w // 2, y + h // 2)
        state = self.handheld.wait_demo(lambda s: s["taps"] == 1)
        self.assertEqual(state["taps"], 1)
        after, _ = self.frame_matching_screen()
        self.assertNotEqual(before.region(x, y, w, h), after.region(x, y, w, h), "the button's label changed")

    def test_3_keys_type_into_the_text_box(self):
        for vk in (0x48, 0x49):  # H, I
            self.assertEqual(self.probe.ask("key %x 0" % vk), "ok")
            self.assertEqual(self.probe.ask("key %x 1" % vk), "ok")
        state = self.handheld.wait_demo(lambda s: s["text"] == "hi")
        self.assertEqual(state["text"], "hi")
        self.assertEqual(state["lastkey"], 0x49)
        self.frame_matching_screen()

    def test_4_drag_draws_a_stroke(self):
        x, y, w, h = self.handheld.demo()["sketch"]
        path = [(x + 20, y + 20), (x + 60, y + 40), (x + 100, y + 80), (x + 140, y + 120)]
        self.assertEqual(self.probe.ask("mouse 8002 %d %d" % path[0]), "ok")
        for point in path[1:-1]:
            self.assertEqual(self.probe.ask("mouse 8001 %d %d" % point), "ok")
        self.assertEqual(self.probe.ask("mouse 8004 %d %d" % path[-1]), "ok")
        state = self.handheld.wait_demo(lambda s: s["strokes"] == 1)
        self.assertEqual(state["strokes"], 1)
        frame, _ = self.frame_matching_screen()
        ink = (0, 0, 160 >> 3)
        for px, py in (path[0], path[-1]):  # both ends of the stroke are inked, within a pixel
            near = frame.region(px - 1, py - 1, 3, 3)
            self.assertIn(ink, near, "ink at %d,%d" % (px, py))

    def test_5_rotation_changes_the_frame_size(self):
        done = self.handheld.run("rotate", timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        state = self.handheld.wait_demo(lambda s: s["screen"] == (320, 240))
        self.assertEqual(state["screen"], (320, 240))
        self.handheld.wait_demo(lambda s: s["button"][2] == 308)
        frame, _ = self.frame_matching_screen()
        self.assertEqual((frame.width, frame.height), (320, 240))
        self.assertEqual(len(frame.data), INFO_SIZE + 640 * 240)

    def test_6_close_ends_the_device_side(self):
        self.assertEqual(self.probe.ask("close"), "ok")
        def ended():
            status = self.handheld.status()
            return status if status["active"] == 0 and status["finished"] >= 1 else None

        status = wait_until(ended, "the device side's call to end")
        self.assertEqual(status["active"], 0)
        self.assertEqual(status["finished"], 1)


class HandheldLifecycle(unittest.TestCase):
    def test_odd_width_starts_serves_and_stops_cleanly(self):
        workdir = tempfile.mkdtemp(prefix="qv-e2e-odd-", dir=BUILD)
        handheld = start_handheld("241x320")
        probe = None
        try:
            probe = Probe(handheld.port)
            self.assertEqual(probe.ask("connect"), "ok")
            path = os.path.join(workdir, "odd.payload")
            self.assertEqual(probe.ask("frame " + winpath(path)), "ok 241 320 %d" % (INFO_SIZE + 484 * 320))
            frame = Frame(path)
            # Rows are padded to 484 bytes; a wrong stride would shear the picture.
            self.assertGreaterEqual(frame.matching_fraction(screen.grab(handheld.display, 0, 0, 241, 320)), 0.998)
            self.assertEqual(probe.ask("close"), "ok")
            self.assertEqual(handheld.run("start").returncode, 1, "a second start is refused")
        finally:
            if probe:
                probe.quit()
            pids = handheld.pids()
            handheld.stop()  # raises when handheld.sh stop fails
        self.assertFalse(os.path.exists(handheld.state_file))
        for pid in pids:
            # Ended; its adoptive parent may not have reaped it yet, which is not ours to do.
            self.assertFalse(process_running(pid), "pid %d still running" % pid)
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
