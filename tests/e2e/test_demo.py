"""The main job's headless run at handheld sizes larger than the viewer's view: the demo must
scroll the view to each thing it drives, or a tap or the stroke lands outside the view and
never reaches the handheld. It checks that the view shows the handheld, laid out as the
window is when its pixels are read, and that the stroke landed where it was drawn; here its
summary and screenshots are checked as a user would read them. Sizes it cannot serve are
refused before anything starts."""
import os
import re
import struct
import subprocess
import sys
import time
import unittest

from harness.demo import stroke_error
from harness.session import ROOT, build_dir

NAME = "e2e-demo"


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


def run_demo(*args, timeout=380):
    env = dict(os.environ, CI="1")  # headless, whatever display the test has
    return subprocess.run([sys.executable, "-B", "-m", "harness.demo", "--name", NAME] + list(args),
                          cwd=os.path.join(ROOT, "tools"), env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=timeout)


class DemoLargerThanTheView(unittest.TestCase):
    def check_run(self, size, scrolled_axis):
        done = run_demo("--size", size)
        out = done.stdout
        self.assertEqual(done.returncode, 0, out + done.stderr)
        width, height = (int(v) for v in size.split("x"))
        view = re.search(r"the viewer's view (\d+)x(\d+)\.", out)
        self.assertTrue(view, out)
        scrolled = re.search(r"View scrolled to \((\d+), (\d+)\) for the drawing area\.", out)
        self.assertTrue(scrolled and int(scrolled.group(1 + scrolled_axis)) > 0, out)
        self.assertIn("The stroke landed where it was drawn", out)
        taps = re.search(r"Taps counted on the handheld: (\d+) -> (\d+)", out)
        self.assertEqual(int(taps.group(2)), int(taps.group(1)) + 2, out)
        self.assertIn('its text box: "Hello from Quorvant"', out)
        self.assertIn("Viewer exit code: 1", out)
        self.assertIn("Frame size: %s" % size, out)

        folder = os.path.join(build_dir(), NAME)
        self.assertEqual(png_size(os.path.join(folder, "handheld.png")), (width, height))
        shot_w, shot_h = png_size(os.path.join(folder, "viewer.png"))
        self.assertGreater(shot_w, int(view.group(1)))
        self.assertGreater(shot_h, int(view.group(2)))
        return int(view.group(1)), int(view.group(2))

    def test_480x640_taps_types_and_draws_through_a_view_scrolled_down(self):
        view_w, view_h = self.check_run("480x640", scrolled_axis=1)
        self.assertLess(view_h, 640, "the view must be smaller than the handheld for this test")

    def test_800x480_passes_run_after_run(self):
        # Both scroll bars show here, the second only once the first has taken its room: a
        # check that reads the view before the frame has laid them out fails now and then.
        for run in range(3):
            with self.subTest(run=run):
                view_w, view_h = self.check_run("800x480", scrolled_axis=0)
                self.assertLess(view_w, 800)
                self.assertLess(view_h, 480)


class DemoSizes(unittest.TestCase):
    def test_sizes_it_cannot_serve_are_refused_at_once_in_one_line(self):
        for size in ("abc", "0x0", "239x320", "240x239", "4097x480", "240x4097", "-240x320", "240x320x2"):
            with self.subTest(size=size):
                start = time.monotonic()
                done = subprocess.run(["bash", os.path.join(ROOT, "scripts", "demo.sh"), "--size", size],
                                      stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
                took = time.monotonic() - start
                self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
                self.assertEqual(done.stdout, "")
                lines = done.stderr.splitlines()
                self.assertEqual(len(lines), 1, done.stderr)
                self.assertIn("from 240 to 4096", lines[0])
                self.assertIn("'%s'" % size, lines[0])
                self.assertLess(took, 20, "refused before anything was built or started")

    def test_the_bounds_are_accepted(self):
        for size in ("240x240", "4096x4096", "240x4096"):
            with self.subTest(size=size):
                done = run_demo("--check-size", "--size", size, timeout=60)
                self.assertEqual((done.returncode, done.stderr), (0, ""))


class StrokeCheck(unittest.TestCase):
    ASKED = [(18, 568), (55, 531), (92, 493), (92, 493)]

    def test_where_a_stroke_may_land(self):
        cases = [
            ("as asked", [(18, 568), (55, 531), (92, 493), (92, 493)], True),
            ("a pixel short, as Wine truncates", [(17, 567), (54, 530), (91, 492)], True),
            ("a move merged, and a step back", [(18, 568), (18, 568), (92, 493), (55, 531), (92, 493)], True),
            ("two pixels off", [(18, 566), (55, 529), (92, 491)], False),
            ("pressed elsewhere", [(18, 363), (55, 531), (92, 493)], False),
            ("released short of the end", [(18, 568), (55, 531)], False),
            ("no points", [], False),
        ]
        for name, trail, lands in cases:
            with self.subTest(name):
                error = stroke_error(trail, self.ASKED)
                self.assertEqual(error is None, lands, error)
        error = stroke_error([(18, 363), (55, 326)], self.ASKED)
        self.assertIn("from (18, 363) to (55, 326)", error)
        self.assertIn("from (18, 568) to (92, 493)", error)


if __name__ == "__main__":
    unittest.main(verbosity=2)
