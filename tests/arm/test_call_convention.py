"""The calling-convention guard (device/CeCallConvention.h) compiled with the handheld's flags by
our driver: calls of words compile, and each kind of call that clang's ARM convention and
Windows CE's pass differently does not.

    QV_SOURCE_DIR=... QV_CE_BINUTILS=... python3 -m unittest test_call_convention
"""
import os
import subprocess
import tempfile
import unittest

PRELUDE = """#include <windows.h>
#include "CeCallConvention.h"
#include "rapi.h"
"""

# (case, declarations and the check); the first must compile, none of the others.
CASES = [
    ("words", "QV_CE_WORDS_ONLY(&GetWindowDC, words); QV_CE_WORDS_ONLY(&IRAPIStream::Read, read);"),
    ("a stream's Seek (a LARGE_INTEGER by value)", "QV_CE_WORDS_ONLY(&IRAPIStream::Seek, seek);"),
    ("a 64-bit result", "LONGLONG Ticks(DWORD); QV_CE_WORDS_ONLY(&Ticks, ticks);"),
    ("a 4-byte structure returned", "struct Small { WORD a, b; }; Small Make(); QV_CE_WORDS_ONLY(&Make, make);"),
    ("a structure argument", "void Move(POINT); QV_CE_WORDS_ONLY(&Move, move);"),
    ("a variadic function", "int Print(const char*, ...); QV_CE_WORDS_ONLY(&Print, print);"),
    ("a float argument", "void Scale(float); QV_CE_WORDS_ONLY(&Scale, scale);"),
]


def compile_probe(source_text):
    """Compiles a probe as the DLL's sources are compiled for the handheld; the completed run."""
    root = os.environ["QV_SOURCE_DIR"]
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "probe.cpp")
        with open(source, "w") as f:
            f.write(source_text)
        return subprocess.run(
            [os.path.join(root, "tools", "armce", "armce-cc"), "--ce-binutils=" + os.environ["QV_CE_BINUTILS"],
             "-std=c++98", "-pedantic-errors", "-Werror", "-DUNICODE", "-D_UNICODE", "-D_WIN32_WCE=0x420",
             "-DUNDER_CE", "-DARM", "-D_ARM_", "-I" + os.path.join(root, "device"),
             "-I" + os.path.join(root, "common"), "-I" + os.path.join(root, "platform", "rapi"),
             "-c", source, "-o", os.path.join(work, "probe.o")], capture_output=True, text=True)


class ConventionGuard(unittest.TestCase):
    def test_only_calls_of_words_compile(self):
        for index, (case, body) in enumerate(CASES):
            with self.subTest(case):
                run = compile_probe(PRELUDE + body + "\n")
                if index == 0:
                    self.assertEqual(run.returncode, 0, run.stderr)
                    continue
                first = next((l for l in run.stderr.splitlines() if "error:" in l), "")
                print("\n  %s: %s" % (case, first.split("error:", 1)[-1].strip()))
                self.assertNotEqual(run.returncode, 0)
                # Refused by the guard, not by some other error in the probe.
                self.assertIn("PassesWords", run.stderr)


if __name__ == "__main__":
    unittest.main()
