"""The device model is the device library's own targets built natively against declarations of
the few Windows calls they name, so it breaks whenever that code starts to name another call.
Run once here (as the build made it, QV_BUILD_DIR/model) on a made-up screen, so such a change
shows at once rather than at the next benchmark run; so is the ARM count of the same screen."""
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

    def test_the_arm_count_splits_at_the_frames(self):
        # The ARM DLL in the ARM loader with the counting plugin, on the same made-up screen: the
        # second and third frames of one screen run the same code, the first also makes the
        # bitmap and the buffers, and the frame is the model's to the byte.
        with tempfile.TemporaryDirectory() as work:
            bmp = os.path.join(work, "screen.bmp")
            write_screen(bmp, 240, 320)
            arm, compressed, report = device_model.count_arm_frame(os.environ["QV_BUILD_DIR"], bmp)
            model = subprocess.run([device_model.model_exe(os.environ["QV_BUILD_DIR"]), bmp], capture_output=True,
                                   text=True, timeout=60)
        self.assertEqual(compressed, int(model.stdout.split()[2]))
        self.assertEqual(len(report.frames), 4, "a mark before each of the four command reads")
        first, second, third, close = report.frames
        self.assertEqual(arm, second)
        self.assertEqual(second, third)
        self.assertGreater(first, second)
        self.assertGreater(second, 100 * close, "a frame is far more than the close")


if __name__ == "__main__":
    unittest.main()
