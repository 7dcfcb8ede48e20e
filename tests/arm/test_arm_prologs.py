"""The ARM DLL's function table entries read against their functions' code (prologs.py), and
changed copies that the reading must catch.

    QV_ARM_DLL=.../Pellisard.dll python3 -m unittest test_arm_prologs
"""
import os
import shutil
import struct
import tempfile
import unittest

from pe_image import PeImage
from prologs import prolog_faults
from test_arm_dll_form import function_table, map_code_sections


class FunctionTablePrologs(unittest.TestCase):
    """Each entry's prolog length against its function's code (prologs.py): what CE's unwinder
    undoes must be every save and allocation the function makes."""

    @classmethod
    def setUpClass(cls):
        cls.dll = os.environ["QV_ARM_DLL"]
        cls.image = PeImage(cls.dll)

    def test_every_entry_is_the_prolog_at_its_functions_start(self):
        self.assertEqual(prolog_faults(self.dll, self.image), [])
        lengths = {prolog for _, prolog, _, _, _ in function_table(self.image)}
        self.assertTrue({0, 1, 2} <= lengths, "leaves, functions that push, and ones that also grow a frame: %s"
                        % lengths)

    def test_changed_copies_are_found(self):
        # crc32_z: no case runs it (only gzip streams call it), so the unwinding run cannot
        # see a wrong entry of it; this check reads its code.
        begin = next(a for a, (_, name) in map_code_sections(self.dll).items() if name == ".text$crc32_z")
        table_rva = self.image.directories[3][0]
        entry = next(i for i, row in enumerate(function_table(self.image)) if row[0] == begin)
        prolog = function_table(self.image)[entry][1]
        self.assertEqual(prolog, 2, "push, frame")
        word_rva = table_rva + 8 * entry + 4
        table_word = self.image.u32(word_rva)
        body_rva = begin - self.image.image_base + 4 * (prolog + 1)
        cases = [
            ("prolog one short", word_rva, (table_word & ~0xFF) | (prolog - 1),
             [r"says a prolog of 1, its code starts with 2", r"word 1 \(e24dd[0-9a-f]{3}\) .* grows the stack"]),
            ("prolog one long", word_rva, (table_word & ~0xFF) | (prolog + 1),
             [r"says a prolog of 3, its code starts with 2"]),
            # What shrink-wrapping makes: a save after the prolog, the entry true to its start.
            ("a push in the body", body_rva, 0xE92D4010, [r"word 3 \(e92d4010\) .* saves registers"]),
        ]
        for name, rva, word, expected in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                copy = os.path.join(work, "Pellisard.dll")
                shutil.copy(self.dll, copy)
                shutil.copy(os.path.splitext(self.dll)[0] + ".map", os.path.join(work, "Pellisard.map"))
                with open(copy, "r+b") as f:
                    f.seek(self.image.offset(rva))
                    f.write(struct.pack("<I", word))
                faults = prolog_faults(copy, PeImage(copy))
                print("\n  %s: %s" % (name, "\n    ".join(faults)))
                self.assertEqual(len(faults), len(expected))
                for fault, pattern in zip(faults, expected):
                    self.assertRegex(fault, r"^\.text\$crc32_z \(%#x\): .*" % begin + pattern)


if __name__ == "__main__":
    unittest.main()
