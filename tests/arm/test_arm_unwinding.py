"""The ARM loader's unwinding check (loader/VirtualUnwinder.cpp) against broken copies of the
handheld's Pellisard.dll: each must fail the run that the built DLL passes (arm_dll_on_xscale).

    QV_ARM_DLL=... QV_ARM_LOADER=... QV_QEMU_ARM=qemu-arm python3 -m unittest test_arm_unwinding
"""
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

from pe_image import PeImage
from test_arm_dll_form import function_table, map_code_sections


def serve_connection_entry(dll, image):
    """Index of the function table entry of ServeConnection, the frame under every stand-in call
    (it holds the connection's state), and the entry's prolog length."""
    address = next(a for a, (_, name) in map_code_sections(dll).items() if "ServeConnection" in name)
    table = function_table(image)
    index = next(i for i, row in enumerate(table) if row[0] == address)
    return index, table[index][1]


class BrokenTables(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dll = os.environ["QV_ARM_DLL"]
        cls.image = PeImage(cls.dll)

    def run_copy(self, patch):
        """Runs the loader on a copy of the DLL changed by patch(file, image); (exit code, output)."""
        with tempfile.TemporaryDirectory() as work:
            copy = os.path.join(work, "Pellisard.dll")
            shutil.copy(self.dll, copy)
            with open(copy, "r+b") as f:
                patch(f, self.image)
            run = subprocess.run([os.environ["QV_QEMU_ARM"], "-cpu", "pxa270", os.environ["QV_ARM_LOADER"], copy],
                                 capture_output=True, text=True, timeout=120)
        return run.returncode, run.stdout

    def test_each_broken_table_fails_the_run(self):
        pe = struct.unpack_from("<I", self.image.data, 0x3C)[0]
        directory = pe + 24 + 96 + 8 * 3
        table_rva = self.image.directories[3][0]
        entry, prolog = serve_connection_entry(self.dll, self.image)
        self.assertEqual(prolog, 3, "push and two stack allocations: one short leaves one of them out")

        def removed(f, image):
            f.seek(directory)
            f.write(struct.pack("<II", 0, 0))

        def prolog_by(delta):
            def patch(f, image):
                at = image.offset(table_rva + 8 * entry + 4)
                word = struct.unpack_from("<I", image.data, at)[0]
                f.seek(at)
                f.write(struct.pack("<I", (word & ~0xFF) | (prolog + delta)))
            return patch

        cases = [
            ("table removed", removed, r"no function table entry holds rva"),
            ("ServeConnection's prolog one short", prolog_by(-1), r"the unwinding left the DLL with|outside the DLL's frames"),
            ("ServeConnection's prolog one long", prolog_by(+1), r"is no prolog instruction"),
        ]
        for name, patch, expected in cases:
            with self.subTest(name):
                code, out = self.run_copy(patch)
                failures = [line.strip() for line in out.splitlines() if "FAILED: unwinding" in line or
                            line.startswith("unwinding:")]
                print("\n  %s: exit %d\n    %s" % (name, code, "\n    ".join(failures[:3])))
                self.assertNotEqual(code, 0)
                self.assertRegex("\n".join(failures), expected)
                # Only the unwinding fails: the frames and the loop are as with the built DLL.
                self.assertIsNone(re.search(r"FAILED: (?!unwinding)", out), out)


if __name__ == "__main__":
    unittest.main()
