"""The form of the handheld's Pellisard.dll (build/bin/arm): what a Windows CE 4.2 loader on an
ARMv4 processor needs of it, read from the file itself.

    QV_ARM_DLL=.../Pellisard.dll QV_CE_BINUTILS=... python3 -m unittest test_arm_dll_form
"""
import os
import re
import shutil
import struct
import subprocess
import tempfile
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



def code_section(image):
    """(virtual address, bytes) of the code section."""
    s = next(s for s in image.sections if s["flags"] & IMAGE_SCN_MEM_EXECUTE)
    return image.image_base + s["rva"], image.data[s["raw"]:s["raw"] + min(s["vsize"], s["rawsize"])]


def decoded(objdump, code, start, arch):
    """{address: what objdump prints for the word there}, decoding the code as `arch`."""
    with tempfile.NamedTemporaryFile(suffix=".bin") as f:
        f.write(code)
        f.flush()
        out = subprocess.run([objdump, "-D", "-b", "binary", "-m", arch, "--adjust-vma=%#x" % start, f.name],
                             check=True, capture_output=True, text=True).stdout
    rows = {}
    for line in out.splitlines():
        m = re.match(r"^\s*([0-9a-f]+):\s+[0-9a-f]{8}\s*(.*)$", line)
        if m:
            rows[int(m.group(1), 16)] = re.sub(r"\s+", " ", m.group(2)).strip()
    return rows


def literal_words(code, start):
    """Addresses of the words that pc-relative loads with an immediate offset read (ldr, ldrb,
    ldrh, ldrsb, ldrsh rX, [pc, #n]: the word at address + 8 + n): the constants in the code."""
    words = set()
    for i in range(len(code) // 4):
        w = struct.unpack_from("<I", code, 4 * i)[0]
        if (w & 0x0F3F0000) == 0x051F0000:
            offset = w & 0xFFF
        elif (w & 0x0E7F0090) == 0x015F0090 and w & 0x60:
            offset = (w >> 4 & 0xF0) | (w & 0xF)
        else:
            continue
        words.add((start + 4 * i + 8 + (offset if w & 1 << 23 else -offset)) & ~3)
    return words


def newer_than_armv4(objdump, code, start):
    """The words that an ARMv7 core reads as another instruction than an ARMv4 core does: newer
    instructions (an ARMv4 decoder sees them as undefined or as something older), unless the
    word is a constant that a load reads."""
    v4, v7 = decoded(objdump, code, start, "armv4"), decoded(objdump, code, start, "armv7")
    literals = literal_words(code, start)
    return ["%08x: armv4 '%s', armv7 '%s'" % (a, v4[a], v7.get(a)) for a in sorted(v4)
            if v4[a] != v7.get(a) and a not in literals]


def function_table(image):
    """[(begin address, prolog length, function length, 32-bit flag, exception flag)]."""
    rva, size = image.directories[3]
    rows = []
    for at in range(rva, rva + size, 8):
        begin, word = image.u32(at), image.u32(at + 4)
        rows.append((begin, word & 0xFF, word >> 8 & 0x3FFFFF, word >> 30 & 1, word >> 31))
    return rows


def map_code_sections(dll):
    """{address: (bytes, name)} of the code's input sections, from the link map beside the DLL."""
    with open(os.path.splitext(dll)[0] + ".map") as f:
        text = f.read()
    block = re.search(r"^\.text\s.*?(?=^\S)", text, re.S | re.M).group(0)
    sections = {}
    for m in re.finditer(r"^ (\.text\S*)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+) ", block, re.M):
        if int(m.group(3), 16):
            sections[int(m.group(2), 16)] = (int(m.group(3), 16), m.group(1))
    return sections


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

    def test_no_instruction_newer_than_armv4(self):
        start, code = code_section(self.image)
        self.assertGreater(len(code), 4000)
        self.assertEqual(newer_than_armv4(self.objdump, code, start), [])

    def test_patched_in_bx_clz_and_an_armv6_word_are_found(self):
        # The broken variant: a copy of the DLL with three of its returns (mov pc, lr) replaced.
        start, code = code_section(self.image)
        returns = [start + i for i in range(0, len(code), 4) if code[i:i + 4] == struct.pack("<I", 0xE1A0F00E)]
        patches = dict(zip(returns, [0xE12FFF1E, 0xE16F0F11, 0xE6210F31]))  # bx lr; clz r0, r1; qasx r0, r1, r1
        self.assertEqual(len(patches), 3)
        with tempfile.TemporaryDirectory() as work:
            broken = os.path.join(work, "Pellisard.dll")
            shutil.copy(self.dll, broken)
            with open(broken, "r+b") as f:
                for address, word in patches.items():
                    f.seek(self.image.offset(address - self.image.image_base))
                    f.write(struct.pack("<I", word))
            patched = PeImage(broken)
            found = newer_than_armv4(self.objdump, *reversed(code_section(patched)))
        print("\n  patched DLL: " + "\n  patched DLL: ".join(found))
        self.assertEqual([int(line.split(":")[0], 16) for line in found], sorted(patches))
        self.assertEqual([line.split("armv7 ")[1].split()[0] for line in found], ["'bx", "'clz", "'qasx"])

    def test_function_table_has_one_entry_per_function(self):
        rva, size = self.image.directories[3]
        pdata = [s for s in self.image.sections if s["name"] == ".pdata"]
        self.assertEqual([(s["rva"], s["vsize"] >= size) for s in pdata], [(rva, True)],
                         "the exception directory is the .pdata section")
        self.assertTrue(size and size % 8 == 0)
        table = function_table(self.image)
        for begin, prolog, length, flag32, exception in table:
            self.assertEqual((flag32, exception), (1, 0), "32-bit ARM code, no exception handler: %#x" % begin)
            self.assertLessEqual(prolog, length, "%#x" % begin)
        for (begin, _, length, _, _), (following, _, _, _, _) in zip(table, table[1:]):
            self.assertLessEqual(begin + 4 * length, following, "entries sorted and apart: %#x" % begin)
        # Exactly the functions the linker placed, each with its whole length.
        functions = map_code_sections(self.dll)
        self.assertEqual({begin: 4 * length for begin, _, length, _, _ in table},
                         {address: size for address, (size, _) in functions.items()})

    def test_function_table_begin_addresses_are_relocated(self):
        rva = self.image.directories[3][0]
        relocated = {r for r, kind in self.image.relocations() if kind == IMAGE_REL_BASED_HIGHLOW}
        missing = [hex(self.image.u32(rva + 8 * i)) for i in range(len(function_table(self.image)))
                   if rva + 8 * i not in relocated]
        self.assertEqual(missing, [])

    def test_compiler_helpers_are_our_own(self):
        # A helper clang calls (division, copies) that coredll also exports under its own
        # convention must never be taken from there: every one in the link is CeRuntime's.
        helpers = {name: None for _, name in map_code_sections(self.dll).values() if name.startswith(".text$__")}
        with open(os.path.splitext(self.dll)[0] + ".map") as f:
            text = f.read()
        for name in helpers:
            helpers[name] = re.search(r"^ %s\s+0x[0-9a-f]+\s+0x[0-9a-f]+ (\S+)" % re.escape(name), text, re.M).group(1)
        self.assertTrue(helpers)
        self.assertEqual({n: f for n, f in helpers.items() if "CeRuntime" not in f}, {})

if __name__ == "__main__":
    unittest.main()
