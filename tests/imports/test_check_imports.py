"""The import check on the shipped binaries, and on a fixture that it must reject."""
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
BIN = os.environ["QV_BIN_DIR"]
CHECK = [sys.executable, "-B", os.path.join(HERE, "check_imports.py")]


def run_check(*names):
    return subprocess.run(CHECK + [os.path.join(BIN, n) for n in names], capture_output=True, text=True)


class ImportCheck(unittest.TestCase):
    def test_shipped_binaries_import_only_what_xp_has(self):
        shipped = os.environ["QV_SHIPPED"].split(",")
        result = run_check(*shipped)
        print(result.stdout, end="")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(len(result.stdout.splitlines()), len(shipped))

    def test_newer_imports_are_named_and_fail(self):
        result = run_check("imports_after_xp.exe")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("kernel32.dll!GetTickCount64", result.stdout)
        self.assertIn("msvcrt.dll!strcpy_s", result.stdout)
        # Only those two: the fixture's other imports (startup code, the winpthreads-free
        # runtime) exist on XP.
        self.assertIn("2 of", result.stdout)


if __name__ == "__main__":
    unittest.main()
