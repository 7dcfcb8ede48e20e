"""The handheld's Pellisard.dll run on an emulated XScale: the ARM loader's cases (loader/)
under qemu-arm with the counting plugin (tools/qemuplugin), which also counts every memory
access by the DLL's own instructions whose address is not a multiple of its size (an ARMv4 or
ARMv5 core rotates such a word, and Windows CE faults) and which of its code words ran.

    QV_ARM_LOADER=... QV_ARM_DLL=... QV_ARM_VARIANTS=... QV_X86_FRAME=... QV_X86_NOISE_FRAME=... QV_ARMCOUNT_PLUGIN=...
    QV_CE_BINUTILS=... python3 -m unittest test_arm_dll_on_xscale
"""
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools", "qemuplugin"))
import armcount  # noqa: E402
from code_words import CodeWords  # noqa: E402

# The share of the DLL's own code words (zlib and data words left out) that the cases must run.
MIN_COVERAGE = 0.95
TIMEOUT_S = 300  # the cases take about 2 s of CPU; a loaded machine may take many times that


def run_cases(dll):
    return armcount.run(os.environ["QV_ARMCOUNT_PLUGIN"], [os.environ["QV_ARM_LOADER"], dll, os.environ["QV_X86_FRAME"],
                                                           os.environ["QV_X86_NOISE_FRAME"]],
                        align=True, coverage=True, timeout=TIMEOUT_S)


class DllOnXScale(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dll = os.environ["QV_ARM_DLL"]
        cls.done, cls.report = run_cases(cls.dll)

    def test_every_case_passes(self):
        self.assertEqual(self.done.returncode, 0, self.done.stdout[-4000:] + self.done.stderr[-2000:])
        self.assertIn("all cases passed", self.done.stdout)

    def test_no_misaligned_access_and_arm_state_only(self):
        self.assertGreater(self.report.executed, 10 ** 6, "the DLL's code ran")
        self.assertEqual(self.report.misaligned, 0, "misaligned accesses (offset in the code, address, size, "
                         "kind): %s" % self.report.misaligned_accesses)
        self.assertEqual(self.report.not_4_byte, 0, "Thumb instructions ran")

    def test_the_cases_run_almost_all_of_the_dlls_own_code(self):
        code = CodeWords(self.dll)
        ran, words, missed = code.coverage(self.report.ran)
        share = ran / words
        print("\ncoverage: %d of the DLL's %d own code words ran (%.1f%%; zlib and data words left out)"
              % (ran, words, 100 * share))
        for name, count in sorted(missed.items(), key=lambda item: -item[1]):
            print("  not run: %3d words of %s" % (count, name))
        ran, words, _ = code.coverage(self.report.ran, code.zlib_words)
        print("zlib's coverage: %d of its %d code words ran (%.1f%%; its compress path at the default level)"
              % (ran, words, 100.0 * ran / words))
        self.assertGreaterEqual(share, MIN_COVERAGE)

    def test_zlibs_stored_blocks_run(self):
        # The noise case's screen does not compress: zlib writes each of its frames as stored
        # blocks of about 16 KB.
        code = CodeWords(self.dll)
        begin = next(a for a, _, _, name in code.functions if name == "_tr_stored_block")
        calls = self.report.ran.get(begin - code.range_begin, 0)
        print("\n_tr_stored_block ran %d times" % calls)
        self.assertGreaterEqual(calls, 2 * 8, "eight or more stored blocks in each of the two noise frames")


class PlantedMisalignedRead(unittest.TestCase):
    """A variant of the DLL (tests/arm/variants) that reads an input record's field in place at
    an odd address: every case passes, as on qemu it does, but the count catches it."""

    @classmethod
    def setUpClass(cls):
        cls.dll = os.path.join(os.environ["QV_ARM_VARIANTS"], "PellisardMisaligned.dll")
        cls.done, cls.report = run_cases(cls.dll)

    def test_the_cases_alone_do_not_see_it(self):
        self.assertEqual(self.done.returncode, 0, self.done.stdout[-4000:])

    def test_the_alignment_count_names_the_read(self):
        print("\nplanted variant: %d misaligned accesses; first: %s" % (self.report.misaligned, ", ".join(
            "%s of 4 bytes at %#x by the instruction at code offset %#x" % (kind, address, offset)
            for offset, address, size, kind in self.report.misaligned_accesses[:1])))
        self.assertGreater(self.report.misaligned, 0)
        code = CodeWords(self.dll)
        for offset, address, size, kind in self.report.misaligned_accesses:
            self.assertEqual((size, kind, address % 2), (4, "load", 1))
            self.assertEqual(code.words.get(code.range_begin + offset), "CScreenServer::InjectInput()")


class CastAlignRefusesThePlant(unittest.TestCase):
    """device/ and common/ are compiled with gcc's -Wcast-align=strict in the x86 build, and the
    warnings are errors: the planted source does not get through it. (The ARM build's clang
    -Wcast-align warns only for C-style casts: clang 14 here passes this reinterpret_cast.)"""

    def test_the_planted_source_does_not_compile_with_the_device_flags(self):
        includes = ["device", "common", "platform/rapi"]
        build = subprocess.run(
            ["i686-w64-mingw32-g++", "-std=c++98", "-pedantic-errors", "-Wall", "-Wextra", "-Werror",
             "-Wcast-align=strict", "-fno-exceptions", "-fno-rtti", "-DUNICODE", "-D_UNICODE", "-fsyntax-only"] +
            ["-I" + os.path.join(ROOT, d) for d in includes] +
            [os.path.join(HERE, "variants", "MisalignedInputInjection.cpp")],
            capture_output=True, text=True, timeout=TIMEOUT_S)
        self.assertNotEqual(build.returncode, 0, "the planted source compiled")
        self.assertIn("increases required alignment", build.stderr)


if __name__ == "__main__":
    unittest.main()
