"""The main job's headless run at a handheld size larger than the viewer's view: the demo
must scroll the view to each thing it drives, or a tap or the stroke lands outside the view
and never reaches the handheld. It checks that the view shows the handheld before its
screenshots; here its summary and screenshots are checked as a user would read them."""
import os
import re
import struct
import subprocess
import sys
import unittest

from harness.session import ROOT, build_dir

NAME = "e2e-demo"


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


class DemoLargerThanTheView(unittest.TestCase):
    def test_480x640_taps_types_and_draws_through_a_scrolled_view(self):
        env = dict(os.environ, CI="1")  # headless, whatever display the test has
        done = subprocess.run([sys.executable, "-B", "-m", "harness.demo", "--size", "480x640", "--name", NAME],
                              cwd=os.path.join(ROOT, "tools"), env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=380)
        out = done.stdout
        self.assertEqual(done.returncode, 0, out + done.stderr)
        view = re.search(r"the viewer's view (\d+)x(\d+)\.", out)
        self.assertTrue(view, out)
        self.assertLess(int(view.group(2)), 640, "the view must be smaller than the handheld for this test")
        scrolled = re.search(r"View scrolled to \((\d+), (\d+)\) for the drawing area\.", out)
        self.assertTrue(scrolled and int(scrolled.group(2)) > 0, out)
        taps = re.search(r"Taps counted on the handheld: (\d+) -> (\d+)", out)
        self.assertEqual(int(taps.group(2)), int(taps.group(1)) + 2, out)
        self.assertIn('its text box: "Hello from Quorvant"', out)
        self.assertIn("Viewer exit code: 1", out)
        self.assertIn("Frame size: 480x640", out)

        folder = os.path.join(build_dir(), NAME)
        self.assertEqual(png_size(os.path.join(folder, "handheld.png")), (480, 640))
        width, height = png_size(os.path.join(folder, "viewer.png"))
        self.assertGreater(width, int(view.group(1)))
        self.assertGreater(height, int(view.group(2)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
