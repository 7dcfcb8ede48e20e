"""The form of the handheld's Pellisard.dll (build/bin/arm): what a Windows CE 4.2 loader on an
ARMv4T processor needs of it, read from the file itself.

    QV_ARM_DLL=.../Pellisard.dll QV_CE_BINUTILS=... python3 -m unittest test_arm_dll_form
"""
import os
import re
import subprocess
import unittest

from pe_image import IMAGE_SCN_MEM_EXECUTE, IMAGE_SCN_MEM_WRITE, PeImage

IMAGE_FILE_MACHINE_ARM = 0x1C0
IMAGE_SUBSYSTEM_WINDOWS_CE_GUI = 9
IMAGE_REL_BASED_HIGHLOW = 3

# Exactly what the device sources, zlib's compress path and the DLL's runtime support call.
COREDLL_CALLS = {
    "BitBlt", "CreateCompatibleDC", "CreateDIBSection", "DeleteDC", "DeleteObject", "GetObjectW",
    "GetSystemMetrics", "GetWindowDC", "LocalFree", "ReleaseDC", "SelectObject", "SendInput",
    "free", "malloc", "memcpy", "memset",
}

# ARM-state instructions that an ARMv4T processor does not have: ARMv5 (blx, clz, bkpt, the
# second coprocessor space), ARMv5TE (DSP multiplies, saturating adds, ldrd/strd, pld), ARMv6
# and later (exclusive access, extends, reversals, media, barriers, movw/movt, divides), VFP
# and NEON. The ARMv4 long multiplies (umull, umlal, smull, smlal) are allowed.
NEWER_THAN_V4T = re.compile(
    r"^(blx|clz|bkpt|ldrd|strd|pld|pli|q(d?add|d?sub)|smul[bt][bt]|smulw[bt]|smla[bt][bt]|smlaw[bt]|"
    r"smlal[bt][bt]|ldrex|strex|clrex|rev|rbit|[su]xt|movw|movt|sel|pkh|[su]sat|[su]h?add|[su]h?sub|"
    r"[su]q?asx|[su]q?sax|usad|umaal|smmul|smmla|smmls|smuad|smusd|smlad|smlsd|cps|srs|rfe|setend|"
    r"dmb|dsb|isb|sev|wfe|wfi|yield|bfc|bfi|[su]bfx|mls|[su]div|ldc2|stc2|mcr2|mrc2|cdp2|mcrr|mrrc|"
    r"v[a-z]|fld|fst|fmx|fmr|<undefined>)")


def newer_instruction(mnemonic):
    """Whether an objdump mnemonic (condition and flag suffixes included) is newer than ARMv4T."""
    return NEWER_THAN_V4T.match(mnemonic.lower()) is not None


def disassembly(objdump, dll):
    """[(address, word, mnemonic, rest)] of the code sections."""
    out = subprocess.run([objdump, "-d", dll], check=True, capture_output=True, text=True).stdout
    rows = []
    for line in out.splitlines():
        m = re.match(r"^\s*([0-9a-f]+):\s+([0-9a-f]{8})\s+(\S+)\s*(.*)$", line)
        if m:
            rows.append((int(m.group(1), 16), int(m.group(2), 16), m.group(3), m.group(4)))
    return rows


def data_words(rows, image):
    """Addresses in the code that hold data, not instructions: the literal words that
    pc-relative loads read, and every word the base relocations patch (addresses)."""
    words = {image.image_base + rva for rva, kind in image.relocations() if kind == IMAGE_REL_BASED_HIGHLOW}
    for _, _, mnemonic, rest in rows:
        if mnemonic.startswith("ldr"):
            m = re.search(r"\[pc.*@ 0x([0-9a-f]+)", rest)
            if m:
                words.add(int(m.group(1), 16))
    return words


class NewerInstructionCheck(unittest.TestCase):
    def test_the_check_tells_v4t_from_newer(self):
        allowed = ["ldr", "ldrh", "ldrsb", "strb", "ldmia", "push", "bx", "bl", "blne", "umull", "smlal",
                   "mulne", "mla", "swp", "mrs", "ldrbt", "andne", "b"]
        newer = ["blx", "clz", "ldrd", "strdeq", "pld", "qadd", "smulbb", "smlabt", "smulwb", "bkpt",
                 "rev", "uxth", "ldrex", "movw", "dmb", "vldr", "udiv", "<UNDEFINED>"]
        self.assertEqual([m for m in allowed if newer_instruction(m)], [])
        self.assertEqual([m for m in newer if not newer_instruction(m)], [])


class ArmDllForm(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dll = os.environ["QV_ARM_DLL"]
        cls.objdump = os.path.join(os.environ["QV_CE_BINUTILS"], "bin", "arm-mingw32ce-objdump")
        cls.image = PeImage(cls.dll)

    def test_headers_say_windows_ce_on_arm(self):
        self.assertEqual(self.image.machine, IMAGE_FILE_MACHINE_ARM)
        self.assertTrue(self.image.characteristics & 0x2000, "the DLL flag")
        self.assertEqual(self.image.subsystem, IMAGE_SUBSYSTEM_WINDOWS_CE_GUI)
        self.assertLessEqual(self.image.subsystem_version, (4, 20), "CE 4.2 loads images up to its version")

    def test_imports_only_coredll_and_only_what_the_sources_call(self):
        imports = self.image.imports()
        self.assertEqual(list(imports), ["COREDLL.dll"])
        self.assertEqual(set(imports["COREDLL.dll"]), COREDLL_CALLS)

    def test_exports_orvenlink_by_its_plain_name_in_arm_state(self):
        exports = self.image.exports()
        self.assertEqual(list(exports), ["Orvenlink"])
        for rva in (exports["Orvenlink"], self.image.entry):
            self.assertEqual(rva % 4, 0, "ARM-state code starts on a word; odd would mean Thumb")
            self.assertTrue(self.image.sections[0]["rva"] <= rva < self.image.sections[0]["rva"] +
                            self.image.sections[0]["vsize"], "in the code section")

    def test_no_section_is_writable_and_executable_and_only_imports_are_written(self):
        for s in self.image.sections:
            flags = s["flags"]
            self.assertFalse(flags & IMAGE_SCN_MEM_WRITE and flags & IMAGE_SCN_MEM_EXECUTE, s["name"])
        writable = [s["name"] for s in self.image.sections if s["flags"] & IMAGE_SCN_MEM_WRITE]
        self.assertEqual(writable, [".idata"], "the library keeps no global state; the loader fills the imports")

    def test_relocations_cover_the_absolute_addresses(self):
        relocs = self.image.relocations()
        self.assertTrue(relocs, "a DLL that may load anywhere needs its base relocations")
        self.assertEqual({kind for _, kind in relocs}, {IMAGE_REL_BASED_HIGHLOW})

    def test_no_constructor_list_entries(self):
        # The map file beside the DLL says where the linker put the constructor list: an empty
        # list is its two end markers (-1 and 0), 8 bytes.
        with open(os.path.splitext(self.dll)[0] + ".map") as f:
            text = f.read()
        start = int(re.search(r"(0x[0-9a-f]+)\s+__CTOR_LIST__ = \.", text).group(1), 16)
        end = int(re.search(r"(0x[0-9a-f]+)\s+__DTOR_LIST__ = \.", text).group(1), 16)
        self.assertEqual((end - start) // 4 - 2, 0, "global constructors that nothing on CE would run")

    def test_no_instruction_newer_than_armv4t(self):
        rows = disassembly(self.objdump, self.dll)
        self.assertGreater(len(rows), 1000)
        data = data_words(rows, self.image)
        newer = ["%08x: %08x %s %s" % r for r in rows if r[0] not in data and newer_instruction(r[2])]
        self.assertEqual(newer, [])


if __name__ == "__main__":
    unittest.main()
