"""The structure layout checks (device/CeStructLayout.h) compiled with the handheld's flags by our
driver: the real structures pass, and copies of them with one field of the wrong width do not.

    QV_SOURCE_DIR=... QV_CE_BINUTILS=... python3 -m unittest test_struct_layout
"""
import unittest

from test_call_convention import compile_probe

PRELUDE = """#include <windows.h>
#include "CeStructLayout.h"
"""

# (case, the probe, the check that must refuse it); the first must compile, none of the others.
CASES = [
    ("the system's structures",
     "QV_CE_BITMAPINFOHEADER_LAYOUT(BITMAPINFOHEADER); QV_CE_BITMAP_LAYOUT(BITMAP); QV_CE_INPUT_LAYOUT(INPUT);",
     None),
    # Every later offset moves and the size grows.
    ("a header whose plane count is a word",
     "struct Header { DWORD biSize; LONG biWidth, biHeight; DWORD biPlanes; WORD biBitCount; DWORD biCompression,"
     " biSizeImage; LONG biXPelsPerMeter, biYPelsPerMeter; DWORD biClrUsed, biClrImportant; };"
     " QV_CE_BITMAPINFOHEADER_LAYOUT(Header);",
     "Header_biPlanes"),
    # Padding hides it from the offsets and the size: only the field's own width shows it.
    ("a bitmap whose bit count is a byte",
     "struct Bitmap { LONG bmType, bmWidth, bmHeight, bmWidthBytes; WORD bmPlanes; BYTE bmBitsPixel; LPVOID bmBits; };"
     " QV_CE_BITMAP_LAYOUT(Bitmap);",
     "Bitmap_bmBitsPixel"),
    # As 64-bit Windows has it.
    ("a mouse event with a 64-bit extra word",
     "struct Mouse { LONG dx, dy; DWORD mouseData, dwFlags, time; ULONGLONG dwExtraInfo; };"
     " QV_CE_MOUSEINPUT_LAYOUT(Mouse);",
     "Mouse_dwExtraInfo"),
]


class StructLayoutGuard(unittest.TestCase):
    def test_only_the_handhelds_layouts_compile(self):
        for case, body, refusing_check in CASES:
            with self.subTest(case):
                run = compile_probe(PRELUDE + body + "\n")
                if refusing_check is None:
                    self.assertEqual(run.returncode, 0, run.stderr)
                    continue
                errors = [l.split("error:", 1)[1].strip() for l in run.stderr.splitlines() if "error:" in l]
                self.assertNotEqual(run.returncode, 0)
                # Refused by the layout checks, that field's among them, and by no other error.
                refused = [e.split("'")[1] for e in errors if "declared as an array with a negative size" in e]
                print("\n  %s: refused by %s" % (case, ", ".join(refused)))
                self.assertEqual(len(refused), len(errors), run.stderr)
                self.assertIn("qv_check_" + refusing_check, refused)


if __name__ == "__main__":
    unittest.main()
