"""The device model is the device library's own targets built natively against declarations of
the few Windows calls they name, so it breaks whenever that code starts to name another call.
Run once here (as the build made it, QV_BUILD_DIR/model) on a made-up screen, so such a change
shows at once rather than at the next benchmark run."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import device_model  # noqa: E402


def write_screen(path, width, height):
    """A 16-bit bottom-up BMP with a pattern that compresses to neither nothing nor everything."""
    stride = (width * 2 + 3) & ~3
    rows = bytearray()
    for y in range(height):
        row = bytearray()
        for x in range(width):
            row += struct.pack("<H", ((x // 8) * 0x0821 + (y // 8) * 0x1003) & 0xFFFF)
        rows += row + bytes(stride - len(row))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 16, 0, len(rows), 0, 0, 0, 0)
    offset = 14 + len(info)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset) + info + rows)
    return bytes(rows)


class DeviceModel(unittest.TestCase):
    def test_builds_and_serves_a_frame_of_the_screen_it_is_given(self):
        with tempfile.TemporaryDirectory() as work:
            exe = device_model.model_exe(os.environ["QV_BUILD_DIR"])
            bmp = os.path.join(work, "screen.bmp")
            pixels = write_screen(bmp, 240, 320)
            run = subprocess.run([exe, bmp], capture_output=True, text=True, timeout=60)
            self.assertEqual(run.returncode, 0, run.stderr)
            size, word, compressed = run.stdout.split()
            self.assertEqual((size, word), ("240x320", "compressed"))
            # The reply carries the info block and the pixels, compressed: more than nothing,
            # and about what zlib makes of the pixels alone.
            alone = len(zlib.compress(pixels))
            self.assertGreater(int(compressed), alone // 2)
            self.assertLess(int(compressed), alone * 2 + 1064)


if __name__ == "__main__":
    unittest.main()
